// The 6510's branch quirk: a taken branch that stays in its page polls the interrupt lines in its
// second cycle, not its third, so an interrupt that comes in its last cycles waits for the next
// instruction. A CIA timer raises the interrupt at a swept delay while the processor runs a row of
// NOPs with one three-cycle instruction in it: a taken branch (BNE to the next instruction) or the
// three-cycle NOP zp. The handler keeps the return address, which tells after which instruction the
// interrupt came.
#include <gtest/gtest.h>

#include <vector>

#include "common/test_machine.h"

namespace {

struct TQuirkCase {
    const char* Name;
    uint16_t Timer; // $DC04 for IRQ, $DD04 for NMI
    uint16_t Vector;
};

// The return address the handler found, for a timer started with count `count`.
uint16_t ReturnAddress(const TQuirkCase& c, uint8_t count, bool branch, bool translated) {
    TTestMachine t;
    if (!translated) t.InterpreterOnly();
    TC64Core& m = *t.Machine;
    TCPU& cpu = *t.Cpu;
    const uint16_t cia = uint16_t(c.Timer & 0xFF00);
    // TSX; LDA $0102,X; STA $20; LDA $0103,X; STA $21; JMP *
    t.Poke(c.Vector, {0xBA, 0xBD, 0x02, 0x01, 0x85, 0x20, 0xBD, 0x03, 0x01, 0x85, 0x21, 0x4C,
                      uint8_t(c.Vector + 11), uint8_t((c.Vector + 11) >> 8)});
    cpu.WriteByte(0xD011, 0x0B); // no bad lines
    cpu.WriteByte(uint16_t(cia + 0x0D), 0x7F);
    cpu.WriteByte(uint16_t(cia + 0x0D), 0x81); // timer A's underflow raises the line
    cpu.WriteByte(uint16_t(cia + 0x04), count);
    cpu.WriteByte(uint16_t(cia + 0x05), 0);
    std::vector<uint8_t> program = {
        0x58, 0xA9, 0x19, 0x8D, uint8_t(cia + 0x0E), uint8_t(cia >> 8)}; // CLI; start
    for (int i = 0; i < 4; ++i)
        program.push_back(0xEA);
    if (branch)
        program.insert(program.end(), {0xD0, 0x00}); // BNE to the next instruction: taken, 3 cycles
    else
        program.insert(program.end(), {0x04, 0x10}); // NOP $10: 3 cycles
    for (int i = 0; i < 8; ++i)
        program.push_back(0xEA);
    program.insert(program.end(), {0x4C, 0x00, 0x21}); // JMP $2100
    t.Poke(0x2100, {0x4C, 0x00, 0x21});
    for (size_t i = 0; i < program.size(); ++i)
        cpu.Ram[0x2000 + i] = program[i];
    cpu.PC = 0x2000;
    for (int line = 0; line < 4; ++line)
        m.RunLine();
    return uint16_t(cpu.Ram[0x20] | cpu.Ram[0x21] << 8);
}

TEST(BranchQuirk, AnInterruptInATakenBranchsLastCycleWaitsOneInstruction) {
    const TQuirkCase cases[] = {{"IRQ", 0xDC04, kTestIrq}, {"NMI", 0xDD04, kTestNmi}};
    for (bool translated : {false, true})
        for (const TQuirkCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (translated ? ", translated" : ", interpreted"));
            int later = 0;
            for (uint8_t count = 0; count < 14; ++count) {
                const uint16_t plain = ReturnAddress(c, count, false, translated);
                const uint16_t branch = ReturnAddress(c, count, true, translated);
                SCOPED_TRACE("count " + std::to_string(count));
                ASSERT_GE(plain, 0x2006);
                ASSERT_LT(plain, 0x2014);
                if (branch == plain) continue;
                // The interrupt that the NOP zp's end takes comes after the NOP behind the branch.
                EXPECT_EQ(plain, 0x200C);
                EXPECT_EQ(branch, 0x200D);
                ++later;
            }
            EXPECT_EQ(later, 1) << "one delay puts the interrupt into the branch's last cycle";
        }
}

} // namespace
