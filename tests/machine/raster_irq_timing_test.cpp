// When a raster IRQ is entered, measured as the program on a real C64 measures it: with a CIA timer
// read at the start of the handler. A bad line stops the processor only from cycle 11 on: an IRQ of
// a bad line's start is entered as early in the line as one of an ordinary line, but the handler's
// first read of the timer comes after the character fetches.
#include <gtest/gtest.h>

#include "common/test_machine.h"
#include "video/vic.h"

namespace {

// Raster IRQs on lines 57, 59 (a bad line with YSCROLL 3) and 61; the handler stores timer A's count
// at its start and moves the compare two lines on.
std::vector<uint16_t> TimerAtEntries(bool translated) {
    TTestMachine t;
    if (!translated) t.InterpreterOnly();
    TC64Core& m = *t.Machine;
    TCPU& cpu = *t.Cpu;
    t.Poke(kTestCode, {0x58, 0x4C, 0x01, 0x10}); // CLI; JMP *
    t.Poke(kTestIrq, {
                         0xAD, 0x04, 0xDC,       // LDA $DC04
                         0xAE, 0x05, 0xDC,       // LDX $DC05
                         0xAC, 0x00, 0x02,       // LDY $0200
                         0x99, 0x10, 0x02,       // STA $0210,Y
                         0x8A,                   // TXA
                         0x99, 0x20, 0x02,       // STA $0220,Y
                         0xEE, 0x00, 0x02,       // INC $0200
                         0xAD, 0x01, 0x02,       // LDA $0201: the compare line
                         0x18, 0x69, 0x02,       // CLC / ADC #2
                         0x8D, 0x01, 0x02,       // STA $0201
                         0x8D, 0x12, 0xD0,       // STA $D012
                         0xA9, 0x01, 0x8D, 0x19, // LDA #$01 / STA $D019
                         0xD0, 0x40,             // RTI
                     });
    cpu.Ram[0x0200] = 0;
    cpu.Ram[0x0201] = 57;
    cpu.WriteByte(0xD011, 0x1B); // display on, YSCROLL 3: lines 51, 59, 67 ... are bad lines
    cpu.WriteByte(0xD012, 57);
    cpu.WriteByte(0xD01A, 0x01);
    cpu.WriteByte(0xDC0D, 0x7F);
    cpu.WriteByte(0xDC04, 0xFF);
    cpu.WriteByte(0xDC05, 0xFF);
    cpu.WriteByte(0xDC0E, 0x01);
    for (int line = 0; line < 2 * 312 && cpu.Ram[0x0200] < 3; ++line)
        m.RunLine();
    std::vector<uint16_t> counts;
    for (int i = 0; i < cpu.Ram[0x0200]; ++i)
        counts.push_back(uint16_t(cpu.Ram[0x0210 + i] | cpu.Ram[0x0220 + i] << 8));
    return counts;
}

TEST(RasterIrqTiming, ABadLineStopsTheHandlerAtItsThirdInstructionCycle) {
    for (bool translated : {false, true}) {
        SCOPED_TRACE(translated ? "translated" : "interpreted");
        const std::vector<uint16_t> counts = TimerAtEntries(translated);
        ASSERT_EQ(counts.size(), 3u);
        // Two lines of 63 cycles between the entries, give or take the main loop's JMP (3 cycles);
        // on the bad line the LDA's third cycle falls on cycle 11 and waits for cycle 54.
        EXPECT_NEAR(uint16_t(counts[0] - counts[1]), 126 + 43, 2) << "line 57 to the bad line 59";
        EXPECT_NEAR(uint16_t(counts[1] - counts[2]), 126 - 43, 2) << "the bad line 59 to line 61";
    }
}

} // namespace

namespace {

// $D012 written with the current line raises the IRQ in the write's cycle: the 6510 takes it after
// the instruction that follows the store, inside the line.
TEST(RasterIrqTiming, ACompareWrittenInMidLineIsTakenAfterTheNextInstruction) {
    for (bool translated : {false, true}) {
        SCOPED_TRACE(translated ? "translated" : "interpreted");
        TTestMachine t;
        if (!translated) t.InterpreterOnly();
        TC64Core& m = *t.Machine;
        TCPU& cpu = *t.Cpu;
        // CLI; LDA $D012; STA $D012; INX; INX; INX; JMP *
        t.Poke(kTestCode, {0x58, 0xAD, 0x12, 0xD0, 0x8D, 0x12, 0xD0, 0xE8, 0xE8, 0xE8, 0x4C, 0x0A, 0x10});
        t.Poke(kTestIrq, {0x4C, 0x00, 0x30});
        cpu.WriteByte(0xD012, 0xFF); // no compare on the lines ahead
        cpu.WriteByte(0xD011, 0x00);
        cpu.WriteByte(0xD01A, 0x01);
        for (int line = 0; line < 4 && cpu.PC != kTestIrq; ++line)
            m.RunLine();
        ASSERT_EQ(cpu.PC, kTestIrq);
        EXPECT_EQ(cpu.X, 1) << "one INX after the store";
        EXPECT_EQ(cpu.Ram[0x1FE] | cpu.Ram[0x1FF] << 8, 0x1008);
    }
}

} // namespace

