#include <gtest/gtest.h>

#include <string>

#include "cia/cia.h"
#include "common/test_machine.h"
#include "cpu/opcode_table.h"
#include "cpu/recompiler.h"
#include "machine/c64_core.h"
#include "monitor/monitor.h"
#include "video/vic.h"

namespace {
// $1000: LDX #0 / loop: INX / STX $0400 / JMP loop.
constexpr uint16_t kLoop = 0x1002, kStore = 0x1003;
void PokeCounter(TTestMachine& t) {
    t.Poke(kTestCode, {0xA2, 0x00, 0xE8, 0x8E, 0x00, 0x04, 0x4C, 0x02, 0x10});
    t.Poke(kTestIrq, {0x40}); // RTI
}
} // namespace

// The same breakpoint stops translated and interpreted code at the same instruction, with the same
// state; resuming there runs the instruction and stops at the next pass.
TEST(Monitor, ExecutionBreakpointStopsTranslatedAndInterpretedCodeAlike) {
    for (const bool translated : {true, false}) {
        SCOPED_TRACE(translated ? "translated" : "interpreted");
        TTestMachine t;
        if (translated && !t.Cpu->Recompiler) continue; // no low memory for slots (sanitizer builds)
        if (!translated) t.InterpreterOnly();
        PokeCounter(t);
        TMonitor monitor(*t.Machine);
        for (int i = 0; i < 20; i++) // runs (and translates) the loop first
            t.Machine->RunLine();
        if (translated) {
            ASSERT_GT(t.Cpu->Recompiler->Translations(), 0u);
        }
        const uint32_t n = monitor.AddCheckpoint(kStore, kStore, CheckExec);
        ASSERT_TRUE(monitor.RunUntilStopped(10));
        EXPECT_EQ(t.Cpu->PC, kStore);
        EXPECT_EQ(monitor.LastStop().Kind, TStopReport::Checkpoint);
        EXPECT_EQ(monitor.LastStop().Number, n);
        const uint8_t x = t.Cpu->X;
        EXPECT_EQ(t.Cpu->Ram[0x0400], uint8_t(x - 1));
        monitor.Resume();
        ASSERT_TRUE(monitor.RunUntilStopped(10));
        EXPECT_EQ(t.Cpu->PC, kStore);
        EXPECT_EQ(t.Cpu->X, uint8_t(x + 1));
        EXPECT_EQ(t.Cpu->Ram[0x0400], x);
        EXPECT_EQ(monitor.FindCheckpoint(n)->HitCount, 2u);
        // Deleted, the loop runs on translated again.
        monitor.DeleteCheckpoint(n);
        monitor.Resume();
        EXPECT_FALSE(monitor.RunUntilStopped(10));
        EXPECT_EQ(t.Cpu->BreakFlags, nullptr);
    }
}

TEST(Monitor, ConditionsIgnoreCountsAndTemporaryCheckpoints) {
    TTestMachine t;
    PokeCounter(t);
    TMonitor monitor(*t.Machine);
    const uint32_t n = monitor.AddCheckpoint(kStore, kStore, CheckExec);
    TCondition x5;
    x5.Left = {TOperand::Register, TRegister::X, 0};
    x5.Right = {TOperand::Constant, TRegister::A, 5};
    monitor.SetCondition(n, x5);
    ASSERT_TRUE(monitor.RunUntilStopped(10));
    EXPECT_EQ(t.Cpu->X, 5);
    EXPECT_EQ(monitor.FindCheckpoint(n)->HitCount, 1u);

    // On memory: stops once $0400 holds 9 (X is then 10).
    TCondition memory;
    memory.Left = {TOperand::Memory, TRegister::A, 0x0400};
    memory.Right = {TOperand::Constant, TRegister::A, 9};
    monitor.SetCondition(n, memory);
    monitor.Resume();
    ASSERT_TRUE(monitor.RunUntilStopped(10));
    EXPECT_EQ(t.Cpu->X, 10);

    monitor.ClearCondition(n);
    monitor.SetIgnoreCount(n, 3);
    monitor.Resume();
    ASSERT_TRUE(monitor.RunUntilStopped(10));
    EXPECT_EQ(t.Cpu->X, 14);

    monitor.DeleteCheckpoint(n);
    monitor.RunTo(kLoop);
    ASSERT_TRUE(monitor.RunUntilStopped(10));
    EXPECT_EQ(t.Cpu->PC, kLoop);
    EXPECT_TRUE(monitor.Checkpoints().empty()); // the temporary one is gone
}

