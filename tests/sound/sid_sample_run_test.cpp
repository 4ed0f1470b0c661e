// The catch-up computes long stretches in bulk (silent runs, runs of samples voice by voice). A
// chip caught up every few cycles goes sample by sample through Clock instead; both must produce
// the same samples and register reads.
#include <gtest/gtest.h>

#include <vector>

#include "sid_test_util.h"

namespace {

struct TWrite {
    int32_t frame, reg;
    uint8_t value;
};

struct TRendering {
    std::vector<int16_t> samples;
    std::vector<uint8_t> reads; // $D41B and $D41C
};

// Delivers cycles to the chip and follows its sample period alongside; `fine` catches up at every
// sample boundary, so every sample is one Clock call, as when the program touches the chip all the
// time.
struct TFeeder {
    TSID& sid;
    bool fine;
    int32_t fraction = 0, intoSample = 0;

    void Feed(int32_t cycles) {
        while (cycles > 0) {
            int32_t a = fraction + TSID::kCyclesPerSample + 32768;
            int32_t n = (a >> 16) - intoSample;
            if (cycles < n) { // the next register access or frame end clocks this part
                sid.AddCycles(cycles);
                intoSample += cycles;
                return;
            }
            sid.AddCycles(n);
            if (fine) sid.CatchUp();
            cycles -= n;
            intoSample = 0;
            fraction = (a & 0xFFFF) - 32768;
        }
    }
    // Up to the end of the `samples`-th sample from here.
    void FeedSamples(int32_t samples) {
        int32_t a = fraction, cycles = -intoSample;
        for (int32_t s = 0; s < samples; s++) {
            a += TSID::kCyclesPerSample + 32768;
            cycles += a >> 16;
            a = (a & 0xFFFF) - 32768;
        }
        Feed(cycles);
    }
};

TRendering Render(const std::vector<TWrite>& writes, int32_t frames, bool fine, int32_t model = 6581) {
    TSID sid;
    sid.Model = model;
    TFeeder feeder{sid, fine};
    TRendering out;
    TSampleRecorder recorder;
    recorder.Start(sid);
    for (int32_t f = 0; f < frames; f++) {
        // The program reads $D41B now and then, some reads just at a sample's end, and writes.
        feeder.FeedSamples(40);
        out.reads.push_back(sid.ReadRegister(0x1B));
        feeder.Feed(100 * 63);
        out.reads.push_back(sid.ReadRegister(0x1B));
        for (const TWrite& w : writes)
            if (w.frame == f) sid.WriteRegister(uint32_t(w.reg), w.value);
        feeder.FeedSamples(500);
        out.reads.push_back(sid.ReadRegister(0x1B));
        feeder.Feed(1000);
        sid.FinishFrame();
        out.reads.push_back(sid.ReadRegister(0x1B));
        out.reads.push_back(sid.ReadRegister(0x1C));
    }
    out.samples = recorder.Stop(sid);
    return out;
}

// Each voice setup runs a while, then the gates close and the chip falls silent.
const std::vector<TWrite> kSetups[] = {
    // Free voices (saw, pulse, triangle) through the filter, reaching sustain, then released.
    {{0, 0x01, 0x1D},
     {0, 0x05, 0x09},
     {0, 0x06, 0xA8},
     {0, 0x04, 0x21},
     {0, 0x08, 0x2B},
     {0, 0x0A, 0x06},
     {0, 0x0C, 0x00},
     {0, 0x0D, 0xF4},
     {0, 0x0B, 0x41},
     {0, 0x0F, 0x0B},
     {0, 0x14, 0x6A},
     {0, 0x12, 0x11},
     {0, 0x16, 0x40},
     {0, 0x17, 0xF3},
     {0, 0x18, 0x3F},
     {20, 0x16, 0x90},
     {30, 0x04, 0x20},
     {30, 0x0B, 0x40},
     {30, 0x12, 0x10}},
    // Ring modulation on voice 3, noise on voice 2, unfiltered; voice 3 switched off later.
    {{0, 0x0F, 0x30},
     {0, 0x13, 0x00},
     {0, 0x14, 0xF0},
     {0, 0x12, 0x15},
     {0, 0x08, 0xF0},
     {0, 0x0D, 0xC8},
     {0, 0x0B, 0x81},
     {0, 0x01, 0x05},
     {0, 0x06, 0xF0},
     {0, 0x04, 0x11},
     {25, 0x18, 0x8F},
     {35, 0x12, 0x14},
     {35, 0x0B, 0x80},
     {35, 0x04, 0x10}},
    // Hard sync of voice 2 by voice 1, the test bit held on voice 3, noise with pulse; after the
    // chip fell silent the locked noise register sounds again.
    {{0, 0x01, 0x07},
     {0, 0x08, 0x19},
     {0, 0x0D, 0xF0},
     {0, 0x0B, 0x23},
     {0, 0x06, 0xF0},
     {0, 0x04, 0x41},
     {0, 0x14, 0xF0},
     {0, 0x0F, 0x40},
     {0, 0x12, 0x19},
     {15, 0x12, 0xC1},
     {30, 0x0B, 0x22},
     {30, 0x04, 0x40},
     {30, 0x12, 0xC0},
     {45, 0x12, 0x81}},
    // A sawtooth switched to no waveform: the held level fades. Beside it, noise with the test
    // bit held (the register refills), released, held again while the chip is silent, and
    // finally heard.
    {{0, 0x01, 0x30},
     {0, 0x06, 0xF0},
     {0, 0x04, 0x21},
     {0, 0x08, 0x30},
     {0, 0x0D, 0xF0},
     {0, 0x0B, 0x89},
     {10, 0x04, 0x01},
     {25, 0x0B, 0x81},
     {30, 0x0B, 0x88},
     {40, 0x04, 0x00},
     {55, 0x0B, 0x81}},
    // Chained hard sync without test bits or noise: voice 1 synchronises voice 2 (sawtooth), which
    // synchronises voice 3 (ring-modulated triangle); the sync bits go off and on again.
    {{0, 0x01, 0x09},
     {0, 0x06, 0xF0},
     {0, 0x04, 0x41},
     {0, 0x03, 0x08},
     {0, 0x08, 0x23},
     {0, 0x0D, 0xF0},
     {0, 0x0B, 0x23},
     {0, 0x0F, 0x51},
     {0, 0x14, 0xF0},
     {0, 0x12, 0x17},
     {0, 0x17, 0xF2},
     {0, 0x16, 0x60},
     {0, 0x18, 0x1F},
     {10, 0x08, 0x41},
     {20, 0x0B, 0x21},
     {30, 0x0B, 0x23},
     {40, 0x12, 0x16},
     {50, 0x04, 0x40}},
};

} // namespace

