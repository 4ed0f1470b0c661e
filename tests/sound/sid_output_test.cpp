// Sample generation, and the machine's sound output: WAV recording, audio device and real-time pacing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "common/peer_tools.h"
#include "host/wave_device.h"
#include "machine/sound_output.h"
#include "sid_test_util.h"

TEST(SidOutput, SampleRateStaysExactHoweverOftenTheProgramTouchesTheChip) {
    // A program polling $D41B every 10 cycles still yields 44,100 samples per emulated second.
    for (int32_t poll : {10, 63, 1000, 19656}) {
        TSID sid;
        sid.SoundGeneration = true;
        for (int32_t done = 0; done < 985248; done += poll) {
            sid.AddCycles(std::min(poll, 985248 - done));
            sid.ReadRegister(0x1B);
        }
        EXPECT_NEAR(static_cast<double>(sid.SamplesProduced), 44100.0, 1.0) << poll;
    }
}

TEST(SidOutput, WavFileHoldsEveryProducedSample) {
    TSID sid;
    TSoundOutput output(sid);
    sid.Sink = &output;
    std::string path = TempPath("wav_test.wav");
    ASSERT_TRUE(output.StartWav(path));
    EXPECT_TRUE(sid.SoundGeneration);
    WriteAll(sid, {{0x01, 0x20}, {0x06, 0xF0}, {0x04, 0x21}});
    for (int i = 0; i < 2000; i++)
        sid.AddCycles(63 * 10);
    output.EndFrame();
    output.StopWav();

    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t h[44];
    ASSERT_EQ(std::fread(h, 1, 44, f), 44u);
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    auto u32 = [&](int o) {
        return uint32_t(h[o] | h[o + 1] << 8 | h[o + 2] << 16 | uint32_t(h[o + 3]) << 24);
    };
    auto u16 = [&](int o) { return uint32_t(h[o] | h[o + 1] << 8); };
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 4), "RIFF");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h + 8), 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u);     // PCM
    EXPECT_EQ(u16(22), 1u);     // mono
    EXPECT_EQ(u32(24), 44100u); // rate
    EXPECT_EQ(u32(28), 88200u);
    EXPECT_EQ(u16(32), 2u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(u32(40), 2 * sid.SamplesProduced); // the last, partial block included
    EXPECT_EQ(u32(4), 36 + u32(40));
    EXPECT_EQ(static_cast<uint64_t>(size), 44 + 2 * sid.SamplesProduced);
    std::remove(path.c_str());

    EXPECT_FALSE(output.StartWav("/nonexistent-folder/x.wav"));
}

namespace {

uint32_t fakeNow = 0;
uint32_t FakeNow() {
    return fakeNow;
}
void FakeSleep(uint32_t ms) {
    fakeNow += ms;
}

// The chip and its output as the machine wires them.
struct TPacedSound {
    TSID Sid;
    TSoundOutput Output{Sid};
    TPacedSound(bool sound, bool throttle, bool standard, uint32_t (*now)() = FakeNow,
                void (*sleep)(uint32_t) = FakeSleep) {
        Sid.Sink = &Output;
        Output.Now = now;
        Output.Sleep = sleep;
        Output.ResetPacing();
        Sid.SoundGeneration = sound;
        Output.SpeedThrottling = throttle;
        Output.StandardTiming = standard;
    }
    // Frames whose emulation takes workMs each; returns the clock time they took.
    uint32_t RunFrames(int frames, uint32_t workMs) {
        uint32_t start = fakeNow;
        for (int f = 0; f < frames; f++) {
            fakeNow += workMs;
            Sid.AddCycles(312 * 63);
            Output.EndFrame();
        }
        return fakeNow - start;
    }
};

struct PacingCase {
    const char* name;
    bool sound, throttle, standard;
    uint32_t expectMs; // wall time of 50 frames that each take 2 ms to emulate
};

} // namespace

