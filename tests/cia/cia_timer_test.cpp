// CIA timers and the interrupt control register, stepped as the machine steps them: once per line.
#include <gtest/gtest.h>
#include <vector>

#include "cia/cia.h"

namespace {

constexpr int kLine = 63;

struct Cia1 : ::testing::Test {
    TCIA1 cia;
    void SetUp() override { cia.Reset(); }
    void SetTimerA(uint16_t latch) {
        cia.WriteRegister(4, uint8_t(latch));
        cia.WriteRegister(5, uint8_t(latch >> 8));
    }
    void SetTimerB(uint16_t latch) {
        cia.WriteRegister(6, uint8_t(latch));
        cia.WriteRegister(7, uint8_t(latch >> 8));
    }
    uint16_t CounterRead(int low) { return uint16_t(cia.ReadRegister(low) | cia.ReadRegister(low + 1) << 8); }
};

TEST_F(Cia1, ContinuousTimerAKeepsItsPeriodAcrossLinesAndRequestsIrqWhenEnabled) {
    SetTimerA(0x0100);
    EXPECT_EQ(CounterRead(4), 0x0100) << "high byte written while stopped loads the counter";
    cia.WriteRegister(13, 0x81);
    cia.WriteRegister(14, 0x11); // start, force load, continuous
    std::vector<int> underflows;
    for (int line = 1; line <= 20; ++line) {
        cia.Step(kLine);
        if (cia.InterruptRequest) {
            underflows.push_back(line);
            EXPECT_EQ(cia.ReadRegister(13), 0x81);
            EXPECT_EQ(cia.InterruptRequest, 0) << "reading the interrupt data clears the request";
        }
    }
    // A period of 257 cycles: underflows in the lines holding cycles 257, 514, 771 and 1028.
    EXPECT_EQ(underflows, (std::vector<int>{5, 9, 13, 17}));
    EXPECT_EQ(CounterRead(4), 0x100 - (20 * kLine - 4 * 257));
    EXPECT_EQ(cia.CRA & 1, 1);
}

TEST_F(Cia1, ATimerShorterThanALineCarriesItsPhaseAndLatchesOnce) {
    struct {
        uint16_t Latch;
        int Lines;
        uint16_t Counter; // after `Lines` lines from a forced load
    } const cases[] = {
        {10, 1, 10 - (63 - 11 * 5)}, // period 11: 5 underflows, 8 cycles into the sixth period
        {62, 1, 62 - 0},             // period 63: the underflow falls on the line's last cycle
        {0, 3, 0},                   // period 1: an underflow every cycle
        {100, 7, 100 - (7 * 63 - 4 * 101)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Latch);
        cia.Reset();
        SetTimerA(c.Latch);
        SetTimerB(c.Latch);
        cia.WriteRegister(14, 0x11);
        cia.WriteRegister(15, 0x11);
        for (int line = 0; line < c.Lines; ++line)
            cia.Step(kLine);
        EXPECT_EQ(CounterRead(4), c.Counter);
        EXPECT_EQ(CounterRead(6), c.Counter);
        EXPECT_EQ(cia.ReadRegister(13), 0x03);
    }
}

TEST_F(Cia1, MaskedUnderflowLatchesWithoutRequest) {
    SetTimerA(10);
    cia.WriteRegister(14, 0x01);
    cia.Step(kLine);
    EXPECT_EQ(cia.InterruptRequest, 0);
    EXPECT_EQ(cia.InterruptData, 0x01);
    // Enabling an already latched source requests at once and keeps the bit latched.
    cia.WriteRegister(13, 0x81);
    EXPECT_EQ(cia.InterruptRequest, 1);
    EXPECT_EQ(cia.ReadRegister(13), 0x81);
    EXPECT_EQ(cia.ReadRegister(13), 0x00) << "second read finds nothing";
    // Bit 7 clear removes sources from the mask.
    cia.WriteRegister(13, 0x01);
    EXPECT_EQ(cia.InterruptMask, 0);
}

TEST_F(Cia1, OneShotStopsAfterFirstUnderflowAndReadsBackItsLatch) {
    SetTimerA(100);
    cia.WriteRegister(13, 0x81);
    cia.WriteRegister(14, 0x09); // start, one-shot
    cia.Step(kLine);
    EXPECT_EQ(CounterRead(4), 37);
    cia.Step(kLine);
    EXPECT_EQ(cia.InterruptRequest, 1);
    EXPECT_EQ(CounterRead(4), 100);
    EXPECT_EQ(cia.ReadRegister(14) & 1, 0);
    cia.ReadRegister(13);
    for (int i = 0; i < 10; ++i)
        cia.Step(kLine);
    EXPECT_EQ(CounterRead(4), 100);
    EXPECT_EQ(cia.InterruptData, 0);
}

TEST_F(Cia1, WritingTheHighByteWhileRunningOnlyChangesTheLatch) {
    SetTimerA(1000);
    cia.WriteRegister(14, 0x01);
    cia.Step(kLine);
    SetTimerA(50);
    EXPECT_EQ(CounterRead(4), 1000 - kLine);
    EXPECT_EQ(cia.LatchA, 50);
}

TEST_F(Cia1, TimerBCountsUnderflowsOfTimerA) {
    SetTimerA(10); // underflows on every line
    SetTimerB(2);
    cia.WriteRegister(13, 0x82);
    cia.WriteRegister(15, 0x41); // start, count A's underflows
    cia.WriteRegister(14, 0x01);
    cia.Step(kLine);
    EXPECT_EQ(CounterRead(6), 1);
    cia.Step(kLine);
    EXPECT_EQ(CounterRead(6), 0);
    EXPECT_EQ(cia.InterruptRequest, 0);
    cia.Step(kLine);
    EXPECT_EQ(cia.InterruptRequest, 1);
    EXPECT_EQ(CounterRead(6), 2) << "B reloads from its latch";
    EXPECT_EQ(cia.ReadRegister(13), 0x83) << "A's bit is latched too, but only B is enabled";
}

TEST_F(Cia1, TimerBOnTheSystemClockAndControlRegisterStorage) {
    SetTimerB(70);
    cia.WriteRegister(13, 0x82);
    cia.WriteRegister(15, 0x19); // start, force load, one-shot: stored without the load strobe
    EXPECT_EQ(cia.ReadRegister(15), 0x09);
    cia.Step(kLine);
    EXPECT_EQ(CounterRead(6), 7);
    cia.Step(kLine);
    EXPECT_EQ(cia.InterruptRequest, 1);
    EXPECT_EQ(cia.ReadRegister(15), 0x08);
    // Counting CNT pulses (bit 5) never counts here; nor does B with bit 6 alone.
    cia.WriteRegister(14, 0x21);
    EXPECT_FALSE(cia.ARunning);
    cia.WriteRegister(15, 0x61);
    EXPECT_FALSE(cia.BRunning);
    EXPECT_FALSE(cia.BCountsA);
}

TEST_F(Cia1, SerialDataWriteRaisesItsBitAtOnce) {
    cia.WriteRegister(13, 0x88);
    cia.WriteRegister(12, 0x5A);
    EXPECT_EQ(cia.InterruptRequest, 1);
    EXPECT_EQ(cia.ReadRegister(12), 0x5A);
    EXPECT_EQ(cia.ReadRegister(13), 0x88);
}

TEST(Cia2, RequestsTheNmiWhileTheBaseOnlyLatches) {
    TCIA2 cia2;
    cia2.Reset();
    cia2.WriteRegister(13, 0x81);
    cia2.WriteRegister(4, 5);
    cia2.WriteRegister(5, 0);
    cia2.WriteRegister(14, 0x01);
    cia2.Step(kLine);
    EXPECT_EQ(cia2.InterruptRequest, 1);

    TCIA base;
    base.Reset();
    base.InterruptMask = 0x01;
    base.RaiseInterrupt(0x01);
    EXPECT_EQ(base.InterruptData, 0x81);
    EXPECT_EQ(base.InterruptRequest, 0);
    EXPECT_EQ(base.ReadRegister(13), 0);
}

TEST(CiaStorage, DirectRegistersHoldWhatAReadReturns) {
    TCIA1 cia;
    cia.Reset();
    cia.WriteRegister(2, 0xFF);
    cia.WriteRegister(3, 0x12);
    cia.WriteRegister(4, 0x34);
    cia.WriteRegister(5, 0x12);
    cia.WriteRegister(6, 0xCD);
    cia.WriteRegister(7, 0xAB);
    cia.WriteRegister(9, 0x45);
    cia.WriteRegister(10, 0x33);
    cia.WriteRegister(12, 0x77);
    cia.WriteRegister(14, 0x81);
    cia.WriteRegister(15, 0x08);
    cia.Step(17);
    for (uint32_t reg = 0; reg < 16; ++reg) {
        const uint8_t* storage = cia.DirectRegister(reg);
        bool direct = reg == 2 || reg == 3 || (reg >= 4 && reg <= 7) || reg == 9 || reg == 10 || reg == 12 ||
                      reg == 14 || reg == 15;
        ASSERT_EQ(storage != nullptr, direct) << "register " << reg;
        if (storage) {
            EXPECT_EQ(*storage, cia.ReadRegister(reg)) << "register " << reg;
        }
    }
}

TEST(CiaReset, ClearsRegistersButKeepsMaskAndCounters) {
    TCIA1 cia;
    cia.Reset();
    cia.WriteRegister(4, 0x40);
    cia.WriteRegister(5, 0x00);
    cia.WriteRegister(13, 0x83);
    cia.WriteRegister(14, 0x01);
    cia.WriteRegister(15, 0x41);
    cia.Step(10);
    cia.Reset();
    EXPECT_EQ(cia.CRA, 0);
    EXPECT_EQ(cia.LatchA, 0);
    EXPECT_EQ(cia.CounterA, 0x40 - 10);
    EXPECT_EQ(cia.InterruptMask, 0x03);
    EXPECT_EQ(cia.JoystickA, 0xFF);
    EXPECT_EQ(cia.LightPenLevel, 0x10);
    cia.Step(1000);
    EXPECT_EQ(cia.CounterA, 0x40 - 10) << "both timers stop";
    EXPECT_EQ(cia.InterruptRequest, 0);
}

} // namespace