TEST(SidSampleRun, BulkCatchUpGivesTheSamplesOfSampleBySampleClocking) {
    const auto& setups = kSetups;
    for (size_t i = 0; i < std::size(setups); i++) {
        TRendering bulk = Render(setups[i], 60, false);
        TRendering fine = Render(setups[i], 60, true);
        ASSERT_EQ(bulk.samples.size(), fine.samples.size()) << i;
        EXPECT_GT(bulk.samples.size(), 60u * 540);
        for (size_t s = 0; s < bulk.samples.size(); s++)
            ASSERT_EQ(bulk.samples[s], fine.samples[s]) << "setup " << i << ", sample " << s;
        EXPECT_EQ(bulk.reads, fine.reads) << i;
    }
}

// The samples themselves, pinned: a change of the arithmetic anywhere (a rounding, the order of two
// steps) changes them, even where it would change the bulk and the sample-by-sample paths alike. A
// change meant to alter the sound takes the new hashes the failures print.
TEST(SidSampleRun, SamplesStayThoseOfTheReferenceArithmetic) {
    struct TCase {
        size_t setup;
        int32_t model;
        uint8_t mode; // $D418 written at frame 5 (0: left alone)
        uint64_t hash;
    };
    const TCase cases[] = {
        {0, 6581, 0, 0x3f9700abfa262126},    {1, 6581, 0, 0x74ed25d052ba0da9},
        {2, 6581, 0, 0x2ade174dfc6abbbd},    {3, 6581, 0, 0x8b76520179c552c1},
        {0, 8580, 0, 0xe80d3d72e13b0cf1},    {2, 8580, 0, 0x1f4a12e34827f15e},
        {0, 6581, 0x6F, 0x199fa99c789699ae}, {0, 8580, 0x5F, 0x9cb69a6c272dfaed},
        {4, 6581, 0, 0xe05af74ddd2571ad},    {4, 8580, 0, 0xbaee794b267663dd},
    };
    for (const TCase& c : cases) {
        std::vector<TWrite> writes = kSetups[c.setup];
        if (c.mode != 0) writes.push_back({5, 0x18, c.mode});
        const TRendering r = Render(writes, 60, false, c.model);
        uint64_t hash = 0xCBF29CE484222325ull; // FNV-1a over the samples' bytes and the reads
        auto add = [&](uint8_t b) { hash = (hash ^ b) * 0x100000001B3ull; };
        for (int16_t v : r.samples) {
            add(uint8_t(v));
            add(uint8_t(uint16_t(v) >> 8));
        }
        for (uint8_t v : r.reads)
            add(v);
        EXPECT_EQ(hash, c.hash) << "setup " << c.setup << ", model " << c.model << ", mode " << int(c.mode)
                                << ": 0x" << std::hex << hash;
    }
}