// Load and store watchpoints stop right after the accessing instruction and name it, also where
// the access goes to an I/O chip.
TEST(Monitor, WatchpointsStopAfterTheAccessingInstruction) {
    struct TCase {
        uint16_t Address;
        uint8_t Operation;
        uint16_t Instruction;
    };
    // $1000: LDA #$01 / LDX $2000 / STA $D020 / JMP $1000 / ... / $1010: INC $FB / LDA ($FB),Y / JMP $1000
    const TCase cases[] = {
        {0xD020, CheckStore, 0x1005},
        {0x2000, CheckLoad, 0x1002},
        {0x00FB, CheckStore, 0x1010}, // zero page, without a handler
        {0x00FC, CheckLoad, 0x1012},  // the pointer's high byte
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Address);
        TTestMachine t;
        t.Poke(kTestCode, {0xA9, 0x01, 0xAE, 0x00, 0x20, 0x8D, 0x20, 0xD0, 0x4C, 0x10, 0x10});
        t.Poke(0x1010, {0xE6, 0xFB, 0xB1, 0xFB, 0x4C, 0x00, 0x10});
        TMonitor monitor(*t.Machine);
        for (int i = 0; i < 5; i++)
            t.Machine->RunLine();
        const uint32_t n = monitor.AddCheckpoint(c.Address, c.Address, c.Operation);
        ASSERT_TRUE(monitor.RunUntilStopped(10));
        const TStopReport& r = monitor.LastStop();
        EXPECT_EQ(r.Number, n);
        EXPECT_EQ(r.Operation, c.Operation);
        EXPECT_EQ(r.AccessAddress, c.Address);
        EXPECT_EQ(r.Instruction, c.Instruction);
        EXPECT_EQ(t.Cpu->PC, c.Instruction + OpcodeTable[t.Cpu->Ram[c.Instruction]].Length);
        // The monitor's own accesses trigger nothing; the store itself took effect.
        monitor.Read(TMemorySpace::Cpu, c.Address, true);
        if (c.Operation == CheckStore) {
            EXPECT_EQ(t.Machine->VIC->Registers[0x20] & 0x0F, 1);
        }
        monitor.DeleteCheckpoint(n);
        EXPECT_EQ(t.Cpu->Stepping, 0);
    }
}

TEST(Monitor, StepsStepsOverCallsAndStepsOut) {
    TTestMachine t;
    // $1000: JSR $1100 / NOP / JMP $1000;  $1100: INX / JSR $1200 / RTS;  $1200: INY / RTS
    t.Poke(kTestCode, {0x20, 0x00, 0x11, 0xEA, 0x4C, 0x00, 0x10});
    t.Poke(0x1100, {0xE8, 0x20, 0x00, 0x12, 0x60});
    t.Poke(0x1200, {0xC8, 0x60});
    TMonitor monitor(*t.Machine);
    monitor.Stop();

    monitor.Step(1, true);
    ASSERT_TRUE(monitor.RunUntilStopped(10));
    EXPECT_EQ(t.Cpu->PC, 0x1003);
    EXPECT_EQ(t.Cpu->X, 1);
    EXPECT_EQ(t.Cpu->Y, 1);
    EXPECT_EQ(monitor.LastStop().Kind, TStopReport::Step);

    monitor.Step(3, false); // NOP, JMP, JSR
    ASSERT_TRUE(monitor.RunUntilStopped(10));
    EXPECT_EQ(t.Cpu->PC, 0x1100);
    monitor.Step(2, false); // INX, JSR
    ASSERT_TRUE(monitor.RunUntilStopped(10));
    EXPECT_EQ(t.Cpu->PC, 0x1200);

    // Out of $1200 back into $1100, then out of $1100 back to $1003.
    monitor.StepOut();
    ASSERT_TRUE(monitor.RunUntilStopped(10));
    EXPECT_EQ(t.Cpu->PC, 0x1104);
    EXPECT_EQ(monitor.LastStop().Kind, TStopReport::Return);
    monitor.StepOut();
    ASSERT_TRUE(monitor.RunUntilStopped(10));
    EXPECT_EQ(t.Cpu->PC, 0x1003);
    EXPECT_EQ(t.Cpu->X, 2);
    EXPECT_EQ(t.Cpu->Stepping, 0);
}

