// The machine's line sequencing: budget carry-over, interrupt delivery, pausing.
#include <gtest/gtest.h>

#include "cia/cia.h"
#include "common/test_machine.h"
#include "video/vic.h"

namespace {
// The video chip grants 63 cycles on a line without a bad line (the display is off after reset).
constexpr int32_t kLine = 63;
} // namespace

TEST(Machine, OvershootIsPaidFromTheNextLine) {
    TTestMachine t;
    t.InterpreterOnly(); // exact per-instruction timing and an interpreted jam
    TC64Core& m = *t.Machine;
    t.Poke(kTestCode, {0x4C, 0x00, 0x10}); // JMP $1000, 3 cycles
    m.RunLine();                           // budget 0: one instruction runs, 3 cycles over
    EXPECT_EQ(m.LineBudget, kLine - 3);
    m.RunLine(); // 60 cycles: 20 instructions to 0, one more to -3
    EXPECT_EQ(m.LineBudget, kLine - 3);
    EXPECT_EQ(t.Cpu->CycleCounter, 3 + 63);

    // BRK starts with 1 cycle left and ends the line 6 cycles over.
    m.LineBudget = 1;
    t.Poke(kTestCode, {0x00});
    t.Poke(kTestIrq, {0x4C, 0x00, 0x30});
    t.Cpu->PC = kTestCode;
    m.RunLine();
    EXPECT_EQ(m.LineBudget, kLine - 6);
}

// The 6510 polls before CLI changes the flag: a pending IRQ is taken after the instruction that
// follows CLI, inside the line.
TEST(Machine, IrqWaitsForIClearAndIsTakenAfterTheInstructionAfterCli) {
    TTestMachine t;
    t.InterpreterOnly(); // exact per-instruction timing and an interpreted jam
    TC64Core& m = *t.Machine;
    TCPU& cpu = *t.Cpu;
    t.Poke(kTestCode, {0x78, 0xE8, 0x4C, 0x01, 0x10}); // SEI; loop: INX; JMP loop
    t.Poke(kTestIrq, {0x4C, 0x00, 0x30});
    m.RaiseVICInterrupt();
    for (int line = 0; line < 5; line++)
        m.RunLine();
    EXPECT_EQ(m.VIC->InterruptRequest, 1);
    EXPECT_NE(cpu.PC, kTestIrq);
    EXPECT_EQ(cpu.S, 0xFF);

    cpu.Ram[0x1001] = 0x58; // the loop now runs CLI
    m.RunLine();
    EXPECT_EQ(m.VIC->InterruptRequest, 0) << "a request forced without a source ends with the entry";
    EXPECT_EQ(cpu.PC, kTestIrq);
    EXPECT_EQ(cpu.S, 0xFC);
    EXPECT_EQ(cpu.Ram[0x1FE] | cpu.Ram[0x1FF] << 8, 0x1001) << "taken after CLI; JMP, not after CLI";
    EXPECT_EQ(cpu.Ram[0x1FD] & FlagI, 0);
}

// CLI; SEI: the 6510 polled during SEI, with I still clear, so the IRQ is taken after SEI and the
// pushed flags have I set.
TEST(Machine, IrqPolledDuringSeiAfterCliIsTaken) {
    TTestMachine t;
    t.InterpreterOnly();
    TC64Core& m = *t.Machine;
    TCPU& cpu = *t.Cpu;
    t.Poke(kTestCode, {0x78, 0xEA, 0x58, 0x78, 0x4C, 0x04, 0x10}); // SEI; NOP; CLI; SEI; JMP *
    t.Poke(kTestIrq, {0x4C, 0x00, 0x30});
    m.RaiseVICInterrupt();
    for (int line = 0; line < 3; line++)
        m.RunLine();
    EXPECT_EQ(cpu.PC, kTestIrq);
    EXPECT_EQ(cpu.S, 0xFC);
    EXPECT_EQ(cpu.Ram[0x1FE] | cpu.Ram[0x1FF] << 8, 0x1004);
    EXPECT_NE(cpu.Ram[0x1FD] & FlagI, 0);
}

// The video chip's output stays active until $D019 acknowledges it: after RTI the IRQ comes again at
// once, before the instruction RTI returns to.
TEST(Machine, UnacknowledgedRasterIrqComesAgainRightAfterRti) {
    TTestMachine t;
    t.InterpreterOnly();
    TC64Core& m = *t.Machine;
    TCPU& cpu = *t.Cpu;
    t.Poke(kTestCode, {0x58, 0xE8, 0x4C, 0x01, 0x10}); // CLI; loop: INX; JMP loop
    t.Poke(kTestIrq, {0xC8, 0x40});                    // INY; RTI
    m.VIC->WriteRegister(0x1A, 0x01);
    m.VIC->WriteRegister(0x12, uint8_t(m.VIC->RasterLine + 1));
    for (int line = 0; line < 3 && cpu.Y == 0; line++)
        m.RunLine();
    ASSERT_NE(cpu.Y, 0) << "the raster IRQ came";
    const uint8_t x = cpu.X, y = cpu.Y;
    m.RunLine();
    m.RunLine();
    EXPECT_TRUE(m.VIC->InterruptRequest);
    EXPECT_GE(uint8_t(cpu.Y - y), 8) << "the handler ran again and again: 15 cycles a round";
    EXPECT_EQ(cpu.X, x) << "the loop never ran between the entries";
}

