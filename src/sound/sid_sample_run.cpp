// The sample loop of the catch-up, for a run of whole samples. It does per sample what Clock does,
// with the same arithmetic, so the samples are the same, but in passes that keep branches out of
// the inner loops: first the three oscillators (coupled by sync) record their states, then each
// voice computes its signals with its waveform chosen once per run (its envelope levels first, so
// that the signals of all samples are independent and computed several at a time), then the filter
// and the output stage run, one loop per filter mode, with their state in locals. Work whose result
// cannot change inside the run is left out.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>

#include "sound/sid.h"
#include "sound/sid_envelope.h"
#include "sound/sid_oscillator.h"
#include "sound/sid_waveforms.h"

namespace {

constexpr int32_t kRunSamples = 512;

// Oscillator states at the end of every sample of a run.
struct TOscillatorTrace {
    uint32_t Accumulator[3][kRunSamples];
    uint32_t Noise[3][kRunSamples];
    int32_t NoiseLevel[3][kRunSamples];
};

inline int32_t Signal(int32_t contribution, int32_t zero, int32_t envelope, int32_t dc) {
    return ((contribution - zero) * envelope + dc) >> 7;
}

// An oscillator that neither syncs nor is synced, with the test bit off.
inline void ClockFreeOscillator(TSIDVoice& v, int32_t cycles) {
    uint32_t from = v.Accumulator;
    uint32_t to = from + static_cast<uint32_t>(cycles) * v.Frequency; // cycles stay below 2^15
    v.Accumulator = to & 0xFFFFFF;
    if (v.MSBWriteBack) [[unlikely]]
        sid::WriteBackMSB(v);
    // Rising edges of bit 19 lie at k * 2^20 + 2^19; the shifts follow them two cycles later.
    const uint32_t lag = sid::NoiseShiftLag(v);
    uint32_t shifts = ((to + lag + 0x80000) >> 20) - ((from + lag + 0x80000) >> 20);
    v.NoiseLevel = -1;
    if (shifts != 0) sid::ShiftNoiseOver(v, from + lag, cycles, shifts);
}

// Pass 1 without sync and test bits: each oscillator on its own, on a copy of the voice kept in
// registers. Where the waveform reads neither the noise register nor writes the accumulator back,
// only the accumulators are traced: the shifts of the noise register over the run are counted at
// once, the rises of bit 19 lying at the same places modulo 2^24 whichever sample they fall in.
void TraceFreeOscillators(TSIDVoice* voices, const int32_t* lengths, const uint32_t* ends, int32_t count,
                          TOscillatorTrace& trace) {
    for (int i = 0; i < 3; i++) {
        TSIDVoice v = voices[i];
        uint32_t* accumulators = trace.Accumulator[i];
        if (v.Waveform != 8 && !v.MSBWriteBack) {
            // Below 2^24 + 512 x 23 x 65,535: no overflow.
            const uint32_t from = v.Accumulator, frequency = v.Frequency;
            for (int32_t s = 0; s < count; s++)
                accumulators[s] = (from + ends[s] * frequency) & 0xFFFFFF;
            const uint64_t cycles = ends[count - 1];
            const uint32_t acc = accumulators[count - 1];
            const uint64_t start = uint64_t(from) + sid::NoiseShiftLag(v) + 0x80000;
            const uint64_t shifts = ((start + cycles * frequency) >> 20) - (start >> 20);
            for (uint64_t k = 0; k < shifts; k++)
                sid::ShiftNoise(v);
            v.Accumulator = acc;
            v.NoiseLevel = -1;
        } else {
            for (int32_t s = 0; s < count; s++) {
                ClockFreeOscillator(v, lengths[s]);
                accumulators[s] = v.Accumulator;
                trace.Noise[i][s] = v.Noise;
                trace.NoiseLevel[i][s] = v.NoiseLevel;
            }
        }
        voices[i] = v;
    }
}

// Pass 1 with sync or test bits: as ClockOscillators, chunks ending where a synchronising voice's
// bit 23 reaches its next edge. The cycles to that edge only shrink by the chunk until the edge is
// reached or the voice is reset, so they are divided out only then.
void TraceOscillators(TSIDVoice* chip, const int32_t* lengths, int32_t count, TOscillatorTrace& trace) {
    // Copies the compiler can keep apart from the trace; voice i's source is voice i + 2 (mod 3),
    // its target voice i + 1.
    TSIDVoice voices[3] = {chip[0], chip[1], chip[2]};
    bool syncing = voices[0].Sync || voices[1].Sync || voices[2].Sync;
    bool bounds[3];
    int32_t edge[3];
    for (int i = 0; i < 3; i++) {
        const TSIDVoice& v = voices[i];
        bounds[i] = syncing && voices[(i + 1) % 3].Sync && v.Frequency != 0;
        edge[i] = bounds[i] ? sid::CyclesToRisingEdge(v) : INT32_MAX;
    }
    for (int32_t s = 0; s < count; s++) {
        for (int32_t cycles = lengths[s]; cycles > 0;) {
            // The loops over the voices unrolled: their fields are then at fixed places.
            int32_t chunk = cycles;
#pragma GCC unroll 3
            for (int i = 0; i < 3; i++)
                if (edge[i] < chunk) chunk = edge[i];
            sid::ClockOscillator(voices[0], chunk);
            sid::ClockOscillator(voices[1], chunk);
            sid::ClockOscillator(voices[2], chunk);
            cycles -= chunk;
            if (chunk < edge[0] && chunk < edge[1] && chunk < edge[2]) {
                // No synchronising voice reached its edge: nothing is reset.
                for (int i = 0; i < 3; i++)
                    if (bounds[i] && !voices[i].Test) edge[i] -= chunk;
                continue;
            }
            bool reset[3] = {};
            for (int i = 0; i < 3; i++) {
                const TSIDVoice& v = voices[i];
                reset[(i + 1) % 3] =
                    v.MSBRising && voices[(i + 1) % 3].Sync && !(v.Sync && voices[(i + 2) % 3].MSBRising);
            }
            for (int i = 0; i < 3; i++)
                if (reset[i]) voices[i].Accumulator = 0;
            for (int i = 0; i < 3; i++) {
                if (!bounds[i] || (voices[i].Test && !reset[i])) continue; // a held accumulator stays put
                if (reset[i] || edge[i] == chunk)
                    edge[i] = sid::CyclesToRisingEdge(voices[i]);
                else
                    edge[i] -= chunk;
            }
        }
#pragma GCC unroll 3
        for (int i = 0; i < 3; i++) {
            trace.Accumulator[i][s] = voices[i].Accumulator;
            trace.Noise[i][s] = voices[i].Noise;
            trace.NoiseLevel[i][s] = voices[i].NoiseLevel;
        }
    }
    for (int i = 0; i < 3; i++)
        chip[i] = voices[i];
}

// Pass 1 with sync but no test bit, no noise alone and no accumulator written back: as
// TraceOscillators, but the chunks only move the accumulators, and each noise register, which no
// waveform of the run reads, shifts by its count for the whole run at the end.
void TraceSyncedOscillators(TSIDVoice* voices, const int32_t* lengths, int32_t count,
                            TOscillatorTrace& trace) {
    uint32_t acc[3], frequency[3], lag[3];
    bool sync[3], bounds[3], rising[3] = {};
    int32_t edge[3];
    uint32_t shifts[3] = {};
    auto cyclesToRisingEdge = [&](int i) {
        const uint32_t distance = (acc[i] & 0x800000 ? 0x1000000u : 0x800000u) - acc[i];
        return static_cast<int32_t>((distance + frequency[i] - 1) / frequency[i]);
    };
    for (int i = 0; i < 3; i++) {
        acc[i] = voices[i].Accumulator;
        frequency[i] = voices[i].Frequency;
        lag[i] = sid::NoiseShiftLag(voices[i]) + 0x80000;
        sync[i] = voices[i].Sync;
    }
    for (int i = 0; i < 3; i++) {
        bounds[i] = sync[(i + 1) % 3] && frequency[i] != 0;
        edge[i] = bounds[i] ? cyclesToRisingEdge(i) : INT32_MAX;
    }
    for (int32_t s = 0; s < count; s++) {
        for (int32_t cycles = lengths[s]; cycles > 0;) {
            int32_t chunk = cycles;
#pragma GCC unroll 3
            for (int i = 0; i < 3; i++) {
                if (edge[i] < chunk) chunk = edge[i];
            }
#pragma GCC unroll 3
            for (int i = 0; i < 3; i++) {
                // Below 2^26: no overflow.
                const uint32_t from = acc[i], to = from + static_cast<uint32_t>(chunk) * frequency[i];
                rising[i] = ((to + 0x800000) >> 24) != ((from + 0x800000) >> 24);
                shifts[i] += ((to + lag[i]) >> 20) - ((from + lag[i]) >> 20);
                acc[i] = to & 0xFFFFFF;
            }
            cycles -= chunk;
            if (chunk < edge[0] && chunk < edge[1] && chunk < edge[2]) {
                for (int i = 0; i < 3; i++)
                    if (bounds[i]) edge[i] -= chunk;
                continue;
            }
            bool reset[3];
            for (int i = 0; i < 3; i++)
                reset[(i + 1) % 3] = rising[i] && sync[(i + 1) % 3] && !(sync[i] && rising[(i + 2) % 3]);
            for (int i = 0; i < 3; i++)
                if (reset[i]) acc[i] = 0;
            for (int i = 0; i < 3; i++) {
                if (!bounds[i]) continue;
                if (reset[i] || edge[i] == chunk)
                    edge[i] = cyclesToRisingEdge(i);
                else
                    edge[i] -= chunk;
            }
        }
#pragma GCC unroll 3
        for (int i = 0; i < 3; i++)
            trace.Accumulator[i][s] = acc[i];
    }
    for (int i = 0; i < 3; i++) {
        TSIDVoice& v = voices[i];
        for (uint32_t k = 0; k < shifts[i]; k++)
            sid::ShiftNoise(v);
        v.Accumulator = acc[i];
        v.MSBRising = rising[i];
        v.NoiseLevel = -1;
    }
}

// One voice's part of the trace, with its ring source's accumulators.
struct TVoiceTrace {
    const uint32_t* Accumulator;
    const uint32_t* Noise;
    const int32_t* NoiseLevel;
    const uint32_t* SourceAccumulator;
};

// Pass 2, one voice: envelope and waveform per sample from the oscillator trace, its signal added
// to `into`. Returns the voice's contribution at the last sample (the oscillator 3 copy for voice
// 3). Waveforms 0-8.
template <uint32_t W, bool Frozen, bool Ring>
int32_t RunVoice(TSIDVoice& voice, const TVoiceTrace& trace, const int32_t* lengths, int32_t count,
                 int32_t* into, int32_t dc) {
    TSIDVoice v = voice; // a copy the compiler can keep in registers past the stores to `into`
    const sid::TCombinedWaves& waves = *v.Waves;
    int32_t previous = v.Output, contribution = previous;
    int32_t envelope = v.EnvelopeOutput;
    const int32_t zero = v.WaveZero;
    // The waveform value at the end of sample s (waveforms 1-8).
    auto value = [&](int32_t s) {
        if constexpr (W == 8) {
            return sid::HeardNoise(trace.NoiseLevel[s], trace.Noise[s]);
        } else if constexpr (W != 0) {
            const uint32_t acc = trace.Accumulator[s];
            return sid::WaveValue<W>(v, acc, 0, Ring ? acc ^ trace.SourceAccumulator[s] : acc, waves);
        } else {
            return s; // waveform 0 goes through NextWaveformValue
        }
    };
    if constexpr (W != 0) {
        // Sample s hears the waveform value of sample s - 1: with the envelope's levels known first,
        // the samples are independent of each other and the loop runs several at a time.
        int32_t levels[kRunSamples];
        if constexpr (!Frozen) {
            for (int32_t s = 0; s < count; s++) {
                sid::ClockEnvelope(v, lengths[s]);
                levels[s] = v.EnvelopeOutput;
            }
        }
        auto level = [&](int32_t s) {
            if constexpr (Frozen)
                return envelope;
            else
                return levels[s];
        };
        into[0] += Signal(previous, zero, level(0), dc);
        for (int32_t s = 1; s < count; s++)
            into[s] += Signal(value(s - 1), zero, level(s), dc);
        contribution = count > 1 ? value(count - 2) : previous;
        previous = value(count - 1);
    } else {
        for (int32_t s = 0; s < count; s++) {
            const int32_t n = lengths[s];
            if constexpr (!Frozen) {
                sid::ClockEnvelope(v, n);
                envelope = v.EnvelopeOutput;
            }
            contribution = previous;
            previous = sid::NextWaveformValue(v, n);
            into[s] += Signal(contribution, zero, envelope, dc);
        }
    }
    v.Output = previous;
    v.ClockCycles = lengths[count - 1];
    if constexpr (W != 0) {
        v.HeldOutput = previous;
        v.LastWaveform = W;
    }
    voice = v;
    return contribution;
}

using TRunVoice = int32_t (*)(TSIDVoice&, const TVoiceTrace&, const int32_t*, int32_t, int32_t*, int32_t);

template <bool Frozen, bool Ring, uint32_t... W>
constexpr std::array<TRunVoice, 9> RunVoices(std::integer_sequence<uint32_t, W...>) {
    return {RunVoice<W, Frozen, Ring>...};
}
constexpr auto kWaveforms = std::make_integer_sequence<uint32_t, 9>{};
// Indexed [ring][envelope frozen][waveform].
constexpr std::array<TRunVoice, 9> kRunVoice[2][2] = {
    {RunVoices<false, false>(kWaveforms), RunVoices<true, false>(kWaveforms)},
    {RunVoices<false, true>(kWaveforms), RunVoices<true, true>(kWaveforms)}};

// A voice whose envelope rests at 0: its signal is constant, so only the last two samples need
// their waveform values (the last one's value is the next call's contribution, the one before is
// this run's last contribution).
int32_t RunSilentVoice(TSIDVoice& v, const TVoiceTrace& trace, const int32_t* lengths, int32_t count,
                       int32_t* into, int32_t dc) {
    const int32_t silent = dc >> 7;
    const int32_t first = count < 2 ? 0 : count - 2;
    int32_t bulk = 0;
    for (int32_t s = 0; s < count; s++) {
        if (s < first) bulk += lengths[s];
        into[s] += silent;
    }
    int32_t previous = v.Output, contribution = previous;
    if (v.Waveform == 0) {
        if (bulk > 0) previous = sid::NextWaveformValue(v, bulk); // the fade counts cycles, not calls
        for (int32_t s = first; s < count; s++) {
            contribution = previous;
            previous = sid::NextWaveformValue(v, lengths[s]);
        }
    } else {
        // A one-sample run of the voice's own waveform function at the last two states.
        for (int32_t s = first; s < count; s++) {
            const TVoiceTrace one = {trace.Accumulator + s, trace.Noise + s, trace.NoiseLevel + s,
                                     trace.SourceAccumulator + s};
            int32_t scratch = 0;
            contribution = previous;
            kRunVoice[v.Ring][1][v.Waveform](v, one, lengths + s, 1, &scratch, dc);
            previous = v.Output;
        }
    }
    v.Output = previous;
    return contribution;
}

// The filter and the output stage over a run, their state in locals.
struct TMixState {
    int64_t BandPass, LowPass, HighPass, OutputLowPass, OutputHighPass;
};
struct TMixSetting {
    int64_t NegativeResonance;
    int64_t Weight[9];
    int32_t FilterGain;
    int64_t BandGain, Volume;
    int32_t OutputGain;
    int64_t LowPassWeight[9], HighPassWeight[9]; // of the output stage, for chunks of 0-8 cycles
};

// Output stage steps of 8, 8 and the 6 or 7 cycles that end a sample, on state held by the caller.
inline int16_t OutputSampleOf(int64_t& lp, int64_t& hp, const TMixSetting& k, int64_t mix, int32_t rest) {
    using sid::TSIDOutputStage;
    TSIDOutputStage::Step(lp, hp, mix, 8);
    TSIDOutputStage::Step(lp, hp, mix, 8);
    TSIDOutputStage::StepBy(lp, hp, mix, k.LowPassWeight[rest], k.HighPassWeight[rest]);
    return static_cast<int16_t>(TSIDOutputStage::SampleOf(lp, hp, k.OutputGain));
}

// Each sample the filter runs in chunks of 8, 8 and 6 or 7 cycles, then the outputs picked by the
// mode (bit 0 low-pass, bit 1 band-pass, bit 2 high-pass) join the direct voices.
template <uint32_t Mode>
void Mix(TMixState& st, const TMixSetting& k, const int32_t* lengths, const int32_t* filterInput,
         const int32_t* direct, int32_t count, int16_t* samples) {
    int64_t bp = st.BandPass, lp = st.LowPass, hp = st.HighPass;
    int64_t olp = st.OutputLowPass, ohp = st.OutputHighPass;
    const int64_t negativeResonance = k.NegativeResonance, w8 = k.Weight[8];
    for (int32_t s = 0; s < count; s++) {
        const int32_t rest = lengths[s] - 16;
        const int64_t input = (filterInput[s] * k.FilterGain) >> 10;
        // bp + (w x hp) >> 14 with hp = a + c, c known a step ahead: only the products and
        // shifts of a and of w x a stay on the chain from one step to the next.
        auto step = [&](int64_t w) {
            const int64_t c = input - lp;
            const int64_t ahead = (bp << 14) + w * c;
            const int64_t a = (bp * negativeResonance) >> 10;
            hp = a + c;
            lp += (w * bp) >> 14;
            bp = (ahead + w * a) >> 14;
        };
        step(w8);
        step(w8);
        step(k.Weight[rest]);
        int64_t mix = direct[s];
        if constexpr ((Mode & 1) != 0) mix += lp;
        if constexpr ((Mode & 2) != 0) mix += (bp * k.BandGain) >> 10;
        if constexpr ((Mode & 4) != 0) mix += hp;
        samples[s] = OutputSampleOf(olp, ohp, k, mix * k.Volume, rest);
    }
    st = {bp, lp, hp, olp, ohp};
}
using TMix = void (*)(TMixState&, const TMixSetting&, const int32_t*, const int32_t*, const int32_t*, int32_t,
                      int16_t*);

// The filter rests at its state: its part of the mix is the same in every sample.
void MixResting(TMixState& st, const TMixSetting& k, uint32_t mode, const int32_t* lengths,
                const int32_t* direct, int32_t count, int16_t* samples) {
    int64_t filtered = 0;
    if (mode & 1) filtered += st.LowPass;
    if (mode & 2) filtered += (st.BandPass * k.BandGain) >> 10;
    if (mode & 4) filtered += st.HighPass;
    int64_t olp = st.OutputLowPass, ohp = st.OutputHighPass;
    for (int32_t s = 0; s < count; s++)
        samples[s] = OutputSampleOf(olp, ohp, k, (direct[s] + filtered) * k.Volume, lengths[s] - 16);
    st.OutputLowPass = olp, st.OutputHighPass = ohp;
}

} // namespace

