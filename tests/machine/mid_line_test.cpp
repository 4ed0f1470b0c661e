// Video chip register accesses inside a raster line, made by the processor at known cycles. A write
// in cycle n is seen by the pixels the chip draws in cycle n + 1, X = 8n - 104 (frame column
// 8n - 96; on the 8565 a colour register's one pixel later, the pixel before light grey where it takes its
// colour from that register); the right border comparisons are in cycles
// 56 (38 columns) and 57 (40 columns), so clearing the column select in cycle 56 opens the side border. A
// read of a collision register sees the collisions of the pixels drawn up to its cycle.
#include <gtest/gtest.h>

#include <vector>

#include "common/test_machine.h"
#include "video/vic.h"

namespace {

constexpr uint16_t kLineCode = 0x2000;

struct TLineRun {
    TTestMachine t;

    explicit TLineRun(bool translated) {
        if (!translated) t.InterpreterOnly();
        t.Poke(kTestCode, {0x02}); // jammed: every line leaves the processor no cycles owed
        for (uint32_t a = 0x3000; a < 0x3800; ++a)
            t.Cpu->Ram[a] = 0;
        t.Cpu->WriteByte(0xD011, 0x1B);
        t.Cpu->WriteByte(0xD016, 0x08);
        t.Cpu->WriteByte(0xD018, 0x1C); // characters at $3000: zero RAM, background only
        t.Cpu->WriteByte(0xD020, 6);
        t.Cpu->WriteByte(0xD021, 11);
    }
    // Runs `code` (ended by a jam) from the first cycle of raster line `line`, then to the next line's
    // end so that both are complete.
    void RunFromLineStart(int line, std::vector<uint8_t> code) {
        TC64Core& m = *t.Machine;
        // In the second frame: the first began with the border flip-flops as reset left them.
        for (int i = 0; i < TVIC::kLinesPerFrame; ++i)
            m.RunLine();
        for (int i = 0; i < TVIC::kLinesPerFrame && m.VIC->RasterLine != line; ++i)
            m.RunLine();
        ASSERT_EQ(m.VIC->RasterLine, line);
        code.push_back(0x02);
        for (size_t i = 0; i < code.size(); ++i)
            t.Cpu->Ram[kLineCode + i] = code[i];
        t.Cpu->Halted = 0;
        t.Cpu->PC = kLineCode;
        m.RunLine();
        m.RunLine();
        m.RunLine();
    }
    std::vector<int> Row(int line) const {
        const uint8_t* row = t.Machine->VIC->FrameBuffer + (line - TVIC::kFirstDrawnLine) * TVIC::kFrameWidth;
        return std::vector<int>(row, row + TVIC::kFrameWidth);
    }
};

// `count` NOPs.
std::vector<uint8_t> Nops(int count) {
    return std::vector<uint8_t>(size_t(count), 0xEA);
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Columns [from, to) of the row hold `color`.
::testing::AssertionResult Holds(const std::vector<int>& row, int from, int to, int color) {
    for (int x = from; x < to; ++x)
        if (row[size_t(x)] != color)
            return ::testing::AssertionFailure()
                   << "column " << x << " is " << row[size_t(x)] << ", not " << color;
    return ::testing::AssertionSuccess();
}

TEST(MidLineWrites, ABorderColourSplitLandsAtTheWritesPixel) {
    for (bool translated : {false, true}) {
        SCOPED_TRACE(translated ? "translated" : "interpreted");
        TLineRun run(translated);
        // LDA #2 (cycles 1-2), 10 NOPs (3-22), STA $D020 (written in cycle 26), LDA #5, STA $D020
        // (cycle 32).
        run.RunFromLineStart(30, std::vector<uint8_t>{0xA9, 0x02} + Nops(10) +
                                     std::vector<uint8_t>{0x8D, 0x20, 0xD0, 0xA9, 0x05, 0x8D, 0x20, 0xD0});
        const std::vector<int> row = run.Row(30);
        EXPECT_TRUE(Holds(row, 0, 112, 6));
        EXPECT_TRUE(Holds(row, 112, 160, 2));
        EXPECT_TRUE(Holds(row, 160, TVIC::kFrameWidth, 5));
        EXPECT_TRUE(Holds(run.Row(31), 0, TVIC::kFrameWidth, 5))
            << "the next line starts with the new colour";
    }
}

TEST(MidLineWrites, ABackgroundSplitInsideTheWindowKeepsTheBorder) {
    TLineRun run(true);
    // LDA #7, 20 NOPs, STA $D021 in cycle 46: column 272.
    run.RunFromLineStart(100, std::vector<uint8_t>{0xA9, 0x07} + Nops(20) +
                                  std::vector<uint8_t>{0x8D, 0x21, 0xD0});
    const std::vector<int> row = run.Row(100);
    EXPECT_TRUE(Holds(row, 0, 32, 6));
    EXPECT_TRUE(Holds(row, 32, 272, 11));
    EXPECT_TRUE(Holds(row, 272, 352, 7));
    EXPECT_TRUE(Holds(row, 352, TVIC::kFrameWidth, 6));
}

// The 8565's grey dot: the first pixel of a written colour register's new colour on the 6569 is light
// grey on the 8565 where it takes its colour from that register, the new colour following a pixel later (also
// for a write of the value it holds), not where it shows another (the border over the background, the
// background inside the border).
TEST(MidLineWrites, TheEightyFiveSixtyFiveShowsAGreyDotWhereAColourWriteBegins) {
    struct TCase {
        uint16_t model;
        int line; // 30: in the vertical border; 100: inside the window
        uint8_t reg, value;
        int nops, column; // the write's first pixel: the 6569's new colour, the 8565's grey dot
        int before, at, after;
    };
    const TCase cases[] = {
        {6569, 30, 0x20, 2, 10, 112, 6, 2, 2},      {8565, 30, 0x20, 2, 10, 112, 6, 15, 2},
        {8565, 30, 0x21, 7, 10, 112, 6, 6, 6},      {8565, 100, 0x20, 2, 10, 112, 11, 11, 11},
        {6569, 100, 0x21, 7, 20, 272, 11, 7, 7},    {8565, 100, 0x21, 7, 20, 272, 11, 15, 7},
        {8565, 100, 0x21, 11, 20, 272, 11, 15, 11},
    };
    for (bool translated : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(translated ? "translated" : "interpreted") + ", " +
                         std::to_string(c.model) + ", line " + std::to_string(c.line) + ", $D0" +
                         std::to_string(c.reg - 0x20 + 20) + " = " + std::to_string(c.value));
            TLineRun run(translated);
            run.t.Machine->VIC->Model = c.model;
            run.RunFromLineStart(c.line, std::vector<uint8_t>{0xA9, c.value} + Nops(c.nops) +
                                             std::vector<uint8_t>{0x8D, c.reg, 0xD0});
            const std::vector<int> row = run.Row(c.line);
            EXPECT_TRUE(Holds(row, c.column - 8, c.column, c.before));
            EXPECT_TRUE(Holds(row, c.column, c.column + 1, c.at));
            EXPECT_TRUE(Holds(row, c.column + 1, c.column + 9, c.after));
        }
    }
}

