// TSID: the MOS 6581 sound chip of the PAL C64.
//
// Three voices (24-bit phase oscillator, waveform selector, ADSR envelope), a state-variable filter,
// master volume and the C64's output stage, all in integer arithmetic. The chip is clocked lazily:
// the machine reports the processor cycles that passed (AddCycles), and the chip catches up on them
// in one burst before any register access and at the end of every frame. Catching up produces
// 44,100 Hz signed 16-bit mono samples, handed out in blocks of 882 (20 ms) to a sample sink; where
// they go from there (recording, audio device, real-time pacing) is the machine's sound output.
//
// Two chip models, the 6581 and the 8580, differing in their combined waveforms (from a model of
// sampled chips, sid_combined_waves.cpp; on the 6581 a sawtooth combination pulls the accumulator's
// top bit low), their filter (the 6581's cutoff curve, resonance and mode levels set to those of
// sidplayfp's reSID 1.0) and the DC offset of the voices (on the 6581 it follows the envelope, and
// a write to the volume register moves the output: the "digi" of sample players; the 8580 barely).
// Not emulated: the filter's distortion and the DAC non-linearity.
#pragma once
#include <cstdint>

#include "sound/sid_filter.h"
#include "sound/sid_voice.h"

class TStateArchive;

// Takes the chip's samples block by block.
class TSampleSink {
  public:
    virtual void TakeBlock(const int16_t* samples, int32_t count) = 0;

  protected:
    ~TSampleSink() = default;
};

class TSID {
  public:
    static constexpr int32_t kSampleRate = 44100;
    static constexpr int32_t kBlockSamples = 882;        // 20 ms
    static constexpr int32_t kCyclesPerSample = 1464154; // 985,248 / 44,100 in 1/65,536 cycle
    // Cycles a byte on the chip's data bus stays readable through the write-only registers:
    // measured for VICE (its patch 99 and the CSDb thread on it) at about $1D00 on the 6581 and
    // $A2000 on the 8580, whose bus holds its charge far longer.
    static constexpr int32_t kBusValueLifetime6581 = 0x1D00;
    static constexpr int32_t kBusValueLifetime8580 = 0xA2000;

    TSID();
    TSID(const TSID&) = delete;
    TSID& operator=(const TSID&) = delete;

    void Reset();
    // Registers, voices, envelopes, filter, output stage and the samples of the block not yet full
    // saved or loaded (sid_state.cpp).
    void TransferState(TStateArchive& a);
    // Cycles the processor just ran (once per processor run: kept inline).
    void AddCycles(int32_t cycles) {
        if (cycles <= 0) return;
        PendingCycles += cycles;
        // A machine that never ends a frame must not overflow the count.
        if (PendingCycles > (1 << 24)) CatchUp();
    }
    uint8_t ReadRegister(uint32_t index);              // $D400-$D7FF, low 5 bits count
    void WriteRegister(uint32_t index, uint8_t value); // $D400-$D7FF, low 5 bits count
    void FinishFrame();                                // catch up on the frame's cycles

    // Setting of the host keys and script natives: off, the chip still advances (its oscillator 3
    // and envelope 3 read as they would) but no samples are made.
    bool SoundGeneration = false;
    // The chip model (6581 or 8580); a change takes effect at the next register access or frame end.
    int32_t Model = 6581;
    // Receives every full block; null: blocks are dropped.
    TSampleSink* Sink = nullptr;
    // The samples of the block not yet full (what a recording still lacks at its end).
    const int16_t* PartialBlock(int32_t& count) const {
        count = SamplePosition;
        return SampleBlock;
    }

    // Synthesis, reachable for tests and benchmarks.
    void CatchUp();             // clocks the pending cycles, producing samples
    void Clock(int32_t cycles); // advances the chip by cycles and computes OutputSample
    int32_t OutputSample = 0;   // -32,768 .. 32,767
    uint64_t SamplesProduced = 0;
    uint64_t FramesFinished = 0; // FinishFrame calls, for frame-rate figures

