// The cassette port on the synthetic machine: the sense line on port bit 4, the motor on bit 5,
// and the read line's edges at CIA 1's FLAG input in their cycles (taken as interrupts).
#include <gtest/gtest.h>

#include <vector>

#include "common/test_machine.h"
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

// The IRQ handler stores timer A's low byte (the timer runs freely) at each FLAG interrupt: on a
// tape of 999-cycle pulses consecutive interrupts come 999 cycles apart, give or take the three
// cycles of the main loop's JMP that the interrupt waits for.
TEST(CassettePort, EdgesReachFlagInTheirCyclesWhileTheMotorRuns) {
    TTestMachine t;
    TC64Core& m = *t.Machine;
    t.Poke(kTestCode, {
                          0x78,             // SEI
                          0xA9, 0x2F,       // LDA #$2F
                          0x85, 0x00,       // STA $00
                          0xA9, 0x37,       // LDA #$37: motor off
                          0x85, 0x01,       // STA $01
                          0xA9, 0xFF,       // LDA #$FF
                          0x8D, 0x04, 0xDC, // STA $DC04
                          0x8D, 0x05, 0xDC, // STA $DC05
                          0xA9, 0x11,       // LDA #$11: timer A continuous from $FFFF
                          0x8D, 0x0E, 0xDC, // STA $DC0E
                          0xA9, 0x7F,       // LDA #$7F
                          0x8D, 0x0D, 0xDC, // STA $DC0D
                          0xA9, 0x90,       // LDA #$90: FLAG only
                          0x8D, 0x0D, 0xDC, // STA $DC0D
                          0xAD, 0x0D, 0xDC, // LDA $DC0D
                          0x58,             // CLI
                          0x4C, 0x24, 0x10, // $1024: JMP $1024
                      });
    t.Poke(kTestIrq, {
                         0xA6, 0xFC,       // LDX $FC
                         0xAD, 0x04, 0xDC, // LDA $DC04
                         0x9D, 0x00, 0x40, // STA $4000,X
                         0xE6, 0xFC,       // INC $FC
                         0xAD, 0x0D, 0xDC, // LDA $DC0D
                         0x40,             // RTI
                     });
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
    EXPECT_LE(m.Tape.PulseIndex() - size_t(edges), 1u) << "the last edge may wait for its interrupt";
    EXPECT_NEAR(edges, 63, 1);
    for (int i = 1; i < edges; ++i) {
        const int apart = (t.Cpu->Ram[0x4000 + i - 1] - t.Cpu->Ram[0x4000 + i]) & 0xFF;
        EXPECT_NEAR(apart, 999 & 0xFF, 3) << "edge " << i;
    }

    t.Cpu->WriteByte(1, 0x37); // motor off: the tape stands where it is
    const size_t stopped = m.Tape.PulseIndex();
    lines(500);
    EXPECT_EQ(m.Tape.PulseIndex(), stopped);
    EXPECT_EQ(size_t(t.Cpu->Ram[0xFC]), stopped) << "every edge before the stop, none after";
    t.Cpu->WriteByte(1, 0x17);
    lines(500); // 31,500 cycles
    EXPECT_NEAR(double(m.Tape.PulseIndex()), double(stopped + 31), 1);
}

} // namespace
