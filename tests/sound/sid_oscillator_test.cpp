#include <gtest/gtest.h>

#include "sid_test_util.h"
#include "sound/sid_oscillator.h"

// Reference: voice 1 drives hard sync of voice 2, stepped cycle by cycle from the power-on state.
static uint32_t SyncedAccumulator(uint32_t f1, uint32_t f2, int32_t cycles) {
    uint32_t a1 = sid::kAccumulatorAtPowerOn, a2 = sid::kAccumulatorAtPowerOn;
    for (int32_t i = 0; i < cycles; i++) {
        uint32_t old = a1;
        a1 = (a1 + f1) & 0xFFFFFF;
        a2 = (a2 + f2) & 0xFFFFFF;
        if (!(old & 0x800000) && (a1 & 0x800000)) a2 = 0;
    }
    return a2;
}

TEST(SidOscillator, HardSyncResetsAtTheSourceEdgeInsideALongBurst) {
    struct Case {
        uint16_t f1, f2;
        int32_t cycles;
    } cases[] = {{0x1000, 0x3456, 100000},
                 {0x0123, 0xFFFF, 300000},
                 {0xFFFF, 0x0101, 99999},
                 {0x8000, 0x7FFF, 65537},
                 {0x0001, 0x4000, 9000000}};
    for (const Case& c : cases) {
        TSID sid;
        WriteAll(sid, {{0x00, uint8_t(c.f1)},
                       {0x01, uint8_t(c.f1 >> 8)},
                       {0x07, uint8_t(c.f2)},
                       {0x08, uint8_t(c.f2 >> 8)},
                       {0x0B, 0x22}}); // voice 2: sawtooth, sync
        sid.Clock(c.cycles);
        EXPECT_EQ(sid.Voice[1].Accumulator, SyncedAccumulator(c.f1, c.f2, c.cycles))
            << std::hex << c.f1 << " " << c.f2 << std::dec << " " << c.cycles;
    }
}

TEST(SidOscillator, TestBitHaltsAndRefillsTheNoiseRegister) {
    TSID sid;
    WriteAll(sid, {{0x00, 0x00}, {0x01, 0x40}, {0x04, 0x80}});
    sid.Clock(5000);
    ASSERT_NE(sid.Voice[0].Accumulator, 0u);
    sid.Voice[0].Noise = 0; // worst case: a locked-up register
    sid.WriteRegister(0x04, 0x88);
    EXPECT_EQ(sid.Voice[0].Accumulator, 0u);
    EXPECT_EQ(sid.Voice[0].Noise, 1u); // bit 0 = NOT bit 19
    for (int i = 0; i < 1000; i++)
        sid.Clock(1000);
    EXPECT_NE(sid.Voice[0].Noise & 0x7FFFFC, 0x7FFFFCu); // about half filled
    EXPECT_NE(sid.Voice[0].Noise & 0x7FFFFC, 0u);
    for (int i = 0; i < 1000; i++)
        sid.Clock(1000);
    EXPECT_EQ(sid.Voice[0].Noise & 0x7FFFFC, 0x7FFFFCu);
    EXPECT_EQ(sid.Voice[0].Accumulator, 0u);
    sid.WriteRegister(0x04, 0x80);                              // releasing test shifts once
    EXPECT_EQ(sid.Voice[0].Noise, (0x7FFFFDu << 1) & 0x7FFFFF); // new bit 0 = bit 22 XOR bit 17 = 0
}

TEST(SidOscillator, NoiseShiftsTwoCyclesAfterEachRiseOfBit19) {
    // 0xFF00 per cycle: bit 19 rises about every 16 cycles, several times per sample period. The
    // chip is clocked in calls of 1 to 23 cycles and compared with the cycle-by-cycle reference
    // after each, so the shifts of the last two cycles of a call must wait for the next.
    TSID sid;
    WriteAll(sid, {{0x00, 0x00}, {0x01, 0xFF}, {0x04, 0x80}});
    uint32_t noise = sid::kNoiseAfterReset, acc = sid::kAccumulatorAtPowerOn;
    int pending = 0;
    for (int call = 0; call < 2000; call++) {
        const int32_t cycles = 1 + call % 23;
        sid.Clock(cycles);
        for (int i = 0; i < cycles; i++) {
            uint32_t next = (acc + 0xFF00) & 0xFFFFFF;
            if (!(acc & 0x80000) && (next & 0x80000))
                pending = 2;
            else if (pending && --pending == 0)
                noise = ((noise << 1) | (((noise >> 22) ^ (noise >> 17)) & 1)) & 0x7FFFFF;
            acc = next;
        }
        ASSERT_EQ(sid.Voice[0].Noise, noise) << call;
    }
}

