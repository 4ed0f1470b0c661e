// The cassette port on the synthetic machine: the sense line on port bit 4, the motor on bit 5,
// and the read line's edges at CIA 1's FLAG input in their cycles (taken as interrupts).
#include <gtest/gtest.h>

#include <vector>

#include "common/test_machine.h"
#include "snapshot/snapshot.h"
#include "tape/tape_deck.h"

namespace {

TEST(CassettePort, SenseLineIsLowWhilePlayIsDownOnATape) {
    TTestMachine t;
    TC64Core& m = *t.Machine;
    auto sense = [&] { return t.Cpu->ReadByte(1) & 0x10; };
    t.Cpu->WriteByte(0, 0x2F); // bit 4 an input, as the KERNAL sets it
    EXPECT_EQ(sense(), 0x10) << "no tape";
    m.PressPlay();
    EXPECT_EQ(sense(), 0x10) << "PLAY cannot go down without a tape";
    m.InsertTape(std::vector<uint32_t>(10, 1000), "t.tap");
    EXPECT_EQ(sense(), 0x10) << "a tape goes in with PLAY up";
    m.PressPlay();
    EXPECT_EQ(sense(), 0x00);
    EXPECT_EQ(t.Cpu->Ram[1] & 0x10, 0x00) << "the RAM mirror of $01";
    t.Cpu->WriteByte(0, 0x3F); // bit 4 an output: it reads what it drives
    t.Cpu->WriteByte(1, 0x17);
    EXPECT_EQ(sense(), 0x10);
    t.Cpu->WriteByte(0, 0x2F);
    EXPECT_EQ(sense(), 0x00);
    m.StopTape();
    EXPECT_EQ(sense(), 0x10);
    m.PressPlay();
    m.EjectTape();
    EXPECT_EQ(sense(), 0x10);
}

// Timer A runs freely; at each edge its low byte is stored, by the FLAG interrupt's handler or by a
// loop polling the interrupt data, as turbo loaders do. On a tape of 999-cycle pulses the stores
// come 999 cycles apart, give or take the cycles of the loop that the interrupt or the poll waits
// for (the three of JMP *, the nine of the polling loop).
TEST(CassettePort, EdgesReachFlagInTheirCyclesWhileTheMotorRuns) {
    for (const bool polling : {false, true}) {
        SCOPED_TRACE(polling ? "polling" : "interrupt");
        TTestMachine t;
        TC64Core& m = *t.Machine;
        t.Poke(kTestCode, {
                              0x78,       // SEI
                              0xA9, 0x2F, // LDA #$2F
                              0x85, 0x00, // STA $00
                              0xA9, 0x37, // LDA #$37: motor off
                              0x85, 0x01, // STA $01
                              0xA9, 0xFF, // LDA #$FF
                              0x8D, 0x04,
                              0xDC, // STA $DC04
                              0x8D, 0x05,
                              0xDC,       // STA $DC05
                              0xA9, 0x11, // LDA #$11: timer A continuous from $FFFF
                              0x8D, 0x0E,
                              0xDC,       // STA $DC0E
                              0xA9, 0x7F, // LDA #$7F
                              0x8D, 0x0D,
                              0xDC,                                 // STA $DC0D
                              0xA9, uint8_t(polling ? 0x00 : 0x90), // LDA #$90: FLAG only
                              0x8D, 0x0D,
                              0xDC, // STA $DC0D
                              0xAD, 0x0D,
                              0xDC, // LDA $DC0D
                              0x58, // CLI
                          });
        const std::initializer_list<uint8_t> store = {
            0xA6, 0xFC,       // LDX $FC
            0xAD, 0x04, 0xDC, // LDA $DC04
            0x9D, 0x00, 0x40, // STA $4000,X
            0xE6, 0xFC,       // INC $FC
        };
        if (polling) {
            t.Poke(0x1024, {0xAD, 0x0D, 0xDC, 0x29, 0x10, 0xF0, 0xF9}); // LDA $DC0D / AND #$10 / BEQ $1024
            t.Poke(0x102B, store);
            t.Poke(0x1035, {0x4C, 0x24, 0x10}); // JMP $1024
        } else {
            t.Poke(0x1024, {0x4C, 0x24, 0x10}); // JMP $1024
            t.Poke(kTestIrq, store);
            t.Poke(kTestIrq + 10, {0xAD, 0x0D, 0xDC, 0x40}); // LDA $DC0D / RTI
        }
        const int slack = polling ? 9 : 3;
        t.Cpu->Ram[0xFC] = 0;
        m.InsertTape(std::vector<uint32_t>(300, 999), "t.tap");
        m.PressPlay();
        auto lines = [&](int n) {
            for (int i = 0; i < n; ++i)
                m.RunLine();
        };
        lines(200);
        EXPECT_EQ(m.Tape.PulseIndex(), 0u) << "the motor is off";
        EXPECT_EQ(t.Cpu->Ram[0xFC], 0);

        t.Cpu->WriteByte(1, 0x17); // motor on
        lines(1000);               // 63,000 cycles: 63 edges
        const int edges = t.Cpu->Ram[0xFC];
        EXPECT_LE(m.Tape.PulseIndex() - size_t(edges), 1u) << "the last edge may wait for its store";
        EXPECT_NEAR(edges, 63, 1);
        for (int i = 1; i < edges; ++i) {
            const int apart = (t.Cpu->Ram[0x4000 + i - 1] - t.Cpu->Ram[0x4000 + i]) & 0xFF;
            EXPECT_NEAR(apart, 999 & 0xFF, slack) << "edge " << i;
        }

        t.Cpu->WriteByte(1, 0x37); // motor off: the tape stands where it is
        const size_t stopped = m.Tape.PulseIndex();
        lines(500);
        EXPECT_EQ(m.Tape.PulseIndex(), stopped);
        EXPECT_EQ(size_t(t.Cpu->Ram[0xFC]), stopped) << "every edge before the stop, none after";
        t.Cpu->WriteByte(1, 0x17);
        lines(500); // 31,500 cycles
        EXPECT_NEAR(double(m.Tape.PulseIndex()), double(stopped + 31), 1);

        // A snapshot from earlier puts the clock back: the tape goes on at once in that time.
        const std::string earlier = SnapshotBytes(m);
        lines(1000);
        std::string problem, warning;
        ASSERT_TRUE(RestoreSnapshot(m, earlier, "earlier", problem, warning)) << problem;
        const size_t restored = m.Tape.PulseIndex();
        lines(100); // 6,300 cycles
        EXPECT_NEAR(double(m.Tape.PulseIndex()), double(restored + 6), 1);
    }
}

} // namespace
