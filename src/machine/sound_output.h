// TSoundOutput: where the sound chip's samples go, and the real-time pacing of the emulation.
//
// Every full block of 882 samples (20 ms) goes to an optional WAV recording and to the audio
// device the host injected. With speed throttling on, the emulation is held to one frame per 20 ms
// of wall time: by handing blocks to the device while sound is generated and the video chip runs
// with standard timing (a full device queue then holds the machine back as well), else by the
// millisecond clock at every frame end. Without throttling blocks that find no room are dropped.
#pragma once
#include <cstdint>
#include <string>

#include "machine/wav_writer.h"
#include "sound/sid.h"
#include "support/host_time.h"

// The host's audio output: 44,100 Hz signed 16-bit mono, fed by polling.
class TAudioDevice {
  public:
    virtual bool Open() = 0; // false when there is none
    // With drain, the queued sound plays out first, as at the end of a run.
    virtual void Close(bool drain) = 0;
    virtual bool IsOpen() const = 0;
    // One attempt to queue a block: false while the queue is full. A closed device drops the block
    // and succeeds.
    virtual bool TrySubmit(const int16_t* samples, int32_t count) = 0;

  protected:
    ~TAudioDevice() = default;
};

class TSoundOutput final : public TSampleSink {
  public:
    static constexpr uint32_t kFrameMilliseconds = 20;
    static constexpr int32_t kResyncMilliseconds = 40;
    static constexpr uint32_t kGiveUpMilliseconds =
        1000; // a device that takes nothing for this long is stuck

    explicit TSoundOutput(TSID& sid);
    ~TSoundOutput(); // ends the recording; an open device plays out what it holds
    TSoundOutput(const TSoundOutput&) = delete;
    TSoundOutput& operator=(const TSoundOutput&) = delete;

    // Settings of the host keys and script natives.
    bool SpeedThrottling = false; // on: one frame per 20 ms of wall time
    bool StandardTiming = true;   // false while the video chip runs with changed cycles per line

    void ResetPacing(); // the next 20 ms step is due 20 ms from now
    void EndFrame();    // the chip catches up on the frame; then the frame is paced
    void TakeBlock(const int16_t* samples, int32_t count) override;

    // Attaches the host's audio device (it must outlive the machine or be detached by another call)
    // and opens it. Without a device blocks are dropped and the millisecond clock paces.
    bool OpenAudio(TAudioDevice& device);
    bool AudioOpen() const { return Device && Device->IsOpen(); }
    // Script native SetSID: on opens the audio device (when the host attached one) and switches
    // sound generation on; off closes the device and switches sound generation off.
    void SetSID(bool active);
    // Records every produced sample to a 16-bit mono 44.1 kHz WAV file as well (and switches sound
    // generation on). False if the file cannot be created.
    bool StartWav(const std::string& path);
    void StopWav(); // the samples of the block not yet full are written too

    // The wall clock of the pacing; tests may replace it.
    uint32_t (*Now)() = GetTickCount;
    void (*Sleep)(uint32_t milliseconds) = SleepMs;

  private:
    bool TrySubmit(const int16_t* samples, int32_t count) {
        return !Device || Device->TrySubmit(samples, count);
    }
    void PaceBlock(const int16_t* samples, int32_t count);
    void PaceFrame();

    TSID& Sid;
    TAudioDevice* Device = nullptr;
    TWavWriter Wav;
    uint32_t Deadline = 0; // millisecond tick by which the next 20 ms step is due
};
