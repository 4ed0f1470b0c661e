// The sample loop of the catch-up: a run of whole samples, computed voice by voice with the
// waveform chosen once per run, then filtered and mixed with the filter's state in locals. Per
// sample it does what Clock does, with the same arithmetic, so the samples are the same; it only
// leaves out work whose result cannot change inside the run.
#include <array>
#include <utility>

#include "sound/sid.h"
#include "sound/sid_envelope.h"
#include "sound/sid_oscillator.h"
#include "sound/sid_waveforms.h"

namespace {

const sid::TCombinedWaves& waves = sid::CombinedWaves();

constexpr int32_t kRunSamples = 512;

// The waveform value after a call of `cycles`, as Clock computes it.
inline int32_t NextWaveformValue(TSIDVoice& v, int32_t cycles) {
    v.ClockCycles = cycles;
    int32_t value = sid::kWaveFunctions[v.Waveform](v);
    if (v.Waveform != 0) v.HeldOutput = value;
    v.LastWaveform = static_cast<int32_t>(v.Waveform);
    return value;
}

inline int32_t Signal(int32_t contribution, int32_t envelope) {
    return ((contribution - 2048) * envelope - 130560) >> 7;
}

// An oscillator that neither syncs nor is synced and has the test bit off.
inline void ClockFreeOscillator(TSIDVoice& v, int32_t cycles) {
    uint32_t from = v.Accumulator;
    uint32_t to = from + static_cast<uint32_t>(cycles) * v.Frequency; // cycles stay below 2^15
    v.Accumulator = to & 0xFFFFFF;
    // Rising edges of bit 19 lie at k * 2^20 + 2^19.
    uint32_t shifts = ((to + 0x80000) >> 20) - ((from + 0x80000) >> 20);
    if (shifts == 0) return;
    for (uint32_t i = 0; i < shifts; i++)
        sid::ShiftNoise(v);
    if (v.Waveform >= 9) v.Noise &= ~sid::kNoiseOutputBits;
}

// One free voice over a run: envelope, oscillator and waveform per sample, its signal added to
// `into`. Returns the voice's contribution at the last sample (the oscillator 3 copy for voice 3).
// With ring modulation the source's accumulator (`source`, as the run began) is followed on the
// side: it is free as well.
template <uint32_t W, bool Frozen, bool Ring>
int32_t RunVoice(TSIDVoice& v, uint32_t source, const int32_t* lengths, int32_t count, int32_t* into) {
    int32_t previous = v.Output, contribution = previous;
    int32_t envelope = v.EnvelopeOutput;
    const uint32_t sourceFrequency = v.Source->Frequency;
    for (int32_t s = 0; s < count; s++) {
        const int32_t n = lengths[s];
        if constexpr (!Frozen) {
            sid::ClockEnvelope(v, n);
            envelope = v.EnvelopeOutput;
        }
        ClockFreeOscillator(v, n);
        if constexpr (Ring) source = (source + static_cast<uint32_t>(n) * sourceFrequency) & 0xFFFFFF;
        contribution = previous;
        if constexpr (W == 0)
            previous = NextWaveformValue(v, n);
        else
            previous = sid::WaveValue<W>(v, waves, Ring ? v.Accumulator ^ source : v.Accumulator);
        into[s] += Signal(contribution, envelope);
    }
    v.Output = previous;
    v.ClockCycles = lengths[count - 1];
    if constexpr (W != 0) {
        v.HeldOutput = previous;
        v.LastWaveform = W;
    }
    return contribution;
}

using TRunVoice = int32_t (*)(TSIDVoice&, uint32_t, const int32_t*, int32_t, int32_t*);

template <uint32_t... W>
constexpr std::array<TRunVoice, 64> MakeRunVoices(std::integer_sequence<uint32_t, W...>) {
    return {RunVoice<W, false, false>..., RunVoice<W, true, false>..., RunVoice<W, false, true>...,
            RunVoice<W, true, true>...};
}
// Index: waveform, plus 16 when the envelope is frozen, plus 32 with ring modulation.
constexpr std::array<TRunVoice, 64> kRunVoice = MakeRunVoices(std::make_integer_sequence<uint32_t, 16>{});

// A free voice whose envelope rests at 0: its signal is constant, so only the last two samples need
// their waveform values (the last one's value is the next call's contribution, the one before is
// this run's last contribution). The oscillator covers the rest in one step.
int32_t RunSilentVoice(TSIDVoice& v, const int32_t* lengths, int32_t count, int32_t* into) {
    int32_t bulk = 0;
    for (int32_t s = 0; s < count - 2; s++) {
        bulk += lengths[s];
        into[s] += sid::kSilentSignal;
    }
    int32_t previous = v.Output, contribution = previous;
    if (bulk > 0) {
        ClockFreeOscillator(v, bulk);
        previous = NextWaveformValue(v, bulk);
    }
    for (int32_t s = count < 2 ? 0 : count - 2; s < count; s++) {
        ClockFreeOscillator(v, lengths[s]);
        contribution = previous;
        previous = NextWaveformValue(v, lengths[s]);
        into[s] += sid::kSilentSignal;
    }
    v.Output = previous;
    return contribution;
}

} // namespace

