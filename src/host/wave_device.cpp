#include "host/wave_device.h"

#include <SDL.h>

bool TWaveDevice::Open() {
    if (DeviceId) return true;
    if (!SubsystemStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SubsystemStarted = true;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    DeviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (DeviceId == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SubsystemStarted = false;
        return false;
    }
    SDL_PauseAudioDevice(DeviceId, 0);
    return true;
}

void TWaveDevice::Close(bool drain) {
    if (DeviceId) {
        for (int waited = 0; drain && waited < 1000 && SDL_GetQueuedAudioSize(DeviceId) > 0; waited += 10)
            SDL_Delay(10);
        SDL_ClearQueuedAudio(DeviceId);
        SDL_CloseAudioDevice(DeviceId);
        DeviceId = 0;
    }
    if (SubsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SubsystemStarted = false;
    }
}

bool TWaveDevice::TrySubmit(const int16_t* samples, int32_t count) {
    if (!DeviceId) return true;
    uint32_t bytes = static_cast<uint32_t>(count) * 2;
    uint32_t queued = SDL_GetQueuedAudioSize(DeviceId);
    if (queued >= kQueueBlocks * bytes) return false;
    // An empty queue means the device ran dry: put 40 ms of silence in front, so that the pacing's
    // small jitter does not make it run dry on every block.
    if (queued == 0) {
        static const int16_t silence[2 * 882] = {};
        SDL_QueueAudio(DeviceId, silence, sizeof silence);
    }
    return SDL_QueueAudio(DeviceId, samples, bytes) == 0;
}

uint32_t TWaveDevice::QueuedBytes() const {
    return DeviceId ? SDL_GetQueuedAudioSize(DeviceId) : 0;
}