TEST(Machine, NmiIsTakenWithISetAndBeforeAPendingIrq) {
    TTestMachine t;
    TC64Core& m = *t.Machine;
    TCPU& cpu = *t.Cpu;
    t.Poke(kTestCode, {0x78, 0x4C, 0x01, 0x10}); // SEI; JMP *
    t.Poke(kTestNmi, {0x4C, 0x00, 0x31});
    m.RunLine();
    m.RaiseCIA1Interrupt();
    m.RaiseCIA2Interrupt();
    m.RunLine();
    EXPECT_EQ(cpu.PC, kTestNmi);
    EXPECT_EQ(cpu.Ram[0x1FD] & 0x30, 0x20); // B clear, bit 5 set
    // Both outputs stay active until their data are read; the NMI is taken on the edge only.
    for (int line = 0; line < 3; line++)
        m.RunLine();
    EXPECT_TRUE(m.CIA2->InterruptActive());
    EXPECT_TRUE(m.CIA1->InterruptActive());
    EXPECT_EQ(cpu.S, 0xFC);
    // RESTORE while CIA 2 holds the line active makes no edge.
    m.RaiseCIA2Interrupt();
    m.RunLine();
    EXPECT_EQ(cpu.S, 0xFC);
}

TEST(Machine, PausingFreezesTheLine) {
    TTestMachine t;
    TC64Core& m = *t.Machine;
    t.Poke(kTestCode, {0xE8, 0x4C, 0x00, 0x10});
    m.RunLine();
    m.RunLine();
    const int32_t budget = m.LineBudget;
    const uint16_t pc = t.Cpu->PC;
    m.Paused = 1;
    for (int i = 0; i < 10; i++)
        m.RunLine();
    EXPECT_EQ(m.LineBudget, budget);
    EXPECT_EQ(t.Cpu->PC, pc);
    m.Paused = 0;
    m.RunLine();
    EXPECT_NE(t.Cpu->PC == pc && m.LineBudget == budget, true);
}

TEST(Machine, AHaltedProcessorLetsTheLinesGoOnAndTakesNoInterrupt) {
    for (bool translated : {false, true}) {
        SCOPED_TRACE(translated ? "translated jam" : "interpreted jam");
        TTestMachine t;
        if (!translated) t.InterpreterOnly();
        TC64Core& m = *t.Machine;
        t.Poke(kTestCode, {0x02});
        for (int i = 0; i < 3; i++)
            m.RunLine(); // translate, jam
        EXPECT_NE(t.Cpu->Halted, 0);
        m.RaiseCIA2Interrupt();
        m.RaiseVICInterrupt();
        const uint16_t line = m.VIC->RasterLine;
        int frames = 0;
        for (int i = 0; i < 2 * 312; i++) {
            const uint16_t last = m.VIC->RasterLine;
            m.RunLine();
            frames += m.VIC->RasterLine < last;
        }
        EXPECT_EQ(frames, 2);
        EXPECT_EQ(m.VIC->RasterLine, line) << "one line per call";
        EXPECT_TRUE(m.CIA2->InterruptActive());
        EXPECT_EQ(m.VIC->InterruptRequest, 1);
        EXPECT_EQ(t.Cpu->S, 0xFF) << "nothing pushed";
        EXPECT_EQ(m.LineBudget, kLine);
    }
}

namespace {
void HostJoysticksLeftAndFire(uint8_t ports[2]) {
    ports[0] = 0xFB; // left on the first host joystick
    ports[1] = 0xEF; // fire on the second
}
} // namespace

TEST(Machine, FrameEndCombinesTheHostJoysticksWithTheKeyboardJoystick) {
    TTestMachine t;
    TC64Core& m = *t.Machine;
    m.KeyboardJoystick = 0xFE; // up
    m.EndFrame();
    EXPECT_EQ(m.CIA1->JoystickB, 0xFE) << "without a source the host joysticks rest";

    m.JoystickSource = HostJoysticksLeftAndFire;
    m.EndFrame();
    EXPECT_EQ(m.CIA1->JoystickB, 0xEE) << "second host joystick and keyboard on control port 1";
    m.PortSwap = 1;
    m.EndFrame();
    EXPECT_EQ(m.CIA1->JoystickA, 0xFA) << "first host joystick and keyboard on control port 2";
    EXPECT_EQ(m.CIA1->JoystickB, 0xEE) << "the other port keeps its last value";
}
