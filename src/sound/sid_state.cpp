#include "sound/sid.h"
#include "sound/sid_tables.h"
#include "support/state_archive.h"

namespace {
void TransferVoice(TStateArchive& a, TSIDVoice& v) {
    a(v.VoiceOn);
    a(v.Gate);
    a(v.Sync);
    a(v.Ring);
    a(v.Test);
    a(v.MSBRising);
    a(v.Filtered);
    a(v.Counting);
    a(v.Waveform);
    a(v.Accumulator);
    a(v.Frequency);
    a(v.PulseWidth);
    a(v.PulseCompare);
    a(v.Noise);
    a(v.NoiseKeep);
    a(v.TestTotal);
    a(v.TestBitCountdown);
    a(v.TestBitIndex);
    a(v.EnvelopeState);
    a(v.EnvelopeCounter);
    a(v.EnvelopeOutput);
    a(v.RateCounter);
    a(v.RatePeriod);
    a(v.ExpCounter);
    a(v.ExpPeriod);
    a(v.Attack);
    a(v.Decay);
    a(v.Sustain);
    a(v.Release);
    a(v.SustainLevel);
    a(v.Output);
    a(v.HeldOutput);
    a(v.LastWaveform);
    a(v.FadeMask);
    a(v.FadeCountdown);
    a(v.ClockCycles);
    a(v.NoiseLevel);
    if (!a.Loading()) return;
    // Fields that index tables or divide come back in range.
    v.Waveform &= 15;
    v.LastWaveform &= 15;
    v.Accumulator &= 0xFFFFFF;
    v.Frequency &= 0xFFFF;
    v.PulseWidth &= 0xFFF;
    v.Noise &= sid::kNoiseMask;
    v.EnvelopeCounter &= 0xFF;
    v.Attack &= 15;
    v.Decay &= 15;
    v.Sustain &= 15;
    v.Release &= 15;
    v.SustainLevel = v.Sustain * 17;
    if (v.EnvelopeState != sid::kAttack && v.EnvelopeState != sid::kDecaySustain)
        v.EnvelopeState = sid::kRelease;
    v.RateCounter &= 0x7FFF;
    if (v.RatePeriod <= 0 || v.RatePeriod > 0x7FFF) v.RatePeriod = sid::kRatePeriods[0];
    if (v.ExpPeriod <= 0 || v.ExpPeriod > 30) v.ExpPeriod = 1;
    if (v.ExpCounter < 0 || v.ExpCounter > 30) v.ExpCounter = 0;
    if (v.NoiseLevel < -1 || v.NoiseLevel > 0xFFF) v.NoiseLevel = -1;
}

void TransferSettled(TStateArchive& a, sid::TSettledState& s) {
    a(s.Input);
    a(s.Cycles);
}
} // namespace

void TSID::TransferState(TStateArchive& a) {
    for (TSIDVoice& v : Voice)
        TransferVoice(a, v);
    a(Filter.CutoffCoefficient);
    a(Filter.ResonanceCoefficient);
    a(Filter.BandPass);
    a(Filter.LowPass);
    a(Filter.HighPass);
    a(Filter.Weight);
    TransferSettled(a, Filter.Settled);
    a(OutputStage.LowPass);
    a(OutputStage.HighPass);
    TransferSettled(a, OutputStage.Settled);
    a(Volume);
    a(FilterMode);
    a(Cutoff);
    a(Resonance);
    a(Osc3Copy);
    a(BusValue);
    a(BusValueTTL);
    a(PotLine);
    a(PotValue);
    a(PotCycle);
    a(Model);
    a(ModelInUse);
    a(VoiceDC);
    a(BusValueLifetime);
    a(OutputGain);
    a(OutputSample);
    a(PendingCycles);
    a(SampleFraction);
    a(CyclesIntoSample);
    a(SampleBlock);
    a(SamplePosition);
    if (!a.Loading()) return;
    Volume &= 15;
    FilterMode &= 7;
    Cutoff &= 0x7FF;
    Resonance &= 15;
    if (Model != 8580) Model = 6581;
    if (ModelInUse != 8580) ModelInUse = 6581;
    if (SamplePosition < 0 || SamplePosition >= kBlockSamples) SamplePosition = 0;
    if (PendingCycles < 0 || PendingCycles > (1 << 24)) PendingCycles = 0;
    if (SampleFraction < -32768 || SampleFraction > 32767) SampleFraction = 0;
    if (CyclesIntoSample < 0 || CyclesIntoSample > 64) CyclesIntoSample = 0;
    if (PotCycle < 0 || PotCycle >= kPotPeriod) PotCycle = 0;
    // The filter's coefficients came with the state; only its output levels follow the tables.
    UseTables();
    FilterGain = FilterGainTable[Resonance];
    BandGain = BandGainTable[Cutoff];
}
