// Interrupt entries, BRK and the trap instruction.
#include <gtest/gtest.h>

#include "common/test_machine.h"

TEST(Interrupts, BrkPushesBAndBit5AndKeepsD) {
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    t.Poke(kTestCode, {0x00, 0xEA});
    cpu.P = 0x09; // D, C
    EXPECT_EQ(t.Step(), 7);
    EXPECT_EQ(cpu.PC, kTestIrq);
    EXPECT_EQ(cpu.S, 0xFC);
    EXPECT_EQ(cpu.Ram[0x1FF], 0x10); // BRK + 2
    EXPECT_EQ(cpu.Ram[0x1FE], 0x02);
    EXPECT_EQ(cpu.Ram[0x1FD], 0x39);
    EXPECT_EQ(cpu.P, 0x0D); // I set, D kept
}

TEST(Interrupts, IrqAndNmiPushBClearAndBit5Set) {
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    cpu.PC = 0x1234;
    cpu.P = 0x1B; // B, D, Z, C; bit 5 clear
    EXPECT_EQ(cpu.TriggerIRQ(), 7);
    EXPECT_EQ(cpu.PC, kTestIrq);
    EXPECT_EQ(cpu.Ram[0x1FF], 0x12);
    EXPECT_EQ(cpu.Ram[0x1FE], 0x34);
    EXPECT_EQ(cpu.Ram[0x1FD], 0x2B);
    EXPECT_EQ(cpu.P & 0x0C, 0x0C);

    // With I set the IRQ is refused, the NMI is not.
    EXPECT_EQ(cpu.TriggerIRQ(), 0);
    EXPECT_EQ(cpu.PC, kTestIrq);
    EXPECT_EQ(cpu.S, 0xFC);
    EXPECT_EQ(cpu.TriggerNMI(), 7);
    EXPECT_EQ(cpu.PC, kTestNmi);
    EXPECT_EQ(cpu.Ram[0x1FA], 0x2F);
}

TEST(Traps, EmuTrapsFromDfffUpAndJamsBelow) {
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    t.AllRam();
    t.Poke(0xDFFE, {0xF2, 0xF2, 0x05});

    cpu.PC = 0xDFFF;
    t.Step();
    EXPECT_EQ(cpu.Halted, 0);
    EXPECT_EQ(cpu.PC, 0xEDAC); // trap 5: return

    cpu.PC = 0xDFFE;
    t.Step();
    EXPECT_EQ(cpu.Halted, -1);
    EXPECT_EQ(cpu.PC, 0xDFFF);

    cpu.Halted = 0;
    t.Poke(0xC000, {0xF2, 0x05});
    cpu.PC = 0xC000;
    t.Step();
    EXPECT_EQ(cpu.Halted, -1);
}

TEST(Traps, SerialBusTrapsWithoutADeviceReportNotPresent) {
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    t.AllRam();
    // LISTEN 9 in the serial byte buffer: trap 1 finds no device ($80); the byte and secondary traps
    // that follow address that missing device, which does not fit the bus state (3).
    struct {
        uint8_t Number;
        uint16_t Return;
        uint8_t Status;
    } const cases[] = {{1, 0xEDAC, 0x80}, {0, 0xEDAC, 0x03}, {2, 0xEDAC, 0x03},
                       {4, 0xEDFB, 0x00}, {6, 0xEDAC, 0x00}, {7, 0xEDAC, 0x00}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Number);
        t.Poke(0xE000, {0xF2, c.Number});
        cpu.Ram[0x95] = 0x29;
        cpu.Ram[0x90] = 0x01;
        cpu.PC = 0xE000;
        cpu.P = 0x21;
        t.Step();
        EXPECT_EQ(cpu.PC, c.Return);
        EXPECT_EQ(cpu.Ram[0x90], 0x01 | c.Status);
        EXPECT_EQ(cpu.P, c.Number < 3 ? 0x20 : 0x21); // C cleared by the bus traps
    }
    // Byte in: A = 0 with N and Z from it and C cleared (as the KERNAL's routine leaves it), the
    // other flags kept.
    t.Poke(0xE000, {0xF2, 0x03});
    cpu.Ram[0x90] = 0;
    cpu.A = 0x55, cpu.P = 0xE1, cpu.PC = 0xE000;
    t.Step();
    EXPECT_EQ(cpu.A, 0);
    EXPECT_EQ(cpu.P, 0x62);
    EXPECT_EQ(cpu.Ram[0x90], 0x03); // no talker: the request does not fit the bus state
    EXPECT_EQ(cpu.PC, 0xEDAC);
}

TEST(Traps, BusTrapsWithoutAHandlerFindNoDevice) {
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    t.AllRam();
    cpu.BusTraps = nullptr;
    for (uint8_t number = 0; number < 4; number++) {
        SCOPED_TRACE(number);
        t.Poke(0xE000, {0xF2, number});
        cpu.Ram[0x95] = 0x28;
        cpu.Ram[0x90] = 0x00;
        cpu.A = 0x55, cpu.P = 0x21, cpu.PC = 0xE000;
        t.Step();
        EXPECT_EQ(cpu.Ram[0x90], 0x80);
        EXPECT_EQ(cpu.PC, 0xEDAC);
        EXPECT_EQ(cpu.A, number == 3 ? 0x00 : 0x55);
        EXPECT_EQ(cpu.P & FlagC, 0);
    }
}

TEST(Traps, HighTrapNumbersGoToTheScriptOrHalt) {
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    t.AllRam();
    t.Poke(0xF841, {0xF2, 0x43});

    cpu.PC = 0xF841;
    t.Step();
    EXPECT_EQ(cpu.Halted, -1);
    EXPECT_EQ(cpu.PC, 0xF843);

    static int32_t received = -1;
    cpu.OpcodeTrap = [](void*, int32_t n) { received = n; };
    cpu.Halted = 0;
    cpu.PC = 0xF841;
    t.Step();
    EXPECT_EQ(received, 0x43);
    EXPECT_EQ(cpu.Halted, 0);
    EXPECT_EQ(cpu.PC, 0xF843);
}
