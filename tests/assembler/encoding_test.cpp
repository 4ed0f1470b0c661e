#include "assemble_helper.h"

#include <gtest/gtest.h>

namespace {

struct TEncodingCase {
    const char* source; // assembled at $1000
    std::vector<uint8_t> bytes;
};

TEST(EncodingTest, OperandShapeAndValueChooseTheMode) {
    const TEncodingCase cases[] = {
        {"LDA #<$1234", Bytes({0xA9, 0x34})},
        {"LDA #>$1234", Bytes({0xA9, 0x12})},
        {"LDA #$1234", Bytes({0xA9, 0x34})},
        {"lda #'A'", Bytes({0xA9, 0x61})},
        {"LDA $10", Bytes({0xA5, 0x10})},
        {"LDA $1000", Bytes({0xAD, 0x00, 0x10})},
        {"LDA -1", Bytes({0xAD, 0xFF, 0xFF})},
        {"LDA $10,x", Bytes({0xB5, 0x10})},
        {"LDA $100,X", Bytes({0xBD, 0x00, 0x01})},
        {"STA $1000,Y", Bytes({0x99, 0x00, 0x10})},
        {"LDA ($10,X)", Bytes({0xA1, 0x10})},
        {"LDA ($10),Y", Bytes({0xB1, 0x10})},
        {"JMP ($1234)", Bytes({0x6C, 0x34, 0x12})},
        {"LDX $10,Y", Bytes({0xB6, 0x10})},
        {"NOP", Bytes({0x1A})},
        {"NOP #1", Bytes({0x80, 0x01})},
        {"NOP $10", Bytes({0x04, 0x10})},
        {"NOP $10,X", Bytes({0x14, 0x10})},
        {"NOP $1000", Bytes({0x0C, 0x00, 0x10})},
        {"NOP $1000,X", Bytes({0x1C, 0x00, 0x10})},
        {"ANC #1", Bytes({0x0B, 0x01})},
        {"SBC #1", Bytes({0xE9, 0x01})},
        {"EMU #7", Bytes({0xF2, 0x07})},
        {"JAM", Bytes({0x02})},
        {"ASL", Bytes({0x0A})},
        {"ASL A\nROR A", Bytes({0x0A, 0x6A})}, // the accumulator while no label is named A
        {"A = $20\nLSR A", Bytes({0x46, 0x20})},
        {"BNE @", Bytes({0xD0, 0xFE})},
        {"BNE $10C8", Bytes({0xD0, 0xC6})}, // 200 bytes ahead: the low byte of 198, no message
        {"BACK: NOP\nBCC BACK", Bytes({0x1A, 0x90, 0xFD})},
        {"DB <$1234, >$1234, <-1", Bytes({0x34, 0x12, 0xFF})},
        {"DB 1, \"Ab\", 'x', 2+3, $1FF\nDW $1234, LABEL\nLABEL:",
         Bytes({1, 'A', 'b', 'x', 5, 0xFF, 0x34, 0x12, 0x0A, 0x10})},
    };
    for (const TEncodingCase& c : cases) {
        const TAsmResult r = AssembleCode(c.source);
        EXPECT_TRUE(r.Ok) << c.source << "\n" << r.Errors;
        EXPECT_EQ(r.Body(), c.bytes) << c.source;
    }
}

TEST(EncodingTest, ForwardReferencesSettleOverThePasses) {
    // ZP is first taken for an address above $FF (absolute), later for its value ($10).
    const TAsmResult r = AssembleCode("LDA ZP\nJMP NEXT\nNEXT: RTS\nZP = $10");
    ASSERT_TRUE(r.Ok) << r.Errors;
    EXPECT_EQ(r.Body(), Bytes({0xA5, 0x10, 0x4C, 0x05, 0x10, 0x60}));
}

struct TEncodingErrorCase {
    const char* source;
    const char* message;
};

TEST(EncodingTest, ModesWithoutAnOpcodeAreReportedInEveryPass) {
    const TEncodingErrorCase cases[] = {
        {"LDA ($10,Y)", "Illegal Y mode"},        {"LDA ($10),X", "Illegal X mode"},
        {"STA $10,Y", "Unknown opcode \"STA\""},  {"JMP $10", "Unknown opcode \"JMP\""},
        {"JMP($1234)", "Unknown opcode \"JMP\""}, // the parentheses are read as a parameter list
        {"LDA", "Unknown opcode \"LDA\""},
    };
    for (const TEncodingErrorCase& c : cases) {
        const TAsmResult r = AssembleCode(std::string("NOP\n") + c.source);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.File.empty());
        EXPECT_EQ(r.Errors, TimesTen(std::string("Error(file)[//](4) ") + c.message)) << c.source;
    }
}

} // namespace