TEST(SidOscillator, WaveformZeroHoldsTheLastValueAndFadesItBitByBit) {
    TSID sid;
    WriteAll(sid, {{0x00, 0x00}, {0x01, 0x10}, {0x04, 0x08}, {0x04, 0x20}}); // from 0: sawtooth
    sid.Clock(3000);
    sid.Clock(1);
    int32_t held = static_cast<int32_t>(sid.Voice[0].Accumulator >> 12);
    ASSERT_GE(held, 0x800); // top bit set, so the fade is visible at once
    sid.WriteRegister(0x04, 0x00);
    sid.Clock(1);
    EXPECT_EQ(sid.Voice[0].Output, held);
    sid.Clock(83333); // the first period clears bit 12, which the 12-bit value does not have
    EXPECT_EQ(sid.Voice[0].Output, held);
    sid.Clock(83333);
    EXPECT_EQ(sid.Voice[0].Output, held & 0x7FF);
    sid.Clock(83333 * 11);
    EXPECT_EQ(sid.Voice[0].Output, 0);
}

// Power-on: the accumulators' even bits high, the noise registers all ones but bit 0 (the one
// clock as the reset line falls); a reset leaves the accumulators alone.
TEST(SidOscillator, InitialStateAfterPowerOnAndReset) {
    TSID sid;
    for (const TSIDVoice& v : sid.Voice) {
        EXPECT_EQ(v.Accumulator, 0x555555u);
        EXPECT_EQ(v.Noise, 0x7FFFFEu);
    }
    sid.WriteRegister(0x12, 0x80); // voice 3 noise: all eight output bits high
    EXPECT_EQ(sid.ReadRegister(0x1B), 0xFF);
    WriteAll(sid, {{0x0E, 0x34}, {0x0F, 0x12}});
    sid.AddCycles(5000);
    sid.ReadRegister(0x1B);
    const uint32_t accumulator = sid.Voice[2].Accumulator;
    ASSERT_NE(sid.Voice[2].Noise, 0x7FFFFEu);
    sid.Reset();
    EXPECT_EQ(sid.Voice[2].Accumulator, accumulator);
    EXPECT_EQ(sid.Voice[2].Noise, 0x7FFFFEu);
    EXPECT_EQ(sid.Voice[2].Frequency, 0u);
}

// Noise alone that shifts within a clock call is heard as its values' mean over the call,
// weighted by cycles; oscillator 3 still reads the register's bits.
TEST(SidOscillator, NoiseIsHeardAveragedOverTheCallButReadsItsBits) {
    TSID sid;
    WriteAll(sid, {{0x0E, 0x00}, {0x0F, 0x10}, {0x12, 0x88}, {0x12, 0x80}}); // from 0, 0x1000 per cycle
    TSIDVoice& v = sid.Voice[2];
    v.Accumulator = 0x77D000; // bit 19 rises after 3 cycles (at $780000), the shift 2 cycles later
    v.Noise = 0x555555;
    const int32_t before = sid::NoiseOf(v.Noise);
    sid::ClockOscillator(v, 22);
    const int32_t after = sid::NoiseOf(v.Noise);
    ASSERT_NE(before, after);
    EXPECT_EQ(v.NoiseLevel, (before * 5 + after * 17) / 22);
    EXPECT_EQ(sid::kWaveFunctions[8](v), v.NoiseLevel);
    sid::ClockOscillator(v, 22); // no rise: the value itself
    EXPECT_EQ(sid::kWaveFunctions[8](v), after);

    sid.WriteRegister(0x0F, 0xFF); // several shifts per sample
    sid.SoundGeneration = true;
    for (int i = 0; i < 100; i++) {
        sid.AddCycles(63);
        const uint8_t osc3 = sid.ReadRegister(0x1B);
        ASSERT_EQ(osc3, sid::NoiseOf(v.Noise) >> 4) << i;
    }
}