TEST(SidPacing, ThrottlingHoldsTwentyMillisecondsPerFrameWithAndWithoutSound) {
    const PacingCase cases[] = {
        {"off, silent", false, false, true, 100},
        {"off, sound", true, false, true, 100},
        {"on, silent", false, true, true, 1000},
        {"on, sound paces by blocks", true, true, true, 997}, // 50 frames are 49.9 blocks of 20 ms
        {"on, sound, changed timing", true, true, false, 1000},
    };
    for (const PacingCase& c : cases) {
        auto paced = std::make_unique<TPacedSound>(c.sound, c.throttle, c.standard);
        uint32_t ms = paced->RunFrames(50, 2);
        EXPECT_NEAR(ms, c.expectMs, 22) << c.name;
    }
}

TEST(SidPacing, ShortDelaysAreMadeUpLongOnesStartOver) {
    for (bool sound : {false, true}) {
        auto paced = std::make_unique<TPacedSound>(sound, true, true);
        paced->RunFrames(20, 2);
        fakeNow += 30; // a short stall: the next frames run without waiting until back on time
        uint32_t ms = paced->RunFrames(20, 2);
        EXPECT_NEAR(ms, 400 - 30, 22) << sound;
        fakeNow += 500; // the window was dragged: pacing starts over instead of racing
        ms = paced->RunFrames(20, 2);
        EXPECT_NEAR(ms, 400, 22) << sound;
    }
}

namespace {
// A clock that the test moves by the emulation's work, and that moves by the real time a sleep of
// the pacing really took: it counts exactly the time the machine was held back.
void RealSleep(uint32_t ms) {
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    fakeNow += uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}
} // namespace

TEST(SidPacing, AudioDeviceTakesBlocksAndAFullQueueHoldsTheMachineBack) {
    // SDL's dummy driver consumes queued audio in real time without sound hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    constexpr uint32_t kBlockBytes = 2 * TSID::kBlockSamples;
    constexpr uint32_t kFrame = TSoundOutput::kFrameMilliseconds;
    TWaveDevice device;
    TPacedSound sound(true, false, true, FakeNow, RealSleep);
    if (!sound.Output.OpenAudio(device)) ZANTRIX_SKIP_OR_FAIL("no SDL audio driver available");

    // Without throttling blocks go to the queue until it holds a second, then are dropped.
    sound.RunFrames(5, 0);
    EXPECT_GE(device.QueuedBytes(), 3 * kBlockBytes) << "blocks reach the queue";
    EXPECT_LE(sound.RunFrames(100, 0), 5u) << "a full queue drops blocks in warp";
    EXPECT_GE(device.QueuedBytes(), (TWaveDevice::kQueueBlocks - 10) * kBlockBytes);
    EXPECT_LE(device.QueuedBytes(), (TWaveDevice::kQueueBlocks + 2) * kBlockBytes);

    // Throttled, with the emulation on schedule (20 ms of work per frame), only the full queue
    // makes the machine wait: each block until the device has played a block's worth.
    sound.Output.SpeedThrottling = true;
    uint32_t held = sound.RunFrames(25, kFrame) - 25 * kFrame;
    EXPECT_GE(held, 350u) << "25 blocks of 20 ms wait for room in a full queue";

    // The same run without a device waits for nothing.
    TPacedSound silent(true, true, true, FakeNow, RealSleep);
    held = silent.RunFrames(25, kFrame) - 25 * kFrame;
    EXPECT_LE(held, 100u);

    // The script's SetSID closes and reopens the attached device.
    sound.Output.SetSID(false);
    EXPECT_FALSE(sound.Output.AudioOpen());
    EXPECT_FALSE(sound.Sid.SoundGeneration);
    sound.Output.SetSID(true);
    EXPECT_TRUE(sound.Output.AudioOpen());
    EXPECT_TRUE(sound.Sid.SoundGeneration);
    device.Close(false); // nothing to play out
}