// Clocks the whole samples of the pending cycles (the caller made sure no sample is half done), at
// most kRunSamples of them.
void TSID::ClockSampleRun() {
    int32_t lengths[kRunSamples];
    int32_t count = 0, cycles = 0;
    int32_t fraction = SampleFraction;
    while (count < kRunSamples) {
        int32_t a = fraction + kCyclesPerSample + 32768;
        int32_t n = a >> 16;
        if (PendingCycles - cycles < n) break;
        lengths[count++] = n;
        cycles += n;
        fraction = (a & 0xFFFF) - 32768;
    }
    if (count == 0) return;
    SampleFraction = fraction;

    // An envelope that cannot change until a register write (held at 0 or at the sustain level)
    // moves only its counters: it is clocked once for the whole run, and its level stays.
    bool frozen[3];
    for (int i = 0; i < 3; i++)
        frozen[i] = sid::EnvelopeFrozen(Voice[i]);

    // Signals per sample: into the filter, straight to the mix, or nowhere (voice 3 off).
    int32_t filterInput[kRunSamples], direct[kRunSamples], unused[kRunSamples];
    for (int32_t s = 0; s < count; s++)
        filterInput[s] = direct[s] = unused[s] = 0;

    // Without sync and test bits the oscillators are independent.
    bool free = true;
    for (const TSIDVoice& v : Voice)
        if (v.Sync || v.Test) free = false;
    if (free) {
        const uint32_t started[3] = {Voice[0].Accumulator, Voice[1].Accumulator, Voice[2].Accumulator};
        for (int i = 0; i < 3; i++) {
            TSIDVoice& v = Voice[i];
            int32_t* into = v.Filtered ? filterInput : v.VoiceOn ? direct : unused;
            int32_t contribution;
            if (frozen[i] && v.EnvelopeOutput == 0 && v.Waveform < 9 && !v.Ring)
                contribution = RunSilentVoice(v, lengths, count, into);
            else
                contribution = kRunVoice[v.Waveform + (frozen[i] ? 16 : 0) + (v.Ring ? 32 : 0)](
                    v, started[(i + 2) % 3], lengths, count, into);
            if (i == 2) Osc3Copy = contribution;
        }
    } else {
        for (int32_t s = 0; s < count; s++) {
            const int32_t n = lengths[s];
            for (int i = 0; i < 3; i++)
                if (!frozen[i]) sid::ClockEnvelope(Voice[i], n);
            sid::ClockOscillators(Voice, n);
            for (int i = 0; i < 3; i++) {
                TSIDVoice& v = Voice[i];
                int32_t contribution = v.Output;
                v.Output = NextWaveformValue(v, n);
                if (i == 2) Osc3Copy = contribution;
                int32_t* into = v.Filtered ? filterInput : v.VoiceOn ? direct : unused;
                into[s] += Signal(contribution, v.EnvelopeOutput);
            }
        }
    }
    for (int i = 0; i < 3; i++)
        if (frozen[i]) sid::ClockEnvelope(Voice[i], cycles);

    // A filter that rests at a constant input (nothing routed through it, say) stays as it is.
    bool filterRests = true;
    for (int32_t s = 1; s < count; s++)
        if (filterInput[s] != filterInput[0]) filterRests = false;
    filterRests = filterRests && Filter.RestsAt(filterInput[0], 22) && Filter.RestsAt(filterInput[0], 23);

    // Filter and output stage, each sample in chunks of 8, 8 and 6 or 7 cycles.
    int32_t bp = Filter.BandPass, lp = Filter.LowPass, hp = Filter.HighPass;
    const int32_t resonance = Filter.ResonanceCoefficient;
    const int64_t w8 = Filter.Weight[8];
    int32_t olp = OutputStage.LowPass, ohp = OutputStage.HighPass;
    const int32_t lowMask = FilterMode & 1 ? -1 : 0, bandMask = FilterMode & 2 ? -1 : 0,
                  highMask = FilterMode & 4 ? -1 : 0;
    const int32_t volume = static_cast<int32_t>(Volume);
    for (int32_t s = 0; s < count; s++) {
        const int32_t rest = lengths[s] - 16;
        if (!filterRests) {
            const int32_t input = filterInput[s];
            sid::TSIDFilter::Step(bp, lp, hp, input, w8, resonance);
            sid::TSIDFilter::Step(bp, lp, hp, input, w8, resonance);
            sid::TSIDFilter::Step(bp, lp, hp, input, Filter.Weight[rest], resonance);
        }
        int32_t mix = (direct[s] + (lp & lowMask) + (bp & bandMask) + (hp & highMask)) * volume;
        sid::TSIDOutputStage::Step(olp, ohp, mix, 8);
        sid::TSIDOutputStage::Step(olp, ohp, mix, 8);
        sid::TSIDOutputStage::Step(olp, ohp, mix, rest);
        OutputSample = sid::TSIDOutputStage::SampleOf(olp, ohp);
        AppendSample();
    }
    Filter.BandPass = bp, Filter.LowPass = lp, Filter.HighPass = hp;
    Filter.Settled = {};
    OutputStage.LowPass = olp, OutputStage.HighPass = ohp;
    OutputStage.Settled = {};

    BusValueTTL -= cycles;
    if (BusValueTTL <= 0) {
        BusValueTTL = 0;
        BusValue = 0;
    }
    PendingCycles -= cycles;
}