// Clocks the whole samples of the pending cycles (the caller made sure no sample is half done), at
// most kRunSamples of them.
void TSID::ClockSampleRun() {
    int32_t lengths[kRunSamples];
    uint32_t ends[kRunSamples]; // cycles from the start of the run to the end of each sample
    int32_t count = 0, cycles = 0;
    int32_t fraction = SampleFraction;
    while (count < kRunSamples) {
        int32_t a = fraction + kCyclesPerSample + 32768;
        int32_t n = a >> 16;
        if (PendingCycles - cycles < n) break;
        lengths[count] = n;
        cycles += n;
        ends[count++] = uint32_t(cycles);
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
    auto route = [&](const TSIDVoice& v) { return v.Filtered ? filterInput : v.VoiceOn ? direct : unused; };

    // Noise combined with another waveform changes the noise register in the waveform function,
    // between the oscillator's shifts: such runs go sample by sample, all in one pass.
    bool combinedNoise = Voice[0].Waveform >= 9 || Voice[1].Waveform >= 9 || Voice[2].Waveform >= 9;
    if (!combinedNoise) {
        TOscillatorTrace trace;
        bool coupled = false, plain = true;
        for (const TSIDVoice& v : Voice) {
            if (v.Sync || v.Test) coupled = true;
            if (v.Test || v.Waveform == 8 || v.MSBWriteBack) plain = false;
        }
        if (!coupled)
            TraceFreeOscillators(Voice, lengths, ends, count, trace);
        else if (plain)
            TraceSyncedOscillators(Voice, lengths, count, trace);
        else
            TraceOscillators(Voice, lengths, count, trace);
        for (int i = 0; i < 3; i++) {
            TSIDVoice& v = Voice[i];
            const int source = (i + 2) % 3;
            const TVoiceTrace own = {trace.Accumulator[i], trace.Noise[i], trace.NoiseLevel[i],
                                     trace.Accumulator[source]};
            int32_t contribution;
            if (frozen[i] && v.EnvelopeOutput == 0)
                contribution = RunSilentVoice(v, own, lengths, count, route(v), VoiceDC);
            else
                contribution =
                    kRunVoice[v.Ring][frozen[i]][v.Waveform](v, own, lengths, count, route(v), VoiceDC);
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
                v.Output = sid::NextWaveformValue(v, n);
                if (i == 2) Osc3Copy = contribution;
                route(v)[s] += Signal(contribution, v.WaveZero, v.EnvelopeOutput, VoiceDC);
            }
        }
    }
    for (int i = 0; i < 3; i++)
        if (frozen[i]) sid::ClockEnvelope(Voice[i], cycles);

    // A filter that rests at a constant input (nothing routed through it, say) stays as it is.
    bool filterRests = true;
    for (int32_t s = 1; s < count && filterRests; s++)
        if (filterInput[s] != filterInput[0]) filterRests = false;
    const int32_t restingInput = FilteredInput(filterInput[0]);
    filterRests = filterRests && Filter.RestsAt(restingInput, 22) && Filter.RestsAt(restingInput, 23);

    // Filter and output stage. The states stay far inside 32 bits, so they are kept in 64-bit
    // locals and the products need no sign extension.
    TMixState state = {Filter.BandPass, Filter.LowPass, Filter.HighPass, OutputStage.LowPass,
                       OutputStage.HighPass};
    TMixSetting setting = {};
    setting.NegativeResonance = -int64_t(Filter.ResonanceCoefficient);
    for (int32_t n = 0; n <= 8; n++) {
        setting.Weight[n] = Filter.Weight[n];
        setting.LowPassWeight[n] = sid::TSIDOutputStage::LowPassWeight(n);
        setting.HighPassWeight[n] = sid::TSIDOutputStage::HighPassWeight(n);
    }
    setting.FilterGain = FilterGain;
    setting.BandGain = BandGain;
    setting.Volume = Volume;
    setting.OutputGain = OutputGain;
    int16_t samples[kRunSamples];
    if (filterRests) {
        MixResting(state, setting, FilterMode, lengths, direct, count, samples);
    } else {
        static constexpr TMix kMixes[8] = {Mix<0>, Mix<1>, Mix<2>, Mix<3>, Mix<4>, Mix<5>, Mix<6>, Mix<7>};
        kMixes[FilterMode & 7](state, setting, lengths, filterInput, direct, count, samples);
    }
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(count - done, kBlockSamples - SamplePosition);
        std::memcpy(SampleBlock + SamplePosition, samples + done, size_t(n) * sizeof(int16_t));
        SamplePosition += n;
        done += n;
        if (SamplePosition == kBlockSamples) FinishBlock();
    }
    SamplesProduced += uint64_t(count);
    OutputSample = samples[count - 1];
    const int64_t bp = state.BandPass, lp = state.LowPass, hp = state.HighPass;
    const int64_t olp = state.OutputLowPass, ohp = state.OutputHighPass;
    // What the settled records say about a state stays true while the state is the same.
    if (bp != Filter.BandPass || lp != Filter.LowPass || hp != Filter.HighPass) {
        Filter.BandPass = int32_t(bp), Filter.LowPass = int32_t(lp), Filter.HighPass = int32_t(hp);
        Filter.Settled = {};
    }
    if (olp != OutputStage.LowPass || ohp != OutputStage.HighPass) {
        OutputStage.LowPass = int32_t(olp), OutputStage.HighPass = int32_t(ohp);
        OutputStage.Settled = {};
    }

    AgeBusValue(cycles);
    ClockPots(cycles);
    PendingCycles -= cycles;
}
