// TSID: the MOS 6581 sound chip of the PAL C64, with its sample output and real-time pacing.
//
// Three voices (24-bit phase oscillator, waveform selector, ADSR envelope), a state-variable filter,
// master volume and the C64's output stage, all in integer arithmetic. The chip is clocked lazily:
// the machine reports the processor cycles that passed (AddCycles), and the chip catches up on them
// in one burst before any register access and at the end of every frame. Catching up produces
// 44,100 Hz signed 16-bit mono samples, handed out in blocks of 882 (20 ms) to the audio device and
// an optional WAV recording; handing a block over also holds the emulation to real time.
//
// Not emulated: the 8580, the analogue imperfections of the 6581 filter beyond its cutoff curve,
// and the DAC non-linearity; combined waveforms come from a model (sid_combined_waves.cpp).
#pragma once
#include <cstdint>
#include <string>

#include "sound/sid_filter.h"
#include "sound/sid_voice.h"
#include "sound/wav_writer.h"
#include "sound/wave_device.h"
#include "support/host_time.h"

class TSID {
  public:
    static constexpr int32_t kSampleRate = 44100;
    static constexpr int32_t kBlockSamples = 882;        // 20 ms
    static constexpr int32_t kCyclesPerSample = 1464154; // 985,248 / 44,100 in 1/65,536 cycle
    static constexpr int32_t kBusValueLifetime = 8192;   // cycles a written byte stays readable
    static constexpr uint32_t kFrameMilliseconds = 20;
    static constexpr int32_t kResyncMilliseconds = 40;

    TSID();
    ~TSID();
    TSID(const TSID&) = delete;
    TSID& operator=(const TSID&) = delete;

    void Reset();
    // Cycles the processor just ran (once per processor run: kept inline).
    void AddCycles(int32_t cycles) {
        if (cycles <= 0) return;
        PendingCycles += cycles;
        // A machine that never ends a frame must not overflow the count.
        if (PendingCycles > (1 << 24)) CatchUp();
    }
    uint8_t ReadRegister(uint32_t index);              // $D400-$D7FF, low 5 bits count
    void WriteRegister(uint32_t index, uint8_t value); // $D400-$D7FF, low 5 bits count
    void FinishFrame();                                // catch up, then pace the frame

    // Settings of the host keys and script natives.
    bool SoundGeneration = false; // off: the chip does not advance and no samples are made
    bool SpeedThrottling = false; // on: one frame per 20 ms of wall time
    bool StandardTiming = true;   // false while the video chip runs with changed cycles per line
    // Script native SetSID: on opens the audio device (when the host allowed one, see OpenAudio)
    // and switches sound generation on; off closes the device and switches sound generation off.
    void SetSID(bool active);
    void SetSpeedThrottling(bool active) { SpeedThrottling = active; }
    // Opens the audio device; the host calls it once unless it runs headless. Without a device
    // blocks are dropped and the millisecond clock paces.
    bool OpenAudio();
    bool AudioOpen() const { return Device.IsOpen(); }
    // Records every produced sample to a 16-bit mono 44.1 kHz WAV file as well (and switches sound
    // generation on). False if the file cannot be created.
    bool StartWav(const std::string& path);
    void StopWav();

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
    int32_t Osc3Copy = 0;    // voice 3's waveform value as the mixer used it last ($D41B)
    uint8_t BusValue = 0;    // last written byte, what write-only registers read
    int32_t BusValueTTL = 0;

    // The wall clock of the pacing; tests may replace it.
    uint32_t (*Now)() = GetTickCount;
    void (*Sleep)(uint32_t milliseconds) = SleepMs;

  private:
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
    // The last value written to any register fades from the bus after a while.
    void AgeBusValue(int32_t cycles) {
        BusValueTTL -= cycles;
        if (BusValueTTL <= 0) {
            BusValueTTL = 0;
            BusValue = 0;
        }
    }
    bool TrySubmit();
    void PaceBlock();
    void PaceFrame();

    const int32_t* CutoffTable;
    const int32_t* ResonanceTable;

    // Sample generation.
    int32_t PendingCycles = 0;    // processor cycles not yet clocked
    int32_t SampleFraction = 0;   // position in the sample period, 1/65,536 cycle, -32,768..32,767
    int32_t CyclesIntoSample = 0; // cycles of the current sample period already clocked
    int16_t SampleBlock[kBlockSamples] = {};
    int32_t SamplePosition = 0;
    uint32_t Deadline = 0; // millisecond tick by which the next 20 ms step is due

    bool AudioWanted = false; // the host allows an audio device
    TWaveDevice Device;
    TWavWriter Wav;
};
