// Sample generation from the lazily clocked chip, block by block to the sample sink.
#include "sound/sid.h"

// Clocks the pending cycles one sample period (22 or 23 cycles) at a time. A period that a
// register access splits is completed by the next catch-up, so the sample rate stays exact
// however often the program touches the chip.
void TSID::CatchUp() {
    if (Model != ModelInUse) [[unlikely]]
        UseModel();
    if (PendingCycles <= 0) {
        PendingCycles = 0;
        return;
    }
    if (!SoundGeneration) {
        AdvanceSilently(PendingCycles);
        PendingCycles = 0;
        return;
    }
    while (PendingCycles > 0) {
        int32_t a = SampleFraction + kCyclesPerSample + 32768;
        int32_t n = (a >> 16) - CyclesIntoSample;
        if (PendingCycles < n) break;
        if (CyclesIntoSample == 0 && PendingCycles >= 4 * n) {
            if (!ClockQuietSamples()) ClockSampleRun();
            continue;
        }
        Clock(n);
        PendingCycles -= n;
        CyclesIntoSample = 0;
        SampleFraction = (a & 0xFFFF) - 32768;
        AppendSample();
    }
    if (PendingCycles > 0) {
        Clock(PendingCycles);
        CyclesIntoSample += PendingCycles;
        PendingCycles = 0;
    }
}

// A silent chip in bulk. While no voice can sound until a register write and the filter and the
// output stage rest at the values they produce for that silence, every sample is the same: the
// state advances in one step over all whole samples but the last (which Clock computes as usual,
// so the voice outputs and the oscillator 3 copy come out as after clocking sample by sample).
bool TSID::ClockQuietSamples() {
    int32_t filterInput = 0, direct = 0;
    for (const TSIDVoice& v : Voice) {
        // Counting stops only at level 0 and only a gate on restarts it. The noise refill of a
        // held test bit and the locked noise of combined waveforms depend on the call lengths.
        if (v.Counting || v.Waveform >= 9 || (v.Test && v.TestTotal > 0)) return false;
        if (v.Filtered)
            filterInput += VoiceDC >> 7;
        else if (v.VoiceOn)
            direct += VoiceDC >> 7;
    }
    filterInput = FilteredInput(filterInput);
    if (!Filter.RestsAt(filterInput, 22) || !Filter.RestsAt(filterInput, 23)) return false;
    int32_t mix = direct;
    if (FilterMode & 1) mix += Filter.LowPass;
    if (FilterMode & 2) mix += BandOutput(Filter.BandPass);
    if (FilterMode & 4) mix += Filter.HighPass;
    mix *= static_cast<int32_t>(Volume);
    if (!OutputStage.RestsAt(mix, 22) || !OutputStage.RestsAt(mix, 23)) return false;

    // The run ends while the pending cycles still hold a whole sample (23 cycles at most) for Clock.
    // Sample m of the run ends (F + m x cycles per sample) / 65,536 cycles in, F being the sample
    // fraction + 32,768: the run's length follows without stepping through it.
    const int64_t start = int64_t(SampleFraction) + 32768;
    const int64_t samples = ((int64_t(PendingCycles) - 22) * 65536 - start - 1) / kCyclesPerSample;
    if (samples <= 0) return false;
    const int64_t end = start + samples * kCyclesPerSample;
    const int32_t cycles = int32_t(end >> 16);
    SampleFraction = int32_t(end & 0xFFFF) - 32768;
    AppendSamples(OutputStage.Sample(OutputGain), samples);
    AdvanceQuietly(cycles);
    PendingCycles -= cycles;
    return true;
}

// `count` samples of one value.
void TSID::AppendSamples(int32_t sample, int64_t count) {
    OutputSample = sample;
    while (count > 0) {
        int32_t room = kBlockSamples - SamplePosition;
        int32_t n = count < room ? int32_t(count) : room;
        for (int32_t i = 0; i < n; i++)
            SampleBlock[SamplePosition + i] = static_cast<int16_t>(sample);
        SamplePosition += n;
        SamplesProduced += uint64_t(n);
        count -= n;
        if (SamplePosition == kBlockSamples) FinishBlock();
    }
}

void TSID::FinishBlock() {
    SamplePosition = 0;
    if (Sink) Sink->TakeBlock(SampleBlock, kBlockSamples);
}

void TSID::FinishFrame() {
    FramesFinished++;
    CatchUp();
}
