#include <gtest/gtest.h>

#include "common/test_machine.h"
#include "cpu/recompiler.h"

TEST(Execute, RunsOnTheBudgetAndStopsOneInstructionPastIt) {
    TTestMachine t;
    // loop: INX; JMP loop  (2 + 3 cycles)
    t.Poke(kTestCode, {0xE8, 0x4C, 0x00, 0x10});
    ASSERT_EQ(t.Cpu->PC, kTestCode);
    const int32_t left = t.Cpu->Execute(10);
    // INX JMP INX JMP (10 cycles, budget 0), INX (budget -2).
    EXPECT_EQ(left, -2);
    EXPECT_EQ(t.Cpu->X, 3);
    EXPECT_EQ(t.Cpu->CycleCounter, 12);
    // A negative budget runs nothing.
    EXPECT_EQ(t.Cpu->Execute(-2), -2);
    EXPECT_EQ(t.Cpu->X, 3);
}

TEST(Execute, HaltedProcessorRunsNothing) {
    TTestMachine t;
    t.Poke(kTestCode, {0xE8, 0x02, 0xE8});
    EXPECT_EQ(t.Cpu->Execute(100), 98);
    EXPECT_EQ(t.Cpu->Halted, t.Cpu->Recompiler ? 1 : -1); // a translated jam halts with 1
    EXPECT_EQ(t.Cpu->PC, kTestCode + 2);                  // just after the jam
    EXPECT_EQ(t.Cpu->X, 1);
    EXPECT_EQ(t.Cpu->Execute(100), 100);
}
