#include <gtest/gtest.h>

#include "sid_test_util.h"

// Voice 3's envelope is readable at $D41C.
static uint32_t Envelope3(TSID& sid) {
    return sid.ReadRegister(0x1C);
}

TEST(SidEnvelope, AttackZeroReaches255After255StepsOf9CyclesThenDecaysToSustain) {
    TSID sid;
    WriteAll(sid, {{0x13, 0x00}, {0x14, 0x80}, {0x12, 0x11}}); // attack 0, decay 0, sustain 8, gate on
    sid.Clock(255 * 9 - 1);
    EXPECT_EQ(Envelope3(sid), 254u);
    sid.Clock(1);
    EXPECT_EQ(Envelope3(sid), 255u);
    EXPECT_EQ(sid.Voice[2].EnvelopeState, sid::kDecaySustain);
    sid.Clock(9);
    EXPECT_EQ(Envelope3(sid), 254u);
    sid.Clock(200000);
    EXPECT_EQ(Envelope3(sid), 8u * 17u); // held at the sustain level
    sid.Clock(100000);
    EXPECT_EQ(Envelope3(sid), 8u * 17u);
}

TEST(SidEnvelope, BurstSizeDoesNotChangeTheCurve) {
    // The same note clocked in one burst and cycle by cycle ends in the same state.
    TSID a, b;
    for (TSID* s : {&a, &b})
        WriteAll(*s, {{0x13, 0x2A}, {0x14, 0x63}, {0x12, 0x11}});
    a.Clock(60000);
    for (int i = 0; i < 60000; i++)
        b.Clock(1);
    EXPECT_EQ(a.Voice[2].EnvelopeCounter, b.Voice[2].EnvelopeCounter);
    EXPECT_EQ(a.Voice[2].RateCounter, b.Voice[2].RateCounter);
    EXPECT_EQ(a.Voice[2].ExpCounter, b.Voice[2].ExpCounter);
    for (TSID* s : {&a, &b})
        s->WriteRegister(0x12, 0x10); // release 3
    a.Clock(400000);
    for (int i = 0; i < 400000; i++)
        b.Clock(1);
    EXPECT_EQ(a.Voice[2].EnvelopeCounter, b.Voice[2].EnvelopeCounter);
    EXPECT_EQ(a.Voice[2].RateCounter, b.Voice[2].RateCounter);
    EXPECT_EQ(a.Voice[2].ExpCounter, b.Voice[2].ExpCounter);
}

TEST(SidEnvelope, ReleaseStopsAtZeroAndGateRestartsFromZero) {
    TSID sid;
    WriteAll(sid, {{0x13, 0x00}, {0x14, 0xF0}, {0x12, 0x11}}); // attack 0, sustain 15, release 0
    sid.Clock(255 * 9);
    ASSERT_EQ(Envelope3(sid), 255u);
    sid.WriteRegister(0x12, 0x10); // gate off
    sid.Clock(100000);
    EXPECT_EQ(Envelope3(sid), 0u);
    EXPECT_FALSE(sid.Voice[2].Counting);
    sid.Clock(500000); // no wrap below 0
    EXPECT_EQ(Envelope3(sid), 0u);

    sid.WriteRegister(0x12, 0x11); // gate on again: attack from 0
    int32_t phase = sid.Voice[2].RateCounter;
    sid.Clock(9 - phase);
    EXPECT_EQ(Envelope3(sid), 1u);
    sid.Clock(9 * 10);
    EXPECT_EQ(Envelope3(sid), 11u);
}

TEST(SidEnvelope, ReleaseSlowsDownExponentially) {
    TSID sid;
    WriteAll(sid, {{0x13, 0x00}, {0x14, 0xF0}, {0x12, 0x11}});
    sid.Clock(255 * 9);
    sid.WriteRegister(0x12, 0x10);
    // From 255 to 93 one step per 9 cycles; below, every 2nd step, ... so the tail takes longer.
    sid.Clock(162 * 9);
    EXPECT_EQ(Envelope3(sid), 93u);
    sid.Clock(39 * 2 * 9);
    EXPECT_EQ(Envelope3(sid), 54u);
}

// The ADSR delay bug: the rate counter only resets when it equals the period, so a period lowered
// below where the counter stands waits for the 15-bit counter to wrap first (read through ENV3,
// with sound generation off as in a headless run).
TEST(SidEnvelope, ALoweredRateWaitsForTheCounterToWrap) {
    TSID sid;
    WriteAll(sid, {{0x13, 0xF0}, {0x14, 0xF0}, {0x12, 0x01}}); // attack 15 (31,251 cycles a step)
    sid.AddCycles(20000);
    EXPECT_EQ(sid.ReadRegister(0x1C), 0);
    sid.WriteRegister(0x13, 0x00); // attack 0: 9 cycles a step, but the counter stands at 20,000
    sid.AddCycles(0x7FFF - 20000 + 9 - 1);
    EXPECT_EQ(sid.ReadRegister(0x1C), 0) << "stepped before the counter wrapped";
    sid.AddCycles(1);
    EXPECT_EQ(sid.ReadRegister(0x1C), 1);
    sid.AddCycles(9 * 10);
    EXPECT_EQ(sid.ReadRegister(0x1C), 11);
}
