// The disassembler: listing lines for every addressing mode and the undocumented opcodes, and the
// assembler reading its text back into the same bytes for every documented opcode.
#include <gtest/gtest.h>
#include <string>

#include "assembler/assemble_helper.h"
#include "cpu/disassembler.h"
#include "cpu/opcode_table.h"

namespace {

TEST(Disassembler, ListsEveryModeInStandardSyntax) {
    const struct {
        uint16_t Address;
        TInstructionBytes Bytes;
        const char* Line;
    } cases[] = {
        {0xC000, {0xEA, 0x11, 0x22}, "C000  EA        NOP"},
        {0xC000, {0x0A, 0, 0}, "C000  0A        ASL A"},
        {0xC000, {0xA9, 0x01, 0}, "C000  A9 01     LDA #$01"},
        {0x0801, {0xA5, 0xFB, 0}, "0801  A5 FB     LDA $FB"},
        {0x0801, {0xB5, 0x02, 0}, "0801  B5 02     LDA $02,X"},
        {0x0801, {0xB6, 0x80, 0}, "0801  B6 80     LDX $80,Y"},
        {0x0801, {0xA1, 0x40, 0}, "0801  A1 40     LDA ($40,X)"},
        {0x0801, {0xB1, 0x40, 0}, "0801  B1 40     LDA ($40),Y"},
        {0xFFFF, {0xAD, 0x34, 0x12}, "FFFF  AD 34 12  LDA $1234"},
        {0x1000, {0x9D, 0x00, 0x04}, "1000  9D 00 04  STA $0400,X"},
        {0x1000, {0xBE, 0xFF, 0xFF}, "1000  BE FF FF  LDX $FFFF,Y"},
        {0x1000, {0x6C, 0xFF, 0x30}, "1000  6C FF 30  JMP ($30FF)"},
        {0x1000, {0x20, 0xD2, 0xFF}, "1000  20 D2 FF  JSR $FFD2"},
        // branches show their target, backwards and across the ends of the address space
        {0x1000, {0xD0, 0xFE, 0}, "1000  D0 FE     BNE $1000"},
        {0x1000, {0x10, 0x7F, 0}, "1000  10 7F     BPL $1081"},
        {0x1000, {0x30, 0x80, 0}, "1000  30 80     BMI $0F82"},
        {0xFFF0, {0xF0, 0x20, 0}, "FFF0  F0 20     BEQ $0012"},
        {0x0002, {0x90, 0xF0, 0}, "0002  90 F0     BCC $FFF4"},
        // undocumented opcodes, the trap and the jams
        {0x1000, {0xA7, 0x10, 0}, "1000  A7 10     LAX $10"},
        {0x1000, {0xDB, 0x00, 0x20}, "1000  DB 00 20  DCP $2000,Y"},
        {0x1000, {0x93, 0x10, 0}, "1000  93 10     SHA ($10),Y"},
        {0x1000, {0x0B, 0x0F, 0}, "1000  0B 0F     ANC #$0F"},
        {0x1000, {0xEB, 0x01, 0}, "1000  EB 01     SBC #$01"},
        {0x1000, {0x1C, 0x00, 0x20}, "1000  1C 00 20  NOP $2000,X"},
        {0x1000, {0x80, 0x55, 0}, "1000  80 55     NOP #$55"},
        {0xE000, {0xF2, 0x05, 0}, "E000  F2 05     EMU #$05"},
        {0x1000, {0x02, 0x99, 0x99}, "1000  02        JAM"},
        {0x1000, {0xD2, 0x99, 0x99}, "1000  D2        JAM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Line, DisassembleLine(c.Address, c.Bytes));
}

// Every documented opcode with operands whose high byte is not 0 (an absolute operand below $100
// assembles to the zero-page form, as the assembler's rule says). Where opcodes share mnemonic and
// mode the assembler takes the lowest: NOP ($EA) comes back as $1A.
TEST(Disassembler, AssemblerReadsItsTextBackForEveryDocumentedOpcode) {
    int checked = 0;
    for (uint32_t op = 0; op < 256; op++) {
        const TOpcodeInfo& info = OpcodeTable[op];
        if (info.Undocumented) continue;
        const TInstructionBytes bytes = {uint8_t(op),
                                         uint8_t(info.Mode == TAddressMode::Relative ? 0xF0 : 0x9C), 0x35};
        const std::string text = DisassembleInstruction(0x1000, bytes);
        const TAsmResult r = AssembleCode(text);
        ASSERT_TRUE(r.Ok) << text << "\n" << r.Errors;
        std::vector<uint8_t> want(bytes.begin(), bytes.begin() + info.Length);
        want[0] = uint8_t(FindOpcode(info.Operation, info.Mode));
        EXPECT_EQ(r.Body(), want) << text;
        checked++;
    }
    EXPECT_EQ(151, checked);
}

} // namespace
