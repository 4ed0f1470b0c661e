// Sample generation, WAV recording and real-time pacing.
#include <gtest/gtest.h>

#include <cstdlib>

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
    std::string path = TempPath("wav_test.wav");
    ASSERT_TRUE(sid.StartWav(path));
    EXPECT_TRUE(sid.SoundGeneration);
    WriteAll(sid, {{0x01, 0x20}, {0x06, 0xF0}, {0x04, 0x21}});
    for (int i = 0; i < 2000; i++)
        sid.AddCycles(63 * 10);
    sid.FinishFrame();
    sid.StopWav();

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

    EXPECT_FALSE(sid.StartWav("/nonexistent-folder/x.wav"));
}

namespace {

uint32_t fakeNow = 0;
uint32_t FakeNow() {
    return fakeNow;
}
void FakeSleep(uint32_t ms) {
    fakeNow += ms;
}

struct PacingCase {
    const char* name;
    bool sound, throttle, standard;
    uint32_t expectMs; // wall time of 50 frames that each take 2 ms to emulate
};

uint32_t RunFrames(TSID& sid, int frames, uint32_t workMs) {
    uint32_t start = fakeNow;
    for (int f = 0; f < frames; f++) {
        fakeNow += workMs;
        sid.AddCycles(312 * 63);
        sid.FinishFrame();
    }
    return fakeNow - start;
}

TSID* MakePaced(bool sound, bool throttle, bool standard) {
    TSID* sid = new TSID;
    sid->Now = FakeNow;
    sid->Sleep = FakeSleep;
    sid->Reset();
    sid->SoundGeneration = sound;
    sid->SpeedThrottling = throttle;
    sid->StandardTiming = standard;
    return sid;
}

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
        std::unique_ptr<TSID> sid(MakePaced(c.sound, c.throttle, c.standard));
        uint32_t ms = RunFrames(*sid, 50, 2);
        EXPECT_NEAR(ms, c.expectMs, 22) << c.name;
    }
}

TEST(SidPacing, ShortDelaysAreMadeUpLongOnesStartOver) {
    for (bool sound : {false, true}) {
        std::unique_ptr<TSID> sid(MakePaced(sound, true, true));
        RunFrames(*sid, 20, 2);
        fakeNow += 30; // a short stall: the next frames run without waiting until back on time
        uint32_t ms = RunFrames(*sid, 20, 2);
        EXPECT_NEAR(ms, 400 - 30, 22) << sound;
        fakeNow += 500; // the window was dragged: pacing starts over instead of racing
        ms = RunFrames(*sid, 20, 2);
        EXPECT_NEAR(ms, 400, 22) << sound;
    }
}

TEST(SidPacing, AudioDeviceTakesBlocksAndPaces) {
    // SDL's dummy driver consumes audio in real time without sound hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TSID sid;
    if (!sid.OpenAudio()) GTEST_SKIP() << "no SDL audio driver available";
    sid.SoundGeneration = true;
    sid.SpeedThrottling = true;
    sid.Reset();
    uint32_t start = GetTickCount();
    for (int f = 0; f < 25; f++) {
        sid.AddCycles(312 * 63);
        sid.FinishFrame();
    }
    uint32_t ms = GetTickCount() - start;
    EXPECT_GE(ms, 400u); // half a second of audio is not produced faster than real time
    sid.SetSID(false);
    EXPECT_FALSE(sid.AudioOpen());
    sid.SetSID(true);
    EXPECT_TRUE(sid.AudioOpen());
}
