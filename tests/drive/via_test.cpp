#include "drive/via.h"

#include <gtest/gtest.h>

namespace {

enum : uint32_t { ORB, ORA, DDRB, DDRA, T1CL, T1CH, T1LL, T1LH, T2CL, T2CH, SR, ACR, PCR, IFR, IER, ORA2 };

// Cycles from now to the first time-out of timer 1 and between the following ones.
struct Timer1Case {
    uint16_t latch;
    bool freeRun;
    int32_t second; // cycles from the first time-out to the second; 0: none comes
};

TEST(VIA, Timer1OneShotAndFreeRunPeriods) {
    for (const Timer1Case& c : {Timer1Case{5, false, 0}, Timer1Case{5, true, 7},
                                Timer1Case{0x1234, true, 0x1236}, Timer1Case{0, true, 2}}) {
        SCOPED_TRACE(testing::Message() << "latch " << c.latch << (c.freeRun ? " free-run" : " one-shot"));
        TVIA via;
        via.Write(ACR, c.freeRun ? 0x40 : 0x00);
        via.Write(IER, 0x80 | TVIA::IrqTimer1);
        via.Write(T1CL, uint8_t(c.latch));
        via.Write(T1CH, uint8_t(c.latch >> 8));
        EXPECT_EQ(via.Read(T1CH), c.latch >> 8);
        // The counter shows N, ..., 0, $FFFF: the flag rises N + 1 cycles after the load.
        via.Advance(c.latch);
        EXPECT_EQ(via.Timer1, 0);
        EXPECT_FALSE(via.Interrupt());
        via.Advance(1);
        EXPECT_EQ(via.Timer1, 0xFFFF);
        EXPECT_TRUE(via.Interrupt());
        EXPECT_EQ(via.Read(IFR), 0x80 | TVIA::IrqTimer1);
        EXPECT_EQ(uint8_t(via.Read(T1CL)), 0xFF); // reading the low counter clears the flag
        EXPECT_FALSE(via.Interrupt());
        via.Advance(1);
        EXPECT_EQ(via.Timer1, c.latch); // reloaded from the latch in both modes
        if (c.second) {
            via.Advance(c.second - 2);
            EXPECT_FALSE(via.Interrupt());
            via.Advance(1);
            EXPECT_TRUE(via.Interrupt());
        } else {
            via.Advance(200000);
            EXPECT_FALSE(via.Interrupt());
        }
    }
}

TEST(VIA, Timer1LatchWritesAndLongAdvances) {
    TVIA via;
    via.Write(ACR, 0x40);
    via.Write(T1CL, 98);
    via.Write(T1CH, 0);
    via.Write(T1LL, 48); // the latch alone: the running count is kept
    via.Write(T1LH, 0);
    EXPECT_EQ(via.Read(T1LL), 48);
    EXPECT_EQ(via.Timer1, 98);
    via.Advance(99 + 50 * 3); // the first time-out after 99 cycles, then one every 48 + 2
    EXPECT_EQ(via.Timer1, 0xFFFF);
    EXPECT_TRUE(via.Ifr & TVIA::IrqTimer1);
    EXPECT_FALSE(via.Interrupt()); // not enabled
    via.Write(T1LH, 0);            // a latch write clears the flag too
    EXPECT_EQ(via.Ifr, 0);
}

TEST(VIA, Timer1DrivesPB7) {
    TVIA via;
    via.Write(DDRB, 0x00);
    via.Write(ACR, 0x80); // one-shot, PB7 output
    via.Write(T1CL, 10);
    via.Write(T1CH, 0);
    EXPECT_EQ(via.PortBOutput() & 0x80, 0); // low from the load
    EXPECT_EQ(via.Read(ORB) & 0x80, 0);
    via.Advance(11);
    EXPECT_EQ(via.PortBOutput() & 0x80, 0x80); // high at the time-out, and stays so
    via.Advance(30);
    EXPECT_EQ(via.PortBOutput() & 0x80, 0x80);

    via.Write(ACR, 0xC0); // free-run: a square wave of period 2 (N + 2)
    via.Write(T1CL, 10);
    via.Write(T1CH, 0);
    bool levels[4];
    for (bool& level : levels) {
        via.Advance(12);
        level = via.PortBOutput() & 0x80;
    }
    // Loaded low; the first time-out comes at 11 cycles, later ones every 12.
    EXPECT_TRUE(levels[0]);
    EXPECT_FALSE(levels[1]);
    EXPECT_TRUE(levels[2]);
    EXPECT_FALSE(levels[3]);
}

TEST(VIA, Timer2IsOneShotAndCountsOn) {
    TVIA via;
    via.Write(IER, 0x80 | TVIA::IrqTimer2);
    via.Write(T2CL, 0x10);
    via.Write(T2CH, 0x00);
    via.Advance(0x10);
    EXPECT_FALSE(via.Interrupt());
    via.Advance(1);
    EXPECT_TRUE(via.Interrupt());
    via.Write(IFR, TVIA::IrqTimer2);
    via.Advance(0x10000); // one full turn later: no second interrupt without a new load
    EXPECT_FALSE(via.Interrupt());
    EXPECT_EQ(via.Timer2, 0xFFFF);
    via.Write(T2CH, 0x00); // reloads from the low latch, 0x10
    EXPECT_EQ(via.Read(T2CL), 0x10);
    via.Write(ACR, 0x20); // pulse counting: no PB6 pulses arrive
    via.Advance(100);
    EXPECT_EQ(via.Timer2, 0x10);
}

TEST(VIA, InterruptFlagsAndEnables) {
    TVIA via;
    via.Write(IER, 0x80 | TVIA::IrqCA1 | TVIA::IrqCB1);
    EXPECT_EQ(via.Read(IER), 0x80 | TVIA::IrqCA1 | TVIA::IrqCB1);
    via.Write(IER, TVIA::IrqCB1); // bit 7 clear: clears the named enables
    EXPECT_EQ(via.Read(IER), 0x80 | TVIA::IrqCA1);
    via.SetCB1(false); // negative edge (PCR 0): flag set, but not enabled
    EXPECT_EQ(via.Read(IFR), TVIA::IrqCB1);
    EXPECT_FALSE(via.Interrupt());
    via.SetCA1(false);
    EXPECT_EQ(via.Read(IFR), 0x80 | TVIA::IrqCA1 | TVIA::IrqCB1);
    via.Write(IFR, 0x7F & ~TVIA::IrqCB1); // writing ones clears those flags
    EXPECT_EQ(via.Read(IFR), TVIA::IrqCB1);
    via.Read(ORB); // a port B access clears CB1
    EXPECT_EQ(via.Read(IFR), 0);
}

// CA1's active edge follows PCR bit 0; port A latches its input on it when ACR bit 0 is set.
TEST(VIA, CA1EdgesAndInputLatching) {
    TVIA via;
    via.Write(PCR, 0x01); // positive edge
    via.Write(ACR, 0x01);
    via.PortAInput = 0x5A;
    via.SetCA1(false);
    EXPECT_EQ(via.Ifr, 0);
    via.SetCA1(true);
    EXPECT_EQ(via.Ifr, TVIA::IrqCA1);
    via.PortAInput = 0x00;
    EXPECT_EQ(via.Read(ORA2), 0x5A); // no handshake: flag kept
    EXPECT_EQ(via.Ifr, TVIA::IrqCA1);
    EXPECT_EQ(via.Read(ORA), 0x5A);
    EXPECT_EQ(via.Ifr, 0);
    via.Write(ACR, 0x00);
    EXPECT_EQ(via.Read(ORA), 0x00); // the pins themselves
}

TEST(VIA, PortsMixOutputsAndInputsByDirection) {
    TVIA via;
    via.PortAInput = 0x0F;
    via.PortBInput = 0xF0;
    via.Write(DDRA, 0xF0);
    via.Write(ORA, 0xA5);
    via.Write(DDRB, 0x0F);
    via.Write(ORB, 0x5A);
    EXPECT_EQ(via.Read(ORA), 0xAF);
    EXPECT_EQ(via.Read(ORB), 0xFA);
    EXPECT_EQ(via.PortAOutput(), 0xAF); // input pins float high
    EXPECT_EQ(via.PortBOutput(), 0xFA);
    via.Reset();
    EXPECT_EQ(via.PortBOutput(), 0xFF);
    EXPECT_EQ(via.Read(DDRA), 0);
}

// CA2/CB2 as outputs: manual low and high, handshake (low from a port access to the CA1 edge), pulse.
TEST(VIA, CA2AndCB2Outputs) {
    TVIA via;
    via.Write(PCR, 0xEC); // CA2 low (110), CB2 high (111)
    EXPECT_FALSE(via.CA2Output());
    EXPECT_TRUE(via.CB2Output());
    via.Write(PCR, 0xCE); // CA2 high, CB2 low
    EXPECT_TRUE(via.CA2Output());
    EXPECT_FALSE(via.CB2Output());

    via.Write(PCR, 0x08); // CA2 handshake, CA1 negative edge
    via.Read(ORA);
    EXPECT_FALSE(via.CA2Output());
    via.SetCA1(false);
    EXPECT_TRUE(via.CA2Output());

    via.Write(PCR, 0x0A); // CA2 pulse
    via.Write(ORA, 0);
    EXPECT_FALSE(via.CA2Output());
    via.Advance(1);
    EXPECT_TRUE(via.CA2Output());

    // Independent interrupt input mode: a port access leaves the CA2 flag.
    via.Write(PCR, 0x02);
    via.Ifr = TVIA::IrqCA2;
    via.Read(ORA);
    EXPECT_EQ(via.Ifr, TVIA::IrqCA2);
    via.Write(PCR, 0x00);
    via.Read(ORA);
    EXPECT_EQ(via.Ifr, 0);
}

TEST(VIA, ShiftRegisterAccessClearsItsFlag) {
    TVIA via;
    via.Write(SR, 0x81);
    via.Ifr = TVIA::IrqShift;
    EXPECT_EQ(via.Read(SR), 0x81);
    EXPECT_EQ(via.Ifr, 0);
}

// A timer that can raise no flag only counts: moving those on must give the state that running the
// cycles gives, but for PB7 off the pin (the drive counts its toggles itself). An armed free-running
// timer 1 stands where it stood after whole rounds, its flag taken by reading the counter as the
// DOS's interrupt does.
TEST(VIA, FreeCountersMoveOnAsTheChipRuns) {
    struct Case {
        const char* name;
        uint8_t acr;
        bool armTimer1;
        int64_t cycles;
    } cases[] = {
        {"both timers timed out", 0x00, false, 100003},
        {"free-running timer 1, PB7 off the pin", 0x40, true, 3 * (14992 + 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVIA via;
        via.Write(ACR, c.acr);
        via.Write(IER, 0x80 | TVIA::IrqTimer1 | TVIA::IrqTimer2);
        via.Write(T1CL, uint8_t(14992 & 0xFF));
        via.Write(T1CH, uint8_t(14992 >> 8));
        via.Write(T2CL, 0x10);
        via.Write(T2CH, 0x00);
        via.Advance(c.armTimer1 ? 20000 : 70000); // timer 2 (and a one-shot timer 1) timed out
        via.Read(T1CL);
        via.Read(T2CL);
        ASSERT_FALSE(via.Interrupt());
        TVIA run = via, moved = via;
        run.Advance(int32_t(c.cycles));
        run.Read(T1CL);
        moved.AdvanceFreeCounters(c.cycles);
        moved.SetPb7Level(run.Pb7Level());
        EXPECT_TRUE(run == moved) << run.Timer1 << " " << moved.Timer1 << ", " << run.Timer2 << " "
                                  << moved.Timer2;
        EXPECT_TRUE(via.WithoutFreeCounters() == run.WithoutFreeCounters());
    }
}

} // namespace
