// Cycle counts, interpreted and translated, against the 6510's own figures written out below: the
// count of every opcode, the cycle of an indexed read whose index carries into the next page, and
// the cycles of a taken branch.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>

#include "common/test_machine.h"
#include "cpu/recompiler.h"

namespace {

// The 6510's cycles per opcode, no page crossed and no branch taken. The jams ($02, $12 ...) and
// the emulator's trap instruction $F2 cost nothing.
// clang-format off
constexpr uint8_t kCycles[256] = {
//  x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    7, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6, // 0x
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 1x
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6, // 2x
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 3x
    6, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6, // 4x
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 5x
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6, // 6x
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 7x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, // 8x
    2, 6, 0, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5, // 9x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, // Ax
    2, 5, 0, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4, // Bx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // Cx
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // Dx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // Ex
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // Fx
};
// clang-format on

// Reads through abs,X, abs,Y or (zp),Y that pay one cycle more when the index carries into the
// next page: ORA AND EOR ADC LDA CMP SBC in all three modes, LDX abs,Y, LDY abs,X, LAX, LAS and
// the NOP abs,X forms. Stores and read-modify-write instructions pay their full count always.
bool PaysForCrossing(uint8_t op) {
    static constexpr uint8_t kCrossing[] = {
        0x11, 0x19, 0x1D, 0x31, 0x39, 0x3D, 0x51, 0x59, 0x5D, 0x71, 0x79, 0x7D, 0xB1, 0xB9, 0xBD, 0xD1,
        0xD9, 0xDD, 0xF1, 0xF9, 0xFD, 0xBE, 0xBC, 0xB3, 0xBF, 0xBB, 0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC,
    };
    return std::find(std::begin(kCrossing), std::end(kCrossing), op) != std::end(kCrossing);
}

// Runs the code at `at` from a state where every other RAM byte is a jam (which costs nothing):
// whatever the instruction does, the next instruction, a branch or jump target, a return address
// from the stack and the BRK vector's target ($3000) halt the processor. The zero-page pointer at
// $12 points to $20F8. Returns the cycles used, interpreted ("ALL") or translated.
int64_t Cost(TTestMachine& t, uint16_t at, std::initializer_list<uint8_t> code, uint8_t index, uint8_t p,
             bool interpreted) {
    TCPU& c = *t.Cpu;
    TRecompiler& r = *c.Recompiler;
    r.ClearInterpretList();
    if (interpreted) r.AddInterpretWords("ALL");
    std::memset(c.Ram + 2, 0x02, sizeof c.Ram - 2);
    c.Ram[0x12] = 0xF8;
    c.Ram[0x13] = 0x20;
    std::copy(code.begin(), code.end(), c.Ram + at);
    c.InvalidateAll();
    c.A = 0, c.X = index, c.Y = index, c.S = 0xFF, c.P = p, c.PC = at;
    c.Halted = 0;
    c.CycleCounter = 0;
    for (int i = 0; i < 10 && !c.Halted; i++)
        c.Execute(1000);
    EXPECT_NE(c.Halted, 0);
    return c.CycleCounter;
}

} // namespace

TEST(Cycles, EveryOpcodeCostsWhatThe6510Takes) {
    TTestMachine t;
    ASSERT_NE(t.Cpu->Recompiler, nullptr);
    // With P = $20 BPL, BVC, BCC and BNE are taken; their targets ($1014) lie in the same page.
    auto taken = [](int op) { return op == 0x10 || op == 0x50 || op == 0x90 || op == 0xD0; };
    for (bool interpreted : {true, false})
        for (int op = 0; op < 256; op++)
            // Operand $2212, $12 or ($12) = $20F8, two jams as code: index 0 stays in the page,
            // index $FF carries over.
            for (uint8_t index : {0x00, 0xFF}) {
                const int64_t want = kCycles[op] + (taken(op) ? 1 : 0) +
                                     (index == 0xFF && PaysForCrossing(uint8_t(op)) ? 1 : 0);
                EXPECT_EQ(Cost(t, kTestCode, {uint8_t(op), 0x12, 0x22}, index, 0x20, interpreted), want)
                    << "opcode $" << std::hex << op << ", index $" << int(index)
                    << (interpreted ? ", interpreted" : ", translated");
            }
}

TEST(Cycles, TakenBranchesPayOneCycleAndTwoIntoAnotherPage) {
    struct Case {
        const char* Name;
        uint16_t At;
        uint8_t Op, Offset, P;
        int64_t Cycles;
    } const cases[] = {
        {"BNE not taken", 0x1000, 0xD0, 0x10, 0x22, 2},
        {"BNE not taken at the end of a page", 0x10FE, 0xD0, 0x10, 0x22, 2},
        {"BNE taken forward in the page", 0x1000, 0xD0, 0x7F, 0x20, 3},
        {"BCS taken backward in the page", 0x1010, 0xB0, 0xF0, 0x21, 3},
        {"BMI taken forward into the next page", 0x10F0, 0x30, 0x20, 0xA0, 4},
        {"BVC taken backward into the page below", 0x1000, 0x50, 0xFC, 0x20, 4},
        // The next instruction's page counts, not the branch's: from $10FE the next is $1100.
        {"BEQ taken from the page's last two bytes to the next page", 0x10FE, 0xF0, 0x00, 0x22, 3},
        {"BEQ taken from the page's last two bytes back into it", 0x10FE, 0xF0, 0xF0, 0x22, 4},
    };
    TTestMachine t;
    for (const Case& k : cases)
        for (bool interpreted : {true, false})
            EXPECT_EQ(Cost(t, k.At, {k.Op, k.Offset}, 0, k.P, interpreted), k.Cycles)
                << k.Name << (interpreted ? ", interpreted" : ", translated");
}

TEST(Cycles, LoopOverPageBoundariesCostsTheSameInterpretedAndTranslated) {
    // 16 passes; the reads cross a page from the ninth pass on (X, Y = 8 down to 1, and 16 ... 8
    // counts nine), the branch back crosses a page each time it is taken.
    const std::initializer_list<uint8_t> loop = {
        0xA2, 0x10,       // $10F4 LDX #16                 2
        0xA0, 0x10,       // $10F6 LDY #16                 2
        0xBD, 0xF8, 0x20, // $10F8 loop: LDA $20F8,X       4, +1 for X >= 8
        0x11, 0x12,       // $10FB ORA ($12),Y ($20F8)     5, +1 for Y >= 8
        0x9D, 0x00, 0x30, // $10FD STA $3000,X             5
        0xFE, 0x00, 0x30, // $1100 INC $3000,X             7
        0x88,             // $1103 DEY                     2
        0xCA,             // $1104 DEX                     2
        0xD0, 0xF1,       // $1105 BNE loop                4 taken into the page below, 2 at the end
        0x02,             // $1107 JAM
    };
    const int64_t want = 2 + 2 + 16 * (4 + 5 + 5 + 7 + 2 + 2) + 9 + 9 + 15 * 4 + 2;
    TTestMachine t;
    for (bool interpreted : {true, false})
        EXPECT_EQ(Cost(t, 0x10F4, loop, 0, 0x20, interpreted), want)
            << (interpreted ? "interpreted" : "translated");
}