TEST(Monitor, MemorySpacesAndRegisters) {
    TTestMachine t;
    TMonitor monitor(*t.Machine);
    // Under the BASIC ROM: the processor reads the ROM, RAM holds what was written there.
    monitor.Write(TMemorySpace::Ram, 0xA000, 0x42);
    EXPECT_EQ(monitor.Read(TMemorySpace::Ram, 0xA000), 0x42);
    EXPECT_EQ(monitor.Read(TMemorySpace::Cpu, 0xA000), 0xB0);
    EXPECT_EQ(monitor.Read(TMemorySpace::Rom, 0xA001), 0xB1);
    // The character ROM seen in the ROM space while I/O is banked in.
    EXPECT_EQ(monitor.Read(TMemorySpace::Rom, 0xD000), 0xC0);
    monitor.Write(TMemorySpace::Cpu, 0xD020, 0x05);
    EXPECT_EQ(monitor.Read(TMemorySpace::IO, 0xD020) & 0x0F, 0x05);
    EXPECT_EQ(monitor.Read(TMemorySpace::Cpu, 0xD020) & 0x0F, 0x05);
    // Reading CIA 1's interrupt data without side effects leaves them.
    t.Machine->CIA1->RaiseInterrupt(0x01);
    EXPECT_EQ(monitor.Read(TMemorySpace::IO, 0xDC0D) & 0x01, 0x01);
    EXPECT_EQ(monitor.Read(TMemorySpace::IO, 0xDC0D) & 0x01, 0x01);
    monitor.Read(TMemorySpace::IO, 0xDC0D, true);
    EXPECT_EQ(monitor.Read(TMemorySpace::IO, 0xDC0D), 0x00);
    // All RAM: I/O space writes still reach the chips.
    t.AllRam();
    monitor.Write(TMemorySpace::IO, 0xD021, 0x07);
    EXPECT_EQ(t.Machine->VIC->Registers[0x21] & 0x0F, 0x07);
    monitor.Write(TMemorySpace::Cpu, 0xD021, 0x99);
    EXPECT_EQ(t.Cpu->Ram[0xD021], 0x99);

    struct TCase {
        TRegister Register;
        uint16_t Value, Expected;
    };
    const TCase registers[] = {
        {TRegister::A, 0x1FF, 0xFF}, {TRegister::X, 0x12, 0x12},      {TRegister::Y, 0x34, 0x34},
        {TRegister::SP, 0xF0, 0xF0}, {TRegister::PC, 0xC000, 0xC000}, {TRegister::FLAGS, 0x81, 0xA1},
    };
    for (const TCase& c : registers) {
        monitor.SetRegister(c.Register, c.Value);
        EXPECT_EQ(monitor.GetRegister(c.Register), c.Expected);
    }
}

// A line assembled and disassembled again gives the same text, undocumented opcodes included.
TEST(Monitor, AssemblesAndDisassemblesSingleLines) {
    TTestMachine t;
    TMonitor monitor(*t.Machine);
    const char* lines[] = {"LDA #$01", "STA $D020", "JMP ($0314)", "BNE $1F00", "LAX ($12),Y",
                           "ASL A",    "INC $10,X", "SBX #$40",    "RTS"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        std::string error;
        const uint32_t length = monitor.Assemble(0x1F00, line, error);
        ASSERT_GT(length, 0u) << error;
        uint32_t shown = 0;
        const std::string text = monitor.Disassemble(0x1F00, &shown);
        EXPECT_EQ(shown, length);
        EXPECT_EQ(text.substr(text.size() - std::string(line).size()), line);
    }
    std::string error;
    EXPECT_EQ(monitor.Assemble(0x1F00, "LDQ #1", error), 0u);
    EXPECT_NE(error.find("LDQ"), std::string::npos);
    EXPECT_EQ(monitor.Assemble(0x1F00, "LDA #", error), 0u);
    EXPECT_EQ(monitor.Assemble(0x1F00, "JMP nowhere", error), 0u);
}

// Label files as the linkers and assemblers of the field write them.
TEST(Monitor, ReadsLabelFilesAndUsesTheLabels) {
    const char* files[] = {
        "al 000810 .start\nal 00D020 .border\n",               // ld65 -Ln
        "al $0810 .start\nal $d020 .border\n",                 // 64tass --vice-labels
        "al C:0810 .start\nal C:d020 .border\nbreak 0810\n\n", // ACME, VICE
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        TTestMachine t;
        TMonitor monitor(*t.Machine);
        EXPECT_EQ(monitor.Labels.AddFileText(file), 0);
        EXPECT_EQ(monitor.Labels.Find("start"), 0x0810);
        EXPECT_EQ(monitor.Labels.Find(".border"), 0xD020);
        std::string error;
        ASSERT_EQ(monitor.Assemble(0x0810, "sta border", error), 3u) << error;
        EXPECT_EQ(monitor.Disassemble(0x0810), ".start:\n0810  8D 20 D0  STA border");
    }
    TLabelTable table;
    EXPECT_EQ(table.AddFileText("al zz .bad\nal 0810\nal 10000 .big\n"), 3);
    table.Add("start", 0x0810);
    EXPECT_EQ(table.FileText(), "al C:0810 .start\n");
}
