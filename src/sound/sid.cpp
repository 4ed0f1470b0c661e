#include "sound/sid.h"

#include "sound/sid_combined_waves.h"

#include "sound/sid_envelope.h"
#include "sound/sid_oscillator.h"
#include "sound/sid_tables.h"
#include "sound/sid_waveforms.h"

TSID::TSID()
    : CutoffTable(sid::CutoffTable(6581)), ResonanceTable(sid::ResonanceTable(6581)),
      FilterGainTable(sid::FilterGainTable(6581)), BandGainTable(sid::BandGainTable(6581)) {
    for (int i = 0; i < 3; i++) {
        Voice[i].Source = &Voice[(i + 2) % 3];
        Voice[i].Target = &Voice[(i + 1) % 3];
    }
    Reset();
}

// Switches the tables and constants to the model asked for; the registers keep their values.
void TSID::UseModel() {
    if (Model != 8580) Model = 6581;
    ModelInUse = Model;
    UseTables();
    VoiceDC = Model == 8580 ? 0 : kVoiceDC6581;
    BusValueLifetime = Model == 8580 ? kBusValueLifetime8580 : kBusValueLifetime6581;
    OutputGain = Model == 8580 ? kOutputGain8580 : kOutputGain6581;
    SetFilter();
}

// Points the filter tables and each voice's waveform data at those of the model in use.
void TSID::UseTables() {
    CutoffTable = sid::CutoffTable(ModelInUse);
    ResonanceTable = sid::ResonanceTable(ModelInUse);
    FilterGainTable = sid::FilterGainTable(ModelInUse);
    BandGainTable = sid::BandGainTable(ModelInUse);
    for (TSIDVoice& v : Voice) {
        v.Waves = sid::CombinedWavesFor(ModelInUse, v.Waveform);
        v.WaveZero = ModelInUse == 8580 ? 0x800 : 0x380;
        v.MSBWriteBack = ModelInUse == 6581 && sid::WritesBackMSB(v.Waveform);
    }
}

// Coefficients and output levels of the filter for the current cutoff, resonance and model.
void TSID::SetFilter() {
    Filter.SetCoefficients(CutoffTable[Cutoff], ResonanceTable[Resonance]);
    FilterGain = FilterGainTable[Resonance];
    BandGain = BandGainTable[Cutoff];
}

void TSID::Reset() {
    Volume = 15;
    for (TSIDVoice& v : Voice) {
        TSIDVoice* source = v.Source;
        TSIDVoice* target = v.Target;
        uint32_t accumulator = v.Accumulator;
        v = TSIDVoice{};
        v.Source = source;
        v.Target = target;
        v.Accumulator = accumulator;
        v.Waves = sid::CombinedWavesFor(6581, v.Waveform);
        v.VoiceOn = true;
        v.EnvelopeState = sid::kRelease;
        v.RatePeriod = sid::kRatePeriods[0];
        v.ExpPeriod = 1;
        v.Noise = sid::kNoiseAfterReset;
    }
    FilterMode = 0;
    Cutoff = 0;
    Resonance = 0;
    Filter = {};
    SetFilter();
    OutputStage = {};
    Osc3Copy = 0;
    BusValue = 0;
    BusValueTTL = 0;
    PotCycle = 0;
    PotValue[0] = PotLine[0];
    PotValue[1] = PotLine[1];
    OutputSample = 0;
    UseModel();

    PendingCycles = 0;
    SampleFraction = 0;
    CyclesIntoSample = 0;
    for (int16_t& s : SampleBlock)
        s = 0;
    SamplePosition = 0;
}

// Voice 3's waveform value at the current cycle. Noise alone reads the register's bits as they
// are, not the average the sound output hears.
uint8_t TSID::Oscillator3() const {
    const TSIDVoice& v = Voice[2];
    const int32_t value = v.Waveform == 8 ? sid::NoiseOf(v.Noise) : v.Output;
    return static_cast<uint8_t>(value >> 4);
}

// The readable registers drive the chip's bus with their value; the others read what the bus
// still holds.
uint8_t TSID::ReadRegister(uint32_t index) {
    CatchUp();
    uint8_t value;
    switch (index & 0x1F) {
    case 0x19:
    case 0x1A: value = PotValue[(index & 0x1F) - 0x19]; break; // POTX, POTY
    case 0x1B: value = Oscillator3(); break;
    case 0x1C: value = static_cast<uint8_t>(Voice[2].EnvelopeCounter); break;
    default: return BusValue;
    }
    BusValue = value;
    BusValueTTL = BusValueLifetime;
    return value;
}

void TSID::WriteRegister(uint32_t index, uint8_t value) {
    CatchUp();
    uint32_t reg = index & 0x1F;
    BusValue = value;
    BusValueTTL = BusValueLifetime;
    if (reg < 21) {
        WriteVoiceRegister(Voice[reg / 7], reg % 7, value);
        return;
    }
    switch (reg) {
    case 21:
        Cutoff = (Cutoff & ~7u) | (value & 7u);
        SetFilter();
        break;
    case 22:
        Cutoff = (Cutoff & 7u) | (static_cast<uint32_t>(value) << 3);
        SetFilter();
        break;
    case 23:
        for (int i = 0; i < 3; i++)
            Voice[i].Filtered = (value >> i) & 1;
        Resonance = value >> 4;
        SetFilter();
        break;
    case 24:
        Voice[2].VoiceOn = !(value & 0x80);
        Volume = value & 0x0F;
        FilterMode = (value >> 4) & 7;
        break;
    default: break; // 25-31: read-only or unused
    }
}