namespace {

// The raster IRQ of line 100 entered from a row of NOPs that starts in cycle 0 of line 99, its
// handler's first timer read counted from a read at the row's start. Without the video chip's
// fetches the IRQ (cycle 0) is taken after the NOP of cycles 0-1: the entry takes cycles 2-8 and the
// handler's LDA reads in cycle 12. Sprites 3-7 hold BA low from line 99's cycle 60 to line 100's
// cycle 9: the NOP there waits, the entry follows at cycle 11. A bad line stops the LDA in its third
// cycle (11) until 54, or the entry itself at 11; then the entry's last read meets the sprites'
// next fetches in cycle 60 and waits until line 101's cycle 10.
TEST(RasterIrqTiming, EntryCycleWithAndWithoutSpritesAndBadLines) {
    struct TEntryCase {
        const char* Name;
        uint8_t Control1;
        uint8_t Sprites;
        int Read; // cycles from the first read to the handler's
    };
    const TEntryCase cases[] = {
        {"ordinary line", 0x18, 0x00, 63 + 12 - 3},
        {"sprites 3-7 at its start", 0x18, 0xF8, 63 + 21 - 3},
        {"bad line", 0x1C, 0x00, 63 + 55 - 3},
        {"bad line and sprites 3-7", 0x1C, 0xF8, 2 * 63 + 14 - 3},
    };
    for (bool translated : {false, true})
        for (const TEntryCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (translated ? ", translated" : ", interpreted"));
            TTestMachine t;
            if (!translated) t.InterpreterOnly();
            TC64Core& m = *t.Machine;
            TCPU& cpu = *t.Cpu;
            t.Poke(kTestCode, {0x4C, 0x00, 0x10});                              // JMP *
            t.Poke(kTestIrq, {0xAD, 0x04, 0xDC, 0x85, 0x11, 0x4C, 0x05, 0x30}); // LDA $DC04; STA $11; JMP *
            cpu.WriteByte(0xD011, c.Control1); // YSCROLL 4: line 100 is a bad line
            cpu.WriteByte(0xDC0D, 0x7F);
            cpu.WriteByte(0xDC04, 0xFF);
            cpu.WriteByte(0xDC05, 0xFF);
            cpu.WriteByte(0xDC0E, 0x01);
            for (int n = 3; n < 8; ++n)
                cpu.WriteByte(uint16_t(0xD001 + 2 * n), 99);
            cpu.WriteByte(0xD015, c.Sprites);
            cpu.WriteByte(0xD012, 100);
            cpu.WriteByte(0xD01A, 0x01);
            while (m.VIC->RasterLine != 99)
                m.RunLine();
            // LDA $DC04; STA $10; NOP ...
            std::vector<uint8_t> program = {0xAD, 0x04, 0xDC, 0x85, 0x10};
            program.insert(program.end(), 200, 0xEA);
            for (size_t i = 0; i < program.size(); ++i)
                cpu.Ram[0x2000 + i] = program[i];
            cpu.PC = 0x2000;
            cpu.P &= uint8_t(~FlagI);
            m.LineBudget = TVIC::kLineCycles; // the row starts in the line's cycle 0
            for (int line = 0; line < 3; ++line)
                m.RunLine();
            EXPECT_EQ(uint8_t(cpu.Ram[0x10] - cpu.Ram[0x11]), c.Read);
        }
}

} // namespace

