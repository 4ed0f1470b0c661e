// Instructions whose operand self-modifying code keeps stepping (BASIC's CHRGET, loaders) read the
// operand at run time: the results, cycles included, stay the interpreter's wherever the operand
// goes and whatever else changes under the slot.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "common/crt_builder.h"
#include "common/test_machine.h"
#include "cpu/recompiler.h"
#include "processor_snapshot.h"

namespace {

struct TCase {
    const char* Name;
    const char* Instruction; // stepped: its operand's low byte goes up by one each pass
    bool ZeroPage;           // a two-byte instruction: no high byte to carry into
    const char* Bank;        // each pass, A = $36 or $37 by the pass's parity first
    const char* Before;      // run before the stepped instruction, X = passes left
};

std::string Program(const TCase& c) {
    return std::string(".START $1000\n.CODE\n"
                       "        LDA #$2F\n"
                       "        STA $00\n"
                       "        LDX #48\n"
                       "LOOP:   TXA\n"
                       "        AND #1\n"
                       "        ORA #$36\n"
                       "        ") +
           c.Bank + "\n" +
           (c.ZeroPage ? "        INC OP+1\n" : "        INC OP+1\n        BNE SAME\n        INC OP+2\n") +
           "SAME:   " + c.Before + "\n" +
           "        TXA\n"
           "        ASL A\n"
           "        ASL A\n"
           "        TAY\n"       // Y = 4 X: indexed operands cross pages on some passes
           "        BIT $1000\n" // three bytes: a write to OP does not mark the slot before it
           "OP:     " +
           c.Instruction +
           "\n"
           "        STA $2000,X\n"
           "        PHP\n"
           "        PLA\n"
           "        STA $2100,X\n"
           "        STY $22,X\n"
           "        DEX\n"
           "        BNE LOOP\n"
           "        DB $02\n";
}

TProcessorSnapshot RunSteps(TTestMachine& t, const std::string& code, bool interpret) {
    t.Machine->Reset();
    t.Cpu->Recompiler->ClearInterpretList();
    t.Cpu->Recompiler->AddInterpretWords(interpret ? "ALL" : "");
    for (size_t i = 0; i < code.size(); i++)
        t.Cpu->Ram[kTestCode + i] = uint8_t(code[i]);
    for (int i = 0; i < 0x100; i++) {
        t.Cpu->Ram[0xA000 + i] = uint8_t(0x5A ^ i); // RAM under BASIC differs from the ROM
        t.Cpu->Ram[0x10F0 + (i & 0x3F)] = uint8_t(i * 7);
    }
    for (int i = 0x30E8; i < 0x3120; i++)
        t.Cpu->Ram[i] = 0xC8;  // INY
    t.Cpu->Ram[0x3120] = 0x60; // RTS
    for (int i = 0; i < 1000 && !t.Cpu->Halted; i++)
        t.Cpu->Execute(100); // short runs: the loop also enters the slot from outside
    return TakeSnapshot(*t.Cpu);
}

} // namespace

TEST(RecompilerRuntimeOperand, SteppedOperandsAgreeWithTheInterpreter) {
    const TCase cases[] = {
        {"across a page of RAM", "LDA $10E8", false, "LDA $01", "NOP"},
        {"RAM into I/O", "LDA $CFF0", false, "LDA $01", "NOP"},
        {"I/O into the KERNAL", "ADC $DFF0", false, "LDA $01", "NOP"},
        {"RAM into BASIC", "CMP $9FF0", false, "LDA $01", "NOP"},
        {"BASIC banked in and out under it", "EOR $9FF0", false, "STA $01", "NOP"},
        {"indexed across pages", "LDA $10C8,Y", false, "LDA $01", "NOP"},
        {"indexed into I/O", "LDX $CFC0,Y", false, "LDA $01", "LDX #0"},
        {"zero page into the port", "LDA $E8", true, "LDA $01", "NOP"},
        {"zero page indexed", "LDY $E0,X", true, "LDA $01", "NOP"},
        {"store across a page", "STA $20E8", false, "LDA $01", "NOP"},
        {"store under BASIC banked in and out", "STY $9FF0", false, "STA $01", "NOP"},
        {"indexed store", "STA $20C8,Y", false, "LDA $01", "NOP"},
        {"JSR into a run of INY, across a page", "JSR $30E8", false, "LDA $01", "NOP"},
        {"opcode rewritten", "LDA $10E8", false, "LDA $01",
         "CPX #20\n BNE K1\n LDA #$0D\n STA OP\nK1: CPX #12\n BNE K2\n LDA #$AC\n STA OP\nK2: NOP"},
        {"opcode written with its own value", "LDA $10E8", false, "LDA $01", "LDA #$AD\n STA OP"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string code = AssembleBlock(Program(c));
        ASSERT_FALSE(code.empty());
        TTestMachine t;
        const TProcessorSnapshot slow = RunSteps(t, code, true);
        const TProcessorSnapshot fast = RunSteps(t, code, false);
        EXPECT_EQ(fast.Halted, 1);
        ExpectSameState(slow, fast);
        const size_t op = code.find("\x2C\x00\x10") + 3; // BIT $1000 before the stepped instruction
        EXPECT_TRUE(t.Cpu->Recompiler->ReadsOperandAtRunTime(kTestCode + uint32_t(op)));
        EXPECT_EQ(t.Cpu->Recompiler->EmitFailures(), 0u);
    }
}