    TSIDVoice Voice[3];
    sid::TSIDFilter Filter;
    sid::TSIDOutputStage OutputStage;
    uint32_t Volume = 15;    // 0-15
    uint32_t FilterMode = 0; // bit 0 low-pass, bit 1 band-pass, bit 2 high-pass ($D418 bits 4-6)
    uint32_t Cutoff = 0;     // 11 bits
    uint32_t Resonance = 0;  // 4 bits
    int32_t Osc3Copy = 0; // voice 3's waveform value as the mixer used it last ($D41B reads the current one)
    // Paddles: every 512 cycles the chip discharges the capacitors on its POTX and POTY pins for 256
    // cycles and then counts the cycles they take to charge through the paddles (up to 255); POTX
    // and POTY read the count of the last finished period. PotLine is what the pins see, the
    // machine's to set: the count a paddle gives, $FF with none (the capacitor never charges).
    uint8_t PotLine[2] = {0xFF, 0xFF};
    uint8_t PotValue[2] = {0xFF, 0xFF};
    int32_t PotCycle = 0; // cycles into the measuring period
    static constexpr int32_t kPotPeriod = 512;
    uint8_t BusValue = 0; // last byte on the chip's bus, what write-only registers read
    int32_t BusValueTTL = 0;
    // DC offset of a voice's signal before the >> 7: the 6581's voices sit off zero even when
    // silent, so the volume register scales a constant into the output; the 8580's do not.
    static constexpr int32_t kVoiceDC6581 = -130560;
    int32_t VoiceDC = kVoiceDC6581;
    int32_t BusValueLifetime = kBusValueLifetime6581;
    // Output level per model, in 1/65,536: set so that the comparison set of tools/tune_compare
    // plays at the level of sidplayfp's reSID (within a dB on unfiltered voices), whose 8580
    // sounds about 6 dB below its 6581.
    static constexpr int32_t kOutputGain6581 = 3229; // 1 / 20.3
    static constexpr int32_t kOutputGain8580 = 1600; // 1 / 41
    int32_t OutputGain = kOutputGain6581;

  private:
    void UseModel();
    void UseTables();
    uint8_t Oscillator3() const;
    int32_t ModelInUse = 0;
    void WriteVoiceRegister(TSIDVoice& v, uint32_t reg, uint8_t value);
    void WriteControl(TSIDVoice& v, uint8_t value);
    void AppendSample() {
        SampleBlock[SamplePosition++] = static_cast<int16_t>(OutputSample);
        SamplesProduced++;
        if (SamplePosition == kBlockSamples) FinishBlock();
    }
    void AppendSamples(int32_t sample, int64_t count);
    void FinishBlock();
    bool ClockQuietSamples();
    void ClockSampleRun();
    void AdvanceQuietly(int32_t cycles);
    void AdvanceSilently(int32_t cycles);
    // A measuring period that ends within the cycles gives POTX and POTY their new counts.
    void ClockPots(int32_t cycles) {
        PotCycle += cycles;
        if (PotCycle < kPotPeriod) return;
        PotCycle %= kPotPeriod;
        PotValue[0] = PotLine[0];
        PotValue[1] = PotLine[1];
    }
    // The last value written to any register fades from the bus after a while.
    void AgeBusValue(int32_t cycles) {
        BusValueTTL -= cycles;
        if (BusValueTTL <= 0) {
            BusValueTTL = 0;
            BusValue = 0;
        }
    }
    const int32_t* CutoffTable;
    const int32_t* ResonanceTable;
    const int32_t* FilterGainTable;
    // The filter's output level, set by the resonance on the 6581 (1/1024), applied to its input.
    int32_t FilterGain = 1024;
    int32_t FilteredInput(int32_t input) const { return (input * FilterGain) >> 10; }
    // The band-pass output's level (1/1024), per cutoff on the 6581.
    const int32_t* BandGainTable;
    int32_t BandGain = 1024;
    int32_t BandOutput(int32_t bp) const { return static_cast<int32_t>((int64_t(bp) * BandGain) >> 10); }
    void SetFilter();

    // Sample generation.
    int32_t PendingCycles = 0;    // processor cycles not yet clocked
    int32_t SampleFraction = 0;   // position in the sample period, 1/65,536 cycle, -32,768..32,767
    int32_t CyclesIntoSample = 0; // cycles of the current sample period already clocked
    int16_t SampleBlock[kBlockSamples] = {};
    int32_t SamplePosition = 0;
};
