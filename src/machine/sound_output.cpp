#include "machine/sound_output.h"

TSoundOutput::TSoundOutput(TSID& sid) : Sid(sid) {
    ResetPacing();
}

TSoundOutput::~TSoundOutput() {
    StopWav();
    if (Device) Device->Close(true);
}

void TSoundOutput::ResetPacing() {
    Deadline = Now() + kFrameMilliseconds;
}

void TSoundOutput::EndFrame() {
    Sid.FinishFrame();
    PaceFrame();
}

void TSoundOutput::TakeBlock(const int16_t* samples, int32_t count) {
    if (Wav.IsOpen()) Wav.Write(samples, count);
    PaceBlock(samples, count);
}

// Hands a full block to the device. With throttling on and standard timing this is what holds
// the emulation to real time: one block of 20 ms per 20 ms of wall time.
void TSoundOutput::PaceBlock(const int16_t* samples, int32_t count) {
    if (!StandardTiming) {
        TrySubmit(samples, count);
        return;
    }
    if (!SpeedThrottling) {
        TrySubmit(samples, count); // a block that finds no room is dropped
        Deadline = Now() + kFrameMilliseconds;
        return;
    }
    int32_t ahead = static_cast<int32_t>(Deadline - Now());
    if (ahead >= kResyncMilliseconds || ahead <= -kResyncMilliseconds) {
        // Far off schedule (the clock jumped or the host stalled): start over.
        uint32_t start = Now();
        while (!TrySubmit(samples, count) && Now() - start < kGiveUpMilliseconds)
            Sleep(1);
        Deadline = Now() + kFrameMilliseconds;
        return;
    }
    bool submitted = false;
    for (int32_t left = ahead; left > 0; left = static_cast<int32_t>(Deadline - Now())) {
        if (!submitted) submitted = TrySubmit(samples, count);
        Sleep(static_cast<uint32_t>(left + 1) / 2);
    }
    uint32_t start = Now();
    while (!submitted && Now() - start < kGiveUpMilliseconds) {
        submitted = TrySubmit(samples, count);
        if (!submitted) Sleep(1);
    }
    Deadline += kFrameMilliseconds;
}

// Frame-end pacing by the millisecond clock, unless the audio blocks already pace.
void TSoundOutput::PaceFrame() {
    if (Sid.SoundGeneration && StandardTiming) return;
    uint32_t now = Now();
    if (!SpeedThrottling) {
        Deadline = now + kFrameMilliseconds;
        return;
    }
    int32_t left = static_cast<int32_t>(Deadline - now);
    if (left > kResyncMilliseconds || left < -kResyncMilliseconds) {
        Deadline = now + kFrameMilliseconds;
        return;
    }
    while (left > 0) {
        Sleep(static_cast<uint32_t>(left + 1) / 2);
        left = static_cast<int32_t>(Deadline - Now());
    }
    Deadline += kFrameMilliseconds;
}

bool TSoundOutput::OpenAudio(TAudioDevice& device) {
    if (Device && Device != &device) Device->Close(false);
    Device = &device;
    return Device->Open();
}

void TSoundOutput::SetSID(bool active) {
    Sid.SoundGeneration = active;
    if (!Device) return;
    if (!active)
        Device->Close(false);
    else
        Device->Open();
}

bool TSoundOutput::StartWav(const std::string& path) {
    if (!Wav.Open(path)) return false;
    Sid.SoundGeneration = true;
    return true;
}

void TSoundOutput::StopWav() {
    if (!Wav.IsOpen()) return;
    int32_t count = 0;
    const int16_t* samples = Sid.PartialBlock(count);
    Wav.Write(samples, count);
    Wav.Close();
}
