// The cycle charge of every opcode, with and without an index carrying into the next page.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/test_machine.h"
#include "cpu/opcode_table.h"

namespace {
// Reads through abs,X, abs,Y or (zp),Y of these pay one cycle when the index crosses a page.
bool PaysForPageCrossing(const TOpcodeInfo& op) {
    static const std::set<std::string_view> reads = {"ORA", "AND", "EOR", "ADC", "CMP", "SBC",
                                                     "LDA", "LDX", "LDY", "LAX", "LAS"};
    const bool indexed = op.Mode == TAddressMode::AbsoluteX || op.Mode == TAddressMode::AbsoluteY ||
                         op.Mode == TAddressMode::IndirectY;
    return indexed && (reads.count(op.Name()) || (op.Name() == "NOP" && op.Mode == TAddressMode::AbsoluteX));
}

int32_t Cost(TTestMachine& t, uint8_t opcode, uint8_t index) {
    TCPU& cpu = *t.Cpu;
    cpu.Ram[kTestCode] = opcode;
    cpu.Ram[kTestCode + 1] = 0x40; // zero-page operand, or low byte of an absolute one
    cpu.Ram[kTestCode + 2] = 0x22;
    cpu.Ram[0x40] = 0x01; // (zp) pointer $2201
    cpu.Ram[0x41] = 0x22;
    cpu.A = 0, cpu.X = index, cpu.Y = index, cpu.S = 0xFF, cpu.P = 0x20, cpu.PC = kTestCode;
    cpu.Halted = 0;
    return t.Step();
}
} // namespace

TEST(Cycles, EveryOpcodeIsChargedItsTableCostPlusTheCrossingCycle) {
    TTestMachine t;
    for (int op = 0; op < 256; op++) {
        const TOpcodeInfo& info = OpcodeTable[op];
        // Index 0: $2240/$2201 + 0 stays in its page; index $FF: the low byte carries over.
        EXPECT_EQ(Cost(t, uint8_t(op), 0x00), info.Cycles) << "opcode $" << std::hex << op;
        EXPECT_EQ(Cost(t, uint8_t(op), 0xFF), info.Cycles + (PaysForPageCrossing(info) ? 1 : 0))
            << "opcode $" << std::hex << op;
    }
}

TEST(Cycles, TableValuesThatLookOdd) {
    // Zeros of undocumented opcodes are real; branches cost 2 whether taken or not.
    EXPECT_EQ(OpcodeTable[0x1C].Cycles, 0); // NOP abs,X
    EXPECT_EQ(OpcodeTable[0xEB].Cycles, 0); // SBC #
    EXPECT_EQ(OpcodeTable[0x6B].Cycles, 0); // ARR #
    EXPECT_EQ(OpcodeTable[0xF2].Cycles, 0); // EMU
    EXPECT_EQ(OpcodeTable[0x00].Cycles, 7);
    EXPECT_EQ(OpcodeTable[0x6C].Cycles, 5);
    EXPECT_EQ(OpcodeTable[0x9D].Cycles, 4); // STA abs,X costs what LDA abs,X costs
    EXPECT_EQ(OpcodeTable[0x12].Name(), "   ");
    EXPECT_EQ(OpcodeTable[0x12].Length, 1);
    EXPECT_EQ(OpcodeTable[0xF2].Length, 2);
}

TEST(Cycles, IndexedLoadAcrossAPageCostsOneMore) {
    TTestMachine t;
    t.Poke(kTestCode, {0xBD, 0xFF, 0x12}); // LDA $12FF,X
    t.Cpu->X = 1;
    EXPECT_EQ(t.Step(), 5);
}