namespace {

// An instruction that starts in a line's last cycles and runs over its end reaches the video chip
// in the next line: $D012 reads the next line from that line's first cycle (line 0: its second),
// and the compare made there has matched before a later write moves it away.
TEST(RasterIrqTiming, AnInstructionRunningOverTheLineEndSeesTheNextLinesCounter) {
    struct TCounterCase {
        uint16_t Line;
        int At;              // the access's cycle, counted from the start of Line
        uint8_t Read;        // what LDA $D012 reads there
        bool CompareMatched; // $D012 = the next line, changed by a write there
    };
    const TCounterCase cases[] = {
        {100, 62, 100, false}, {100, 63, 101, true},
        {100, 64, 101, true},  {311, 63, 0x37, false}, // line 0 counts from its second cycle
        {311, 64, 0x00, true},
    };
    for (bool translated : {false, true})
        for (bool write : {false, true})
            for (const TCounterCase& c : cases) {
                SCOPED_TRACE(std::to_string(c.Line) + " at " + std::to_string(c.At) +
                             (write ? ", write" : ", read") +
                             (translated ? ", translated" : ", interpreted"));
                TTestMachine t;
                if (!translated) t.InterpreterOnly();
                TC64Core& m = *t.Machine;
                TCPU& cpu = *t.Cpu;
                t.Poke(kTestCode, {0x4C, 0x00, 0x10}); // JMP *
                cpu.WriteByte(0xD011, 0x0B);           // display off: no bad lines
                const uint16_t next = c.Line == 311 ? 0 : uint16_t(c.Line + 1);
                cpu.WriteByte(0xD012, uint8_t(next));
                while (m.VIC->RasterLine != c.Line)
                    m.RunLine();
                cpu.WriteByte(0xD019, 0x0F);
                // NOPs (and BIT $00 for an odd count) up to LDA $D012 or STA $D012 with its access
                // at c.At; STA $10; JMP *
                int pad = c.At - 3;
                std::vector<uint8_t> program;
                if (pad & 1) {
                    program.insert(program.end(), {0x24, 0x00});
                    pad -= 3;
                }
                program.insert(program.end(), size_t(pad / 2), 0xEA);
                program.insert(program.end(), {uint8_t(write ? 0x8D : 0xAD), 0x12, 0xD0, 0x85, 0x10});
                const uint16_t end = uint16_t(0x2000 + program.size());
                program.insert(program.end(), {0x4C, uint8_t(end), uint8_t(end >> 8)});
                for (size_t i = 0; i < program.size(); ++i)
                    cpu.Ram[0x2000 + i] = program[i];
                cpu.PC = 0x2000;
                cpu.A = 0xFF;                     // what the write puts in the compare: no line ahead
                m.LineBudget = TVIC::kLineCycles; // the program starts in the line's cycle 0
                for (int line = 0; line < 3; ++line)
                    m.RunLine();
                if (write)
                    EXPECT_EQ((m.VIC->InterruptLatch & 0x01) != 0, c.CompareMatched);
                else
                    EXPECT_EQ(cpu.Ram[0x10], c.Read);
            }
}

} // namespace

namespace {

// RSEL cleared in line 247 and set again around the line's end: the vertical comparison of the
// line's last cycle sees the writes of the cycles before it, not one in that cycle or in the next
// line (a store running over the line's end is made there), and the bottom border then starts with
// line 248.
TEST(RasterIrqTiming, RowSelectSetAgainAtTheLineEndMeetsTheLastCyclesComparison) {
    const struct {
        int RestoreAt; // the cycle of the write that sets RSEL again, from the start of line 247
        bool Border;   // the vertical border flip-flop in line 248
    } cases[] = {{61, false}, {62, true}, {64, true}};
    for (bool translated : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.RestoreAt) + (translated ? ", translated" : ", interpreted"));
            TTestMachine t;
            if (!translated) t.InterpreterOnly();
            TC64Core& m = *t.Machine;
            TCPU& cpu = *t.Cpu;
            t.Poke(kTestCode, {0x4C, 0x00, 0x10}); // JMP *
            cpu.WriteByte(0xD011, 0x1B);
            while (m.VIC->RasterLine != 247)
                m.RunLine();
            // NOPs; STA $D011 (RSEL off) in cycle 49; NOPs (and BIT $00); STX $D011; JMP *
            std::vector<uint8_t> program(size_t(23), 0xEA);
            program.insert(program.end(), {0x8D, 0x11, 0xD0});
            int pad = c.RestoreAt - 49 - 4;
            if (pad & 1) {
                program.insert(program.end(), {0x24, 0x00});
                pad -= 3;
            }
            program.insert(program.end(), size_t(pad / 2), 0xEA);
            program.insert(program.end(), {0x8E, 0x11, 0xD0});
            const uint16_t end = uint16_t(0x2000 + program.size());
            program.insert(program.end(), {0x4C, uint8_t(end), uint8_t(end >> 8)});
            for (size_t i = 0; i < program.size(); ++i)
                cpu.Ram[0x2000 + i] = program[i];
            cpu.PC = 0x2000;
            cpu.A = 0x13;
            cpu.X = 0x1B;
            m.LineBudget = TVIC::kLineCycles; // the program starts in the line's cycle 0
            m.RunLine();
            ASSERT_EQ(m.VIC->RasterLine, 248);
            EXPECT_EQ(m.VIC->VerticalBorder, c.Border);
        }
}

} // namespace
