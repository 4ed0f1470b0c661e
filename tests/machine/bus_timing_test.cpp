// The cycles the video chip takes from the processor, measured as a program measures them: CIA 1's
// timer A read before and after a stretch of code that starts in cycle 0 of raster line 59. The
// 6569 pulls BA low three cycles before it fetches: on a bad line in cycles 11-53 (fetches 14-53),
// for sprite n in cycles 54 + 2n to 58 + 2n (fetches in the last two, sprites 3-7 in the next
// line). The 6510 stops at its first read while BA is low and goes on where BA is high again; the
// writes at the end of an instruction still go out in BA's first three cycles.
#include <gtest/gtest.h>

#include <vector>

#include "common/test_machine.h"
#include "video/vic.h"

namespace {

constexpr int kLine = 59; // a bad line with YSCROLL 3

struct TBusCase {
    const char* Name;
    uint8_t Control1;          // $D011 from the line before on
    uint8_t X;                 // what STX $D011 in the code writes
    uint8_t Sprites;           // enabled, Y = kLine
    bool LongStore;            // the first timer value stored with STA abs (4 cycles) instead of STA zp (3)
    std::vector<uint8_t> Code; // from cycle 7 (or 8) of the line
    int CodeCycles;            // what the code takes without the video chip
    int Lost;                  // cycles the chip takes
};

// Cycles between the two timer reads, less what the instructions take; `probe` gets the byte at
// $4000 afterwards.
int LostCycles(const TBusCase& c, bool translated, uint8_t* probe = nullptr) {
    TTestMachine t;
    if (!translated) t.InterpreterOnly();
    TC64Core& m = *t.Machine;
    TCPU& cpu = *t.Cpu;
    t.Poke(kTestCode, {0x4C, 0x00, 0x10}); // JMP *
    cpu.WriteByte(0xD011, c.Control1);
    cpu.WriteByte(0xDC0D, 0x7F);
    cpu.WriteByte(0xDC04, 0xFF);
    cpu.WriteByte(0xDC05, 0xFF);
    cpu.WriteByte(0xDC0E, 0x01); // timer A continuous, one count a cycle
    for (int n = 0; n < 8; ++n)
        cpu.WriteByte(uint16_t(0xD001 + 2 * n), kLine);
    cpu.WriteByte(0xD015, c.Sprites);
    while (t.Machine->VIC->RasterLine != kLine)
        m.RunLine();
    // LDA $DC04; STA $10 (or $0010); code; LDA $DC04; STA $11; JMP *
    std::vector<uint8_t> program = {0xAD, 0x04, 0xDC};
    if (c.LongStore)
        program.insert(program.end(), {0x8D, 0x10, 0x00});
    else
        program.insert(program.end(), {0x85, 0x10});
    program.insert(program.end(), c.Code.begin(), c.Code.end());
    program.insert(program.end(), {0xAD, 0x04, 0xDC, 0x85, 0x11});
    const uint16_t end = uint16_t(0x2000 + program.size());
    program.insert(program.end(), {0x4C, uint8_t(end), uint8_t(end >> 8)});
    for (size_t i = 0; i < program.size(); ++i)
        cpu.Ram[0x2000 + i] = program[i];
    cpu.PC = 0x2000;
    cpu.X = c.X;
    cpu.Y = 0xFF;
    m.LineBudget = TVIC::kLineCycles; // the program starts in the line's cycle 0
    for (int line = 0; line < 3; ++line)
        m.RunLine();
    if (probe) *probe = cpu.Ram[0x4000];
    const int elapsed = uint8_t(cpu.Ram[0x10] - cpu.Ram[0x11]);
    return elapsed - (c.LongStore ? 4 : 3) - c.CodeCycles - 4;
}

std::vector<uint8_t> Nops(int n) {
    return std::vector<uint8_t>(size_t(n), 0xEA);
}
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(BusTiming, TheProcessorLosesTheCyclesInWhichTheVideoChipHoldsBALow) {
    const std::vector<uint8_t> inc = {0xEE, 0x00, 0x04}; // INC $0400: read, then two writes
    const std::vector<uint8_t> stx = {0x8E, 0x11, 0xD0}; // STX $D011
    const std::vector<uint8_t> bit = {0x24, 0x10};       // BIT $10
    const TBusCase cases[] = {
        {"ordinary line", 0x18, 0, 0, false, Nops(36), 72, 0},
        {"bad line: stopped from cycle 11 to 54", 0x1B, 0, 0, false, Nops(36), 72, 43},
        // INC in cycles 7-12: its writes fall in cycles 11 and 12, the next opcode read waits.
        {"bad line: the writes go on", 0x1B, 0, 0, false, Join({inc, Nops(34)}), 74, 41},
        // INC in cycles 9-14: its last read falls in cycle 11.
        {"bad line: a read stops at once", 0x1B, 0, 0, false, Join({Nops(1), inc, Nops(33)}), 74, 43},
        // FLD: YSCROLL moved off the line before BA falls (write in cycle 10) or in its first cycle.
        {"FLD: written before cycle 11", 0x1B, 0x18, 0, false, Join({stx, Nops(35)}), 74, 0},
        {"FLD: written in cycle 11", 0x1B, 0x18, 0, true, Join({stx, Nops(35)}), 74, 0},
        // DMA delay: YSCROLL set to the line in cycle 27: BA falls in cycle 28, the processor waits
        // until 54.
        {"DMA delay: bad from cycle 28", 0x18, 0x1B, 0, false, Join({Nops(7), bit, stx, Nops(24)}), 69, 26},
        {"sprite 0: cycles 54-58", 0x18, 0, 0x01, false, Nops(36), 72, 5},
        {"sprites 0 and 1: cycles 54-60", 0x18, 0, 0x03, false, Nops(36), 72, 7},
        {"sprite 3: cycles 60-64, into the next line", 0x18, 0, 0x08, false, Nops(36), 72, 5},
        {"sprites 0 and 3: two stretches", 0x18, 0, 0x09, false, Nops(36), 72, 10},
        // (Short enough to end before the next line's cycle 54, where sprite 0 comes again.)
        {"bad line and sprite 0: cycles 11-58", 0x1B, 0, 0x01, false, Nops(26), 52, 48},
    };
    for (bool translated : {false, true})
        for (const TBusCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (translated ? ", translated" : ", interpreted"));
            EXPECT_EQ(LostCycles(c, translated), c.Lost);
        }
}

// SHY $4000,X stores Y AND $41, but Y alone when BA stops it in the cycle before its write (its
// fourth, here cycle 11 of a bad line): the write itself in BA's first cycle, or a stop two cycles
// before, keep the AND.
TEST(BusTiming, ShyStoppedInTheCycleBeforeItsWriteStoresTheRegisterAlone) {
    const std::vector<uint8_t> shy = {0x9C, 0x00, 0x40};
    struct TShyCase {
        const char* Name;
        bool LongStore;
        int Nops;
        uint8_t Stored;
    };
    const TShyCase cases[] = {
        {"write in cycle 11", false, 0, 0x41},
        {"stopped in cycle 11, its fourth", true, 0, 0xFF},
        {"stopped in cycle 11, its third", false, 1, 0x41},
    };
    for (bool translated : {false, true})
        for (const TShyCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (translated ? ", translated" : ", interpreted"));
            const TBusCase run = {c.Name, 0x1B, 0, 0, c.LongStore, Join({Nops(c.Nops), shy, Nops(30)}), 0, 0};
            uint8_t stored = 0;
            LostCycles(run, translated, &stored);
            EXPECT_EQ(stored, c.Stored);
        }
}

} // namespace
