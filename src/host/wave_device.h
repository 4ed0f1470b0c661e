// The SDL audio device: 44,100 Hz signed 16-bit mono, fed by polling (SDL_QueueAudio), no callback.
// A block of 20 ms finds a free place while fewer than 50 blocks (one second) are queued.
#pragma once
#include <cstdint>

#include "machine/sound_output.h"

class TWaveDevice final : public TAudioDevice {
  public:
    static constexpr uint32_t kQueueBlocks = 50;

    TWaveDevice() = default;
    ~TWaveDevice() { Close(false); }
    TWaveDevice(const TWaveDevice&) = delete;
    TWaveDevice& operator=(const TWaveDevice&) = delete;

    bool Open() override; // the default output device; false when there is none
    // With drain, the queued sound (at most a second) plays out first, as at the end of a run.
    void Close(bool drain) override;
    bool IsOpen() const override { return DeviceId != 0; }

    // One attempt to queue a block. Without a device the block is dropped and the attempt succeeds.
    bool TrySubmit(const int16_t* samples, int32_t count) override;
    // Bytes waiting in the queue (0 without a device).
    uint32_t QueuedBytes() const;

  private:
    uint32_t DeviceId = 0;
    bool SubsystemStarted = false;
};