TEST(MidLineWrites, ColumnSelectClearedInCycle56OpensTheSideBorder) {
    struct TCase {
        int cycle; // of the write clearing CSEL
        bool open;
    };
    for (const TCase c : {TCase{55, false}, TCase{56, true}, TCase{57, false}}) {
        SCOPED_TRACE("cycle " + std::to_string(c.cycle));
        TLineRun run(true);
        // LDA #0, padding, STA $D016 (written in its fourth cycle), LDA #8, STA $D016 six cycles
        // later. The padding is NOPs and, for an odd count, one BIT zero page (3 cycles).
        const int padding = c.cycle - 6;
        std::vector<uint8_t> pad = Nops(padding / 2);
        if (padding & 1) pad = Nops(padding / 2 - 1) + std::vector<uint8_t>{0x24, 0x00};
        run.RunFromLineStart(100, std::vector<uint8_t>{0xA9, 0x00} + pad +
                                      std::vector<uint8_t>{0x8D, 0x16, 0xD0, 0xA9, 0x08, 0x8D, 0x16, 0xD0});
        const std::vector<int> line = run.Row(100), next = run.Row(101);
        EXPECT_TRUE(Holds(line, 32, 343, 11)) << "the window";
        EXPECT_TRUE(Holds(line, 352, TVIC::kFrameWidth, c.open ? 11 : 6)) << "the right border";
        EXPECT_TRUE(Holds(next, 0, 32, c.open ? 11 : 6)) << "the next line's left border";
        EXPECT_TRUE(Holds(next, 352, TVIC::kFrameWidth, 6)) << "closed again on the next line";
        if (!c.open) {
            EXPECT_TRUE(Holds(line, 343, 352, c.cycle == 55 ? 6 : 11)) << "38 columns, or 40";
        }
    }
}

TEST(MidLineCollisions, ACollisionRegisterReadSeesThePixelsDrawnUpToItsCycle) {
    // Sprites 3 and 4 overlap from X = 200 (frame column 208, drawn in cycle 39) on lines 96-116.
    // Their data are fetched in cycles 1-4: the processor starts in cycle 5.
    for (bool translated : {false, true}) {
        for (const int cycle : {38, 39}) {
            SCOPED_TRACE(std::string(translated ? "translated" : "interpreted") + ", read in cycle " +
                         std::to_string(cycle));
            TLineRun run(translated);
            TCPU& cpu = *run.t.Cpu;
            for (int n = 3; n < 5; ++n) {
                cpu.WriteByte(uint16_t(0xD000 + 2 * n), 200);
                cpu.WriteByte(uint16_t(0xD001 + 2 * n), 95);
                cpu.Ram[0x07F8 + n] = 0xD0; // data at $3400
            }
            for (int i = 0; i < 63; ++i)
                cpu.Ram[0x3400 + i] = 0xFF;
            cpu.WriteByte(0xD015, 0x18);
            // LDA $D01E in cycles 5-8 (clears what the lines before left), padding, LDA $D01E (read
            // in its fourth cycle), STA $02.
            const int padding = cycle - 12;
            std::vector<uint8_t> pad = Nops(padding / 2);
            if (padding & 1) pad = Nops(padding / 2 - 1) + std::vector<uint8_t>{0x24, 0x00};
            run.RunFromLineStart(100, std::vector<uint8_t>{0xAD, 0x1E, 0xD0} + pad +
                                          std::vector<uint8_t>{0xAD, 0x1E, 0xD0, 0x85, 0x02});
            EXPECT_EQ(cpu.Ram[0x02], cycle == 38 ? 0x00 : 0x18);
            EXPECT_EQ(cpu.ReadByte(0xD01E), 0x18) << "the lines after the read collide again";
        }
    }
}

} // namespace
