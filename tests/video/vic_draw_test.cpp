#include "vic_fixture.h"

namespace {

using Pixels8 = std::vector<int>;

class VicDrawTest : public VicTest {
  protected:
    void SetUp() override {
        VicTest::SetUp();
        StandardScreen();
        Write(0x20, 14); // border light blue
        Write(0x21, 6);  // background 0
        Write(0x22, 2);
        Write(0x23, 5);
        Write(0x24, 7);
        StepFrames(1); // the vertical border is open until the first frame passes line 247
    }
    // Every screen cell shows `code` in `color`.
    void FillScreen(uint8_t code, uint8_t color) {
        for (int i = 0; i < 1000; ++i) {
            ram[0x0400 + i] = code;
            vic.WriteColorRAM(i, color);
        }
    }
};

TEST_F(VicDrawTest, BorderFramesTheWindowIn25RowsAnd40Columns) {
    FillScreen(0x00, 1);
    StepTo(50);
    EXPECT_EQ(Pixels(50, 0, 384), std::vector<int>(384, 14));
    StepTo(51);
    EXPECT_EQ(Pixels(51, 0, 32), std::vector<int>(32, 14));
    EXPECT_EQ(Pixels(51, 32, 320), std::vector<int>(320, 6));
    EXPECT_EQ(Pixels(51, 352, 32), std::vector<int>(32, 14));
    StepTo(250);
    EXPECT_EQ(Row(250)[32], 6);
    StepTo(251);
    EXPECT_EQ(Row(251)[200], 14);
}

TEST_F(VicDrawTest, TwentyFourRowsAndThirtyEightColumnsWidenTheBorder) {
    FillScreen(0x00, 1);
    Write(0x11, 0x13); // 24 rows
    Write(0x16, 0x00); // 38 columns
    for (int line : {51, 54, 247, 250}) {
        StepTo(line);
        EXPECT_EQ(Row(line)[200], 14) << "line " << line;
    }
    StepTo(55);
    EXPECT_EQ(Pixels(55, 32, 7), std::vector<int>(7, 14));
    EXPECT_EQ(Row(55)[39], 6);
    EXPECT_EQ(Row(55)[342], 6);
    EXPECT_EQ(Pixels(55, 343, 9), std::vector<int>(9, 14));
    StepTo(246);
    EXPECT_EQ(Row(246)[200], 6);
}

TEST_F(VicDrawTest, DisplayEnableClearedKeepsTheBorderClosed) {
    Write(0x11, 0x0B);
    StepTo(100);
    EXPECT_EQ(Row(100)[200], 14);
}

TEST_F(VicDrawTest, XScrollShiftsTheGraphicsRight) {
    charset[8 * 1] = 0xFF;
    FillScreen(0x01, 1);
    Write(0x16, 0x08 | 3);
    StepTo(51);
    EXPECT_EQ(Pixels(51, 32, 3), Pixels8(3, 6));
    EXPECT_EQ(Pixels(51, 35, 8), Pixels8(8, 1));
    EXPECT_EQ(Row(51)[351], 1);
    EXPECT_EQ(Row(51)[352], 14) << "the right border covers the shifted-out pixels";
}

TEST_F(VicDrawTest, RowsOfACharacterComeFromTheRowCounter) {
    for (int r = 0; r < 8; ++r)
        charset[8 * 1 + r] = uint8_t(1 << r);
    FillScreen(0x01, 1);
    ram[0x0400 + 40] = 0x00; // second character row, first column: blank
    for (int r = 0; r < 8; ++r) {
        StepTo(51 + r);
        EXPECT_EQ(Row(51 + r)[32 + 7 - r], 1) << "row " << r;
        EXPECT_EQ(Row(51 + r)[32 + (7 - r + 1) % 8], 6) << "row " << r;
    }
    StepTo(59);
    EXPECT_EQ(Pixels(59, 32, 8), Pixels8(8, 6));
    EXPECT_EQ(Row(59)[40 + 7], 1);
}

struct ModeCase {
    const char* name;
    uint8_t control1, control2; // mode bits only
    uint8_t code, color;
    Pixels8 pixels; // first character column
};

// The pattern byte is $E4 (pairs 11 10 01 00) everywhere: in the character of code 1, 1 AND $3F,
// and in the bitmap.
TEST_F(VicDrawTest, EachDisplayModeDrawsItsPixels) {
    const ModeCase cases[] = {
        {"standard text", 0x00, 0x00, 0x01, 0x1, {1, 1, 1, 6, 6, 1, 6, 6}},
        {"multicolour text", 0x00, 0x10, 0x01, 0x9, {1, 1, 5, 5, 2, 2, 6, 6}},
        {"multicolour text, colour below 8", 0x00, 0x10, 0x01, 0x3, {3, 3, 3, 6, 6, 3, 6, 6}},
        {"standard bitmap", 0x20, 0x00, 0x34, 0x1, {3, 3, 3, 4, 4, 3, 4, 4}},
        {"multicolour bitmap", 0x20, 0x10, 0x34, 0x1, {1, 1, 4, 4, 3, 3, 6, 6}},
        {"extended colour text", 0x40, 0x00, 0x81, 0x1, {1, 1, 1, 5, 5, 1, 5, 5}},
        {"ECM + MCM", 0x40, 0x10, 0x01, 0x1, Pixels8(8, 0)},
        {"ECM + BMM", 0x60, 0x00, 0x01, 0x1, Pixels8(8, 0)},
        {"ECM + BMM + MCM", 0x60, 0x10, 0x01, 0x1, Pixels8(8, 0)},
    };
    charset[8 * 1] = 0xE4;
    ram[0x2000] = 0xE4; // bitmap at $2000 ($D018 = $18)
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillScreen(c.code, c.color);
        Write(0x11, uint8_t(0x1B | c.control1));
        Write(0x16, uint8_t(0x08 | c.control2));
        Write(0x18, (c.control1 & 0x20) ? 0x18 : 0x14);
        StepTo(51);
        EXPECT_EQ(Pixels(51, 32, 8), c.pixels);
    }
}

TEST_F(VicDrawTest, IdleStateShowsTheLastByteOfTheBankInBlack) {
    ram[0x3FFF] = 0xF0;
    ram[0x39FF] = 0x0F;
    Write(0x11, 0x1F); // YSCROLL 7: lines 51-54 are open but before the first bad line
    StepTo(52);
    EXPECT_EQ(Pixels(52, 32, 8), (Pixels8{0, 0, 0, 0, 6, 6, 6, 6}));
    EXPECT_EQ(Pixels(52, 344, 8), (Pixels8{0, 0, 0, 0, 6, 6, 6, 6}));
    Write(0x11, 0x5F); // ECM: $39FF
    StepTo(53);
    EXPECT_EQ(Pixels(53, 32, 8), (Pixels8{6, 6, 6, 6, 0, 0, 0, 0}));
    Write(0x11, 0x3F); // bitmap: black
    StepTo(54);
    EXPECT_EQ(Pixels(54, 32, 8), Pixels8(8, 0));
}

} // namespace
