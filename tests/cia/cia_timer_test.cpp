// CIA timers and the interrupt control register, cycle by cycle: the chip alone, whose accesses happen
// in the last cycle it ran (Step runs the cycles after it).
#include <gtest/gtest.h>
#include <vector>

#include "cia/cia.h"

namespace {

struct Cia : ::testing::Test {
    TCIA2 cia; // port B reads the lines as driven: PB6/PB7 show the timer outputs
    void SetUp() override { cia.Reset(); }
    void SetTimer(int low, uint16_t latch) {
        cia.WriteRegister(low, uint8_t(latch));
        cia.WriteRegister(low + 1, uint8_t(latch >> 8)); // stopped: the counter loads in the next cycle
    }
    uint16_t Counter(int low) { return uint16_t(cia.ReadRegister(low) | cia.ReadRegister(low + 1) << 8); }
    // Timer A's counter read in each of the next `cycles` cycles.
    std::vector<uint16_t> ReadsA(int cycles) {
        std::vector<uint16_t> reads;
        for (int i = 0; i < cycles; ++i) {
            cia.Step(1);
            reads.push_back(Counter(4));
        }
        return reads;
    }
};

TEST_F(Cia, CounterReadsAfterAControlWrite) {
    struct {
        const char* What;
        uint16_t Latch;
        int RunFirst; // cycles run with the timer started before the write, 0: stopped
        uint8_t Control;
        std::vector<uint16_t> Reads; // in the cycles after the write
    } const cases[] = {
        {"start: counts from the third cycle", 100, 0, 0x01, {100, 100, 99, 98, 97}},
        {"stop: two more counts", 1000, 20, 0x00, {981, 980, 980, 980}},
        {"force load while running: loads in the second cycle", 1000, 20, 0x11, {981, 1000, 1000, 999}},
        {"continuous: a period of latch + 1, never 0", 5, 0, 0x01, {5, 5, 4, 3, 2, 1, 5, 5, 4, 3, 2, 1, 5}},
        {"one-shot: stops on its latch", 3, 0, 0x09, {3, 3, 2, 1, 3, 3, 3, 3}},
        {"CNT resting high: no counts", 100, 0, 0x21, {100, 100, 100, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        cia.Reset();
        SetTimer(4, c.Latch);
        cia.Step(1);
        if (c.RunFirst) {
            cia.WriteRegister(14, 0x01);
            cia.Step(c.RunFirst); // 982 after 18 counts
        }
        cia.WriteRegister(14, c.Control);
        EXPECT_EQ(ReadsA(int(c.Reads.size())), c.Reads);
    }
}

TEST_F(Cia, OneShotUnderflowClearsTheStartBitInItsCycle) {
    SetTimer(4, 3);
    cia.Step(1);
    cia.WriteRegister(14, 0x19); // start, one-shot, force load: stored without the load strobe
    EXPECT_EQ(cia.ReadRegister(14), 0x09);
    cia.Step(5); // the load in cycle t+2 holds the first count back to t+4
    EXPECT_EQ(cia.ReadRegister(14), 0x09);
    cia.Step(1); // the underflow
    EXPECT_EQ(cia.ReadRegister(14), 0x08);
    EXPECT_EQ(cia.Core.InterruptData, 0x01);
    cia.Step(1000);
    EXPECT_EQ(Counter(4), 3);
}

// Timer A from 5, enabled in the mask, started in cycle t: the underflow u is cycle t + 7.
TEST_F(Cia, InterruptDataReadAroundTheUnderflow) {
    struct {
        int At;      // read in cycle u + At
        uint8_t Got; // what it returns
        bool Active; // the output in cycle u + 3
    } const cases[] = {
        {-1, 0x00, true}, // before: the interrupt comes as usual
        {0, 0x01, false}, // in the underflow's cycle: the bit without bit 7, and no interrupt ever
        {1, 0x81, false}, // as the output goes active: bit 7, and the output is released
        {2, 0x81, false}, // after: both
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.At);
        cia.Reset();
        SetTimer(4, 5);
        cia.WriteRegister(13, 0x81);
        cia.WriteRegister(14, 0x01);
        cia.Step(7 + c.At);
        EXPECT_EQ(cia.ReadRegister(13), c.Got);
        if (c.At == 2) {
            EXPECT_TRUE(cia.InterruptActive()) << "active in the cycle before: high from the next";
        }
        cia.Step(3 - c.At);
        EXPECT_EQ(cia.InterruptActive(), c.Active);
        EXPECT_EQ(cia.ReadRegister(13), c.Active ? 0x81 : 0x00);
    }
}

// The 6526 loses timer B's bit when the interrupt data were read in the cycle before its underflow;
// the interrupt still comes. The 6526A keeps it; timer A has no such case.
TEST_F(Cia, TimerBBitOfThe6526IsLostAfterAReadTheCycleBefore) {
    struct {
        TCIAModel Model;
        int Low;     // the timer's low register
        uint8_t Got; // the data read two cycles after the underflow
    } const cases[] = {
        {TCIAModel::MOS6526, 6, 0x80},
        {TCIAModel::MOS6526A, 6, 0x82},
        {TCIAModel::MOS6526, 4, 0x81},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Low);
        cia.Reset();
        cia.Core.Model = c.Model;
        SetTimer(c.Low, 5);
        cia.WriteRegister(13, c.Low == 4 ? 0x81 : 0x82);
        cia.WriteRegister(c.Low == 4 ? 14 : 15, 0x01);
        cia.Step(6); // the underflow is in the next cycle
        EXPECT_EQ(cia.ReadRegister(13), 0x00);
        cia.Step(3);
        EXPECT_TRUE(cia.InterruptActive());
        EXPECT_EQ(cia.ReadRegister(13), c.Got);
    }
}

TEST_F(Cia, OutputFollowsTheSourceByOneCycleAndStaysUntilTheRead) {
    SetTimer(4, 5);
    cia.WriteRegister(13, 0x81);
    cia.WriteRegister(14, 0x01);
    cia.Step(7);
    EXPECT_EQ(cia.Core.InterruptData, 0x01);
    EXPECT_FALSE(cia.InterruptActive());
    cia.Step(1);
    EXPECT_EQ(cia.Core.InterruptData, 0x81);
    EXPECT_TRUE(cia.InterruptActive());
    cia.WriteRegister(13, 0x01); // masking the source does not release an active output
    cia.Step(20);
    EXPECT_TRUE(cia.InterruptActive());
    EXPECT_EQ(cia.ReadRegister(13), 0x81);
    EXPECT_FALSE(cia.InterruptActive()) << "active for long: released at once";
    EXPECT_EQ(cia.Core.Edges, 1u);
}

// The 6526A drives its output in the cycle of the event (and of the enabling write), one cycle before
// the 6526.
TEST_F(Cia, The6526AActivatesTheOutputACycleEarlier) {
    cia.Core.Model = TCIAModel::MOS6526A;
    SetTimer(4, 5);
    cia.WriteRegister(13, 0x81);
    cia.WriteRegister(14, 0x01);
    cia.Step(6);
    EXPECT_FALSE(cia.InterruptActive());
    cia.Step(1);
    EXPECT_EQ(cia.Core.InterruptData, 0x81);
    EXPECT_TRUE(cia.InterruptActive());
    EXPECT_EQ(cia.ReadRegister(13), 0x81);
    cia.WriteRegister(13, 0x01);
    cia.Step(10);
    EXPECT_EQ(cia.Core.InterruptData, 0x01);
    cia.WriteRegister(13, 0x81);
    EXPECT_TRUE(cia.InterruptActive());
}

// A mask written takes effect from the next cycle: clearing it before the underflow's cycle keeps
// the output quiet, clearing it in that cycle does not.
TEST_F(Cia, MaskClearedAroundTheUnderflow) {
    for (int at : {-1, 0}) { // the clearing write in cycle u + at
        SCOPED_TRACE(at);
        cia.Reset();
        SetTimer(4, 5);
        cia.WriteRegister(13, 0x81);
        cia.WriteRegister(14, 0x01);
        cia.Step(7 + at);
        cia.WriteRegister(13, 0x01);
        cia.Step(2 - at);
        EXPECT_EQ(cia.InterruptActive(), at == 0);
        EXPECT_EQ(cia.ReadRegister(13), at == 0 ? 0x81 : 0x01);
    }
}

TEST_F(Cia, EnablingALatchedSourceActivatesTheOutputInTheNextCycle) {
    SetTimer(4, 5);
    cia.WriteRegister(14, 0x01);
    cia.Step(10);
    EXPECT_EQ(cia.Core.InterruptData, 0x01);
    cia.WriteRegister(13, 0x81);
    EXPECT_FALSE(cia.InterruptActive());
    cia.Step(1);
    EXPECT_TRUE(cia.InterruptActive());
    EXPECT_EQ(cia.ReadRegister(13), 0x81);
    EXPECT_EQ(cia.ReadRegister(13), 0x00) << "second read finds nothing";
    cia.WriteRegister(13, 0x01);
    EXPECT_EQ(cia.Core.InterruptMask, 0);
}

TEST_F(Cia, TimerBCountsUnderflowsOfTimerA) {
    // A from 2 (period 3) started in cycle t underflows in t+4, t+7, t+10, t+13; B from 1 counts each
    // in the cycles after it and underflows on the underflow of A after it read 0, a cycle late.
    for (uint8_t mode : {0x41, 0x61}) { // CNT rests high: "while CNT is high" counts them all
        SCOPED_TRACE(int(mode));
        cia.Reset();
        cia.Core.Model = TCIAModel::MOS6526A; // read every cycle: the 6526 would lose B's bit
        SetTimer(4, 2);
        SetTimer(6, 1);
        cia.WriteRegister(15, mode);
        cia.Step(1);
        cia.WriteRegister(14, 0x01);
        std::vector<uint16_t> reads;
        std::vector<int> underflows;
        for (int cycle = 1; cycle <= 14; ++cycle) {
            cia.Step(1);
            reads.push_back(Counter(6));
            if (cia.ReadRegister(13) & 0x02) underflows.push_back(cycle);
        }
        EXPECT_EQ(reads, (std::vector<uint16_t>{1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1}));
        EXPECT_EQ(underflows, (std::vector<int>{8, 14}));
    }
}

TEST_F(Cia, PortBShowsTheTimerOutputs) {
    // A toggles PB6 (high at the start), B pulses PB7 for one cycle; both from 2, underflows in t+4,
    // t+7 and t+10.
    SetTimer(4, 2);
    SetTimer(6, 2);
    cia.Step(1);
    EXPECT_EQ(cia.ReadRegister(1), 0xFF);
    cia.WriteRegister(14, 0x07);
    cia.WriteRegister(15, 0x03);
    std::vector<int> pb6, pb7;
    for (int cycle = 1; cycle <= 10; ++cycle) {
        cia.Step(1);
        const uint8_t port = cia.ReadRegister(1);
        pb6.push_back(port >> 6 & 1);
        pb7.push_back(port >> 7);
        EXPECT_EQ(port & 0x3F, 0x3F);
    }
    EXPECT_EQ(pb6, (std::vector<int>{1, 1, 1, 0, 0, 0, 1, 1, 1, 0}));
    EXPECT_EQ(pb7, (std::vector<int>{0, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
    cia.WriteRegister(3, 0xC0); // without the output bit the port shows PRB again
    cia.WriteRegister(14, 0x05);
    cia.WriteRegister(15, 0x01);
    EXPECT_EQ(cia.ReadRegister(1), 0x3F);
}

// The serial port in output mode shifts on timer A's underflows (CNT edges), 16 per byte: the serial
// bit latches four cycles after the fifteenth edge since an idle shift register took the byte, and a
// byte written meanwhile follows with the sixteenth. In input mode CNT rests and nothing comes.
// A change of direction in mid-byte resets the counter, which raises the serial bit. A switch to
// input while the port drives CNT low (between an odd and an even underflow) makes a rising edge on
// CNT that shifts the counter again, so the switch back to output interrupts once more.
TEST_F(Cia, SerialPortDirectionChangeInMidByte) {
    struct {
        int Underflows;    // of timer A before the switch to input
        bool AgainOnStart; // the switch back to output raises the serial bit again
    } const cases[] = {{1, true}, {2, false}, {5, true}, {6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Underflows);
        cia.Reset();
        SetTimer(4, 5);
        cia.WriteRegister(14, 0x41);
        cia.WriteRegister(12, 0x5A);
        for (int seen = 0; seen < c.Underflows;) {
            cia.Step(1);
            seen += cia.Core.A.UnderflowAt == cia.Core.Time;
        }
        cia.Step(4); // CNT follows the oscillator two cycles late
        cia.WriteRegister(14, 0x01);
        cia.Step(4);
        EXPECT_EQ(cia.ReadRegister(13) & 0x08, 0x08) << "the reset in mid-byte";
        cia.Step(10);
        EXPECT_EQ(cia.ReadRegister(13) & 0x08, 0) << "nothing more while in input mode";
        cia.WriteRegister(14, 0x40);
        cia.Step(4);
        EXPECT_EQ(cia.ReadRegister(13) & 0x08, c.AgainOnStart ? 0x08 : 0);
    }
}

TEST_F(Cia, SerialPortShiftsOutOnTimerAUnderflows) {
    SetTimer(4, 5); // a period of 6 cycles
    cia.WriteRegister(14, 0x41);
    cia.Step(20);
    cia.WriteRegister(12, 0x5A);
    std::vector<int64_t> underflows, serial;
    for (int cycle = 0; cycle < 260; ++cycle) {
        cia.Step(1);
        if (cia.Core.A.UnderflowAt == cia.Core.Time) underflows.push_back(cia.Core.Time);
        if (cia.Core.InterruptData & 0x08) {
            serial.push_back(cia.Core.Time);
            cia.ReadRegister(13);
            if (serial.size() == 1) cia.WriteRegister(12, 0xA5); // busy: waits for the sixteenth edge
        }
    }
    ASSERT_EQ(serial.size(), 2u);
    ASSERT_GE(underflows.size(), 32u);
    EXPECT_EQ(serial[0], underflows[14] + 4);
    EXPECT_EQ(serial[1], underflows[30] + 4);
    EXPECT_EQ(cia.ReadRegister(12), 0xA5);

    cia.Reset(); // input mode: nothing shifts in
    SetTimer(4, 5);
    cia.WriteRegister(14, 0x01);
    cia.WriteRegister(12, 0x5A);
    cia.Step(200);
    EXPECT_EQ(cia.Core.InterruptData & 0x08, 0);
}

// The chip skips the cycles in which nothing but counting happens, across underflows where nothing
// observes them: a chip run in long steps ends every step as one run cycle by cycle.
TEST(CiaSkips, LongStepsMatchCycleByCycleRuns) {
    struct {
        const char* What;
        uint16_t LatchA, LatchB;
        uint8_t Mask, ControlA, ControlB;
    } const cases[] = {
        {"A free-running, toggling PB6", 7, 0, 0x00, 0x07, 0x00},
        {"A interrupting", 100, 0, 0x81, 0x01, 0x00},
        {"B counting A", 3, 4, 0x82, 0x01, 0x41},
        {"both free with latches 1 and 2, pulses", 1, 2, 0x00, 0x03, 0x03},
        {"one-shots", 50, 9, 0x83, 0x09, 0x09},
        {"B on the clock, A stopped", 0, 300, 0x82, 0x00, 0x07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TCIA2 fine, coarse;
        for (TCIA2* cia : {&fine, &coarse}) {
            cia->Reset();
            cia->WriteRegister(4, uint8_t(c.LatchA));
            cia->WriteRegister(5, uint8_t(c.LatchA >> 8));
            cia->WriteRegister(6, uint8_t(c.LatchB));
            cia->WriteRegister(7, uint8_t(c.LatchB >> 8));
            cia->WriteRegister(13, c.Mask);
            cia->WriteRegister(15, c.ControlB);
            cia->WriteRegister(14, c.ControlA);
        }
        for (int step = 1, cycles = 0; cycles < 4000; step = step % 97 + 13) {
            for (int i = 0; i < step; ++i)
                fine.Step(1);
            coarse.Step(step);
            cycles += step;
            SCOPED_TRACE(cycles);
            for (uint32_t reg : {1, 4, 5, 6, 7, 14, 15})
                ASSERT_EQ(fine.ReadRegister(reg), coarse.ReadRegister(reg)) << "register " << reg;
            ASSERT_EQ(fine.Core.InterruptData, coarse.Core.InterruptData);
            ASSERT_EQ(fine.InterruptActive(), coarse.InterruptActive());
            if (fine.InterruptActive()) { // acknowledge both at the same cycle
                fine.ReadRegister(13);
                coarse.ReadRegister(13);
            }
        }
    }
}

TEST(CiaBase, LatchesWithoutAnOutput) {
    TCIA base;
    base.Reset();
    base.Core.InterruptMask = 0x01;
    base.RaiseInterrupt(0x01);
    EXPECT_EQ(base.Core.InterruptData, 0x81);
    EXPECT_FALSE(base.InterruptActive());
    EXPECT_EQ(base.ReadRegister(13), 0);
}

TEST(CiaStorage, DirectRegistersHoldWhatAReadReturns) {
    TCIA1 cia;
    cia.Reset();
    cia.WriteRegister(2, 0xFF);
    cia.WriteRegister(3, 0x12);
    cia.WriteRegister(9, 0x45);
    cia.WriteRegister(10, 0x33);
    cia.WriteRegister(12, 0x77);
    cia.WriteRegister(14, 0x81);
    cia.Step(17);
    for (uint32_t reg = 0; reg < 16; ++reg) {
        const uint8_t* storage = cia.DirectRegister(reg);
        // The timers, the ICR and the control registers depend on the cycle of the read, the time of
        // day on the read latch.
        const bool direct = reg == 2 || reg == 3 || reg == 12;
        ASSERT_EQ(storage != nullptr, direct) << "register " << reg;
        if (storage) {
            EXPECT_EQ(*storage, cia.ReadRegister(reg)) << "register " << reg;
        }
    }
}

// The reset sets the timer latches to all ones (a program that writes only a high byte then
// loads $xxFF), clears the other registers and leaves the counters and the mask as they are.
TEST(CiaReset, ClearsRegistersFillsTheLatchesAndKeepsMaskAndCounters) {
    TCIA1 cia;
    cia.Reset();
    cia.WriteRegister(4, 0x40);
    cia.WriteRegister(5, 0x00);
    cia.WriteRegister(13, 0x83);
    cia.Step(1);
    cia.WriteRegister(14, 0x01);
    cia.WriteRegister(15, 0x41);
    cia.Step(12); // 10 counts
    cia.Reset();
    EXPECT_EQ(cia.ReadRegister(14), 0);
    EXPECT_EQ(cia.Core.A.Latch, 0xFFFF);
    EXPECT_EQ(cia.Core.B.Latch, 0xFFFF);
    EXPECT_EQ(cia.Core.A.Counter, 0x40 - 10);
    EXPECT_EQ(cia.Core.InterruptMask, 0x03);
    EXPECT_EQ(cia.JoystickA, 0xFF);
    EXPECT_EQ(cia.LightPenLevel, 0x10);
    cia.Step(1000);
    EXPECT_EQ(cia.Core.A.Counter, 0x40 - 10) << "both timers stop at once";
    EXPECT_FALSE(cia.InterruptActive());
    cia.WriteRegister(7, 0x00); // the high byte alone, timer B stopped: loads the latch
    cia.Step(2);
    EXPECT_EQ(cia.Core.B.Counter, 0x00FF);
}

} // namespace