void TSID::WriteVoiceRegister(TSIDVoice& v, uint32_t reg, uint8_t value) {
    switch (reg) {
    case 0: v.Frequency = (v.Frequency & 0xFF00) | value; break;
    case 1: v.Frequency = (v.Frequency & 0x00FF) | (static_cast<uint32_t>(value) << 8); break;
    case 2:
        v.PulseWidth = (v.PulseWidth & 0xF00) | value;
        v.PulseCompare = v.PulseWidth << 12;
        break;
    case 3:
        v.PulseWidth = (v.PulseWidth & 0x0FF) | ((value & 0x0Fu) << 8);
        v.PulseCompare = v.PulseWidth << 12;
        break;
    case 4: WriteControl(v, value); break;
    case 5:
        v.Attack = value >> 4;
        v.Decay = value & 0x0F;
        if (v.EnvelopeState == sid::kAttack)
            v.RatePeriod = sid::kRatePeriods[v.Attack];
        else if (v.EnvelopeState == sid::kDecaySustain)
            v.RatePeriod = sid::kRatePeriods[v.Decay];
        break;
    case 6:
        v.Sustain = value >> 4;
        v.Release = value & 0x0F;
        v.SustainLevel = v.Sustain * 17;
        if (v.EnvelopeState == sid::kRelease) v.RatePeriod = sid::kRatePeriods[v.Release];
        break;
    }
}

void TSID::WriteControl(TSIDVoice& v, uint8_t value) {
    v.Waveform = value >> 4;
    v.Waves = sid::CombinedWavesFor(ModelInUse, v.Waveform);
    v.MSBWriteBack = ModelInUse == 6581 && sid::WritesBackMSB(v.Waveform);
    bool gate = value & 0x01;
    if (gate && !v.Gate) {
        v.EnvelopeState = sid::kAttack;
        v.RatePeriod = sid::kRatePeriods[v.Attack];
        v.Counting = true;
    } else if (!gate && v.Gate) {
        v.EnvelopeState = sid::kRelease;
        v.RatePeriod = sid::kRatePeriods[v.Release];
    }
    v.Gate = gate;
    v.Sync = value & 0x02;
    v.Ring = value & 0x04;
    bool test = value & 0x08;
    if (test && !v.Test) v.Accumulator = 0;
    // Noise combined with another waveform pulls the register's output bits low where that
    // waveform is low.
    if (v.Waveform >= 9) {
        v.NoiseKeep = sid::NoiseWriteBack(sid::kWaveFunctions[v.Waveform - 8](v));
        v.Noise &= v.NoiseKeep;
    }
    if (test) {
        v.Noise = (v.Noise & ~1u) | (((v.Noise >> 19) & 1) ^ 1);
        v.TestTotal = sid::kTestTotalCycles;
        v.TestBitCountdown = sid::kTestBitCycles;
        v.TestBitIndex = 0;
    } else if (v.Test) {
        sid::ShiftNoise(v);
    }
    v.Test = test;
}

void TSID::Clock(int32_t cycles) {
    OutputSample = 0;
    if (cycles <= 0) return;
    AgeBusValue(cycles);
    ClockPots(cycles);

    for (TSIDVoice& v : Voice)
        sid::ClockEnvelope(v, cycles);
    sid::ClockOscillators(Voice, cycles);

    // Voice outputs: each voice contributes the waveform value of the previous call.
    int32_t filterInput = 0, direct = 0;
    for (int i = 0; i < 3; i++) {
        TSIDVoice& v = Voice[i];
        int32_t contribution = v.Output;
        v.Output = sid::NextWaveformValue(v, cycles);
        if (i == 2) Osc3Copy = contribution;
        int32_t signal = ((contribution - v.WaveZero) * v.EnvelopeOutput + VoiceDC) >> 7;
        if (v.Filtered)
            filterInput += signal;
        else if (v.VoiceOn)
            direct += signal;
    }

    Filter.Clock(FilteredInput(filterInput), cycles);
    int32_t mix = direct;
    if (FilterMode & 1) mix += Filter.LowPass;
    if (FilterMode & 2) mix += BandOutput(Filter.BandPass);
    if (FilterMode & 4) mix += Filter.HighPass;
    mix *= static_cast<int32_t>(Volume);

    OutputStage.Clock(mix, cycles);
    OutputSample = OutputStage.Sample(OutputGain);
}

// Clocks a silent chip (see ClockQuietSamples) by a run of whole samples: what the voices' signals,
// the filter and the output stage would compute stays as it is, so only the counters move.
void TSID::AdvanceQuietly(int32_t cycles) {
    AgeBusValue(cycles);
    ClockPots(cycles);
    for (TSIDVoice& v : Voice)
        sid::ClockEnvelope(v, cycles);
    sid::ClockOscillators(Voice, cycles);
    for (TSIDVoice& v : Voice)
        v.Output = sid::NextWaveformValue(v, cycles);
}

// Without sound generation the chip still runs, so that programs reading oscillator 3 and the
// envelope 3 counter (random numbers, waits on a note) see what they would: envelopes and
// oscillators advance, the voices' waveform values follow, and only the filter, the mixer and the
// output stage, which nothing can read, stand still. Bursts are split so that the noise refill of
// a held test bit, which sets at most one bit per call, keeps its pace.
void TSID::AdvanceSilently(int32_t cycles) {
    constexpr int32_t kMaxBurst = sid::kTestBitCycles / 2;
    while (cycles > 0) {
        int32_t burst = cycles < kMaxBurst ? cycles : kMaxBurst;
        AdvanceQuietly(burst);
        cycles -= burst;
    }
    Osc3Copy = Voice[2].Output;
    CyclesIntoSample = 0; // the next sample period starts afresh once sound is on
}
