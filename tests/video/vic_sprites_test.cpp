#include "vic_fixture.h"

namespace {

using Colors = std::vector<int>;

// Text screen of blanks (character 0) in background 6; sprite data blocks from $2000 (pointer $80).
class VicSpriteTest : public VicTest {
  protected:
    void SetUp() override {
        VicTest::SetUp();
        StandardScreen();
        Write(0x20, 14);
        Write(0x21, 6);
        Write(0x25, 10); // sprite multicolour 0
        Write(0x26, 11); // sprite multicolour 1
        for (int i = 0; i < 1000; ++i)
            vic.WriteColorRAM(i, 1);
        StepFrames(1); // the vertical border is open until the first frame passes line 247
    }
    // Sprite n at (x, y) with its own data block holding `row` in every row.
    void Sprite(int n, int x, int y, uint8_t color, std::initializer_list<uint8_t> row) {
        ram[0x07F8 + n] = uint8_t(0x80 + n);
        for (int r = 0; r < 21; ++r) {
            auto it = row.begin();
            for (int b = 0; b < 3; ++b)
                ram[0x2000 + n * 64 + r * 3 + b] = *it++;
        }
        Write(2 * n, uint8_t(x));
        Write(0x10, uint8_t((vic.Registers[0x10] & ~(1 << n)) | ((x >> 8) << n)));
        Write(2 * n + 1, uint8_t(y));
        Write(0x27 + n, color);
        Write(0x15, uint8_t(vic.Registers[0x15] | (1 << n)));
    }
};

TEST_F(VicSpriteTest, SpriteAt24StartsAtTheWindowAndShows21Rows) {
    Sprite(0, 24, 100, 2, {0x80, 0x00, 0x01});
    StepTo(100);
    EXPECT_EQ(Row(100)[32], 6) << "the Y match line shows nothing yet";
    StepTo(101);
    EXPECT_EQ(Pixels(101, 31, 3), (Colors{14, 2, 6}));
    EXPECT_EQ(Row(101)[32 + 23], 2);
    EXPECT_EQ(Row(101)[32 + 24], 6);
    StepTo(121);
    EXPECT_EQ(Row(121)[32], 2);
    StepTo(122);
    EXPECT_EQ(Row(122)[32], 6);
}

TEST_F(VicSpriteTest, SpriteMovedDownOrReenabledStartsAgainInTheSameFrame) {
    // A multiplexer: once the sprite is done, its Y register sends it further down the screen.
    // Sprite 1 (empty) stays enabled throughout.
    Sprite(0, 24, 60, 2, {0x80, 0x00, 0x00});
    Sprite(1, 200, 30, 3, {0x00, 0x00, 0x00});
    StepTo(61);
    EXPECT_EQ(Row(61)[32], 2);
    StepTo(90);
    EXPECT_EQ(Row(90)[32], 6);
    Write(1, 120);
    StepTo(121);
    EXPECT_EQ(Row(121)[32], 2);
    StepTo(150);
    Write(0x15, 0x02);
    Write(1, 170);
    StepTo(171);
    EXPECT_EQ(Row(171)[32], 6) << "disabled";
    Write(1, 200);
    StepTo(180);
    Write(0x15, 0x03); // enabled again before its line comes
    StepTo(201);
    EXPECT_EQ(Row(201)[32], 2);
}

TEST_F(VicSpriteTest, ExpandedAndMulticolourSpritePixels) {
    Sprite(0, 24, 100, 2, {0xC0, 0x00, 0x01});
    Write(0x1D, 0x01);                          // X-expanded: 48 pixels
    Sprite(1, 100, 100, 3, {0x1B, 0x00, 0x00}); // pairs 00 01 10 11
    Write(0x1C, 0x02);
    StepTo(101);
    EXPECT_EQ(Pixels(101, 32, 5), (Colors{2, 2, 2, 2, 6}));
    EXPECT_EQ(Pixels(101, 32 + 45, 4), (Colors{6, 2, 2, 6}));
    EXPECT_EQ(Pixels(101, 108, 8), (Colors{6, 6, 10, 10, 3, 3, 11, 11}));
    Write(0x1D, 0x02); // multicolour and expanded: each pair covers four pixels
    StepTo(102);
    EXPECT_EQ(Pixels(102, 108, 16), (Colors{6, 6, 6, 6, 10, 10, 10, 10, 3, 3, 3, 3, 11, 11, 11, 11}));
}

TEST_F(VicSpriteTest, SpritesRightOfTheWindowAreDrawnUnderTheBorderAndCollideThere) {
    Sprite(0, 352, 100, 2, {0xFF, 0xFF, 0xFF});
    Sprite(4, 340, 100, 5, {0xFF, 0xFF, 0xFF}); // overlaps sprite 0 under the border
    Sprite(1, 328, 110, 3, {0xFF, 0xFF, 0xFF});
    Write(0x1D, 0x02);
    Sprite(2, 343, 140, 4, {0xFF, 0xFF, 0xFF});
    StepTo(102);
    EXPECT_EQ(vic.ReadRegister(0x1E), 0x11);
    EXPECT_EQ(Pixels(101, 348, 6), (Colors{5, 5, 5, 5, 14, 14}));
    StepTo(111);
    EXPECT_EQ(Row(111)[336], 3);
    EXPECT_EQ(Row(111)[352], 14);
    StepTo(141);
    EXPECT_EQ(Row(141)[350], 6);
    EXPECT_EQ(Row(141)[351], 4) << "X 343 shows its first pixel in the last window column";
    EXPECT_EQ(Row(141)[352], 14);
}

// With the side border opened (the column select cleared in cycle 56 and set again), a sprite at
// X 500 shows in the next line's left border and goes on past X 503 at X 0.
TEST_F(VicSpriteTest, ASpriteNearX503ShowsInTheOpenLeftBorder) {
    Sprite(0, 500, 100, 2, {0xFF, 0xFF, 0xFF});
    StepTo(105);
    vic.WriteRegisterAt(0x16, 0x00, 55);
    vic.WriteRegisterAt(0x16, 0x08, 60);
    StepTo(107);
    EXPECT_EQ(Pixels(106, 0, 32), (Colors{6, 6, 6, 6, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                          2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 6, 6, 6, 6}));
    EXPECT_EQ(Pixels(105, 352, 4), (Colors{6, 6, 6, 6})) << "the right border of the line before";
    EXPECT_EQ(Pixels(107, 0, 4), (Colors{14, 14, 14, 14})) << "closed again";
}

TEST_F(VicSpriteTest, NarrowColumnsHideSpritesUnderTheBorder) {
    Sprite(0, 24, 100, 2, {0xFF, 0xFF, 0xFF});
    Write(0x16, 0x00);
    StepTo(101);
    EXPECT_EQ(Pixels(101, 32, 8), (Colors{14, 14, 14, 14, 14, 14, 14, 2}));
}

TEST_F(VicSpriteTest, LowerNumberedSpriteWinsAndBothCollide) {
    Write(0x1A, 0x04);
    Sprite(3, 100, 100, 3, {0xFF, 0x00, 0x00});
    Sprite(5, 104, 100, 5, {0xFF, 0x00, 0x00});
    StepTo(101);
    EXPECT_EQ(Pixels(101, 108, 12), (Colors{3, 3, 3, 3, 3, 3, 3, 3, 5, 5, 5, 5}));
    EXPECT_EQ(vic.ReadRegister(0x1E), 0x00) << "the line is not yet shown";
    StepTo(102);
    EXPECT_EQ(vic.InterruptRequest, 1);
    EXPECT_EQ(vic.ReadRegister(0x19) & 0x86, 0x84);
    Write(0x19, 0x04);
    StepTo(103); // the register still holds bits: no new interrupt
    EXPECT_EQ(vic.InterruptRequest, 0);
    EXPECT_EQ(vic.ReadRegister(0x1E), 0x28);
    EXPECT_EQ(vic.ReadRegister(0x1E), 0x00);
    StepTo(104); // cleared by the read: the next collision interrupts again
    EXPECT_EQ(vic.InterruptRequest, 1);
    EXPECT_EQ(vic.ReadRegister(0x1F), 0x00);
}

TEST_F(VicSpriteTest, BehindForegroundSpriteIsHiddenByTextButCollides) {
    charset[8 * 1 + 4] = 0xFF; // row 4 of character 1 is solid
    ram[0x0400 + 5 * 40] = 1;  // character row 5 (lines 91-98), column 0
    Sprite(0, 24, 90, 2, {0xFF, 0xFF, 0xFF});
    Write(0x1B, 0x01);
    StepTo(95);
    EXPECT_EQ(Pixels(95, 32, 8), Colors(8, 1));
    EXPECT_EQ(Pixels(95, 40, 16), Colors(16, 2));
    StepTo(96);
    EXPECT_EQ(vic.ReadRegister(0x1F), 0x01);
    Write(0x1B, 0x00); // in front again
    StepTo(95 + 8 * 4);
    StepTo(95);
    EXPECT_EQ(Pixels(95, 32, 8), Colors(8, 2));
}

TEST_F(VicSpriteTest, MulticolourBackgroundPairsLowBitIsNotForeground) {
    Write(0x16, 0x18);         // multicolour text
    charset[8 * 1 + 4] = 0x55; // pairs 01: background 1, not foreground
    charset[8 * 2 + 4] = 0xAA; // pairs 10: foreground
    ram[0x0400 + 5 * 40] = 1;
    ram[0x0400 + 5 * 40 + 1] = 2;
    for (int i = 0; i < 2; ++i)
        vic.WriteColorRAM(5 * 40 + i, 9);
    Sprite(0, 24, 90, 2, {0xFF, 0x00, 0x00});
    Sprite(1, 32, 90, 3, {0xFF, 0x00, 0x00});
    StepTo(96);
    EXPECT_EQ(vic.ReadRegister(0x1F), 0x02);
}

// The invalid modes show black, but their graphics still collide: ECM + MCM as multicolour text with
// 64 characters (here a hires cell, colour RAM below 8).
TEST_F(VicSpriteTest, InvalidModeIsBlackButItsForegroundCollides) {
    charset[8 * 1 + 4] = 0xFF;
    for (int i = 0; i < 1000; ++i)
        ram[0x0400 + i] = 0x41; // character 1 of the 64
    Write(0x11, 0x5B);
    Write(0x16, 0x18); // ECM + MCM
    Sprite(0, 24, 90, 2, {0xFF, 0xFF, 0xFF});
    StepTo(96);
    EXPECT_EQ(Pixels(95, 32, 26),
              (Colors{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0}));
    EXPECT_EQ(vic.ReadRegister(0x1F), 0x01);
}

TEST_F(VicSpriteTest, ForegroundFollowsXScroll) {
    charset[8 * 1 + 4] = 0x80;    // one foreground pixel at the character's left edge
    ram[0x0400 + 5 * 40 + 1] = 1; // column 1: frame column 40 + XSCROLL
    Write(0x16, 0x08 | 5);
    Sprite(0, 24 + 8 + 5, 90, 2, {0x80, 0x00, 0x00}); // exactly on that pixel
    Sprite(1, 24 + 8 + 4, 90, 3, {0x80, 0x00, 0x00}); // one to the left
    StepTo(96);
    EXPECT_EQ(vic.ReadRegister(0x1F), 0x01);
}

TEST_F(VicSpriteTest, NoCollisionsOnBorderLinesOrUndrawnFrames) {
    Sprite(0, 100, 20, 2, {0xFF, 0x00, 0x00});
    Sprite(1, 100, 20, 3, {0xFF, 0x00, 0x00});
    StepTo(45);
    EXPECT_EQ(vic.ReadRegister(0x1E), 0x00);
    vic.SetTiming(false, 63, 23);
    Write(0x01, 100);
    Write(0x03, 100);
    StepTo(110);
    EXPECT_EQ(vic.ReadRegister(0x1E), 0x00);
}

} // namespace

// A sprite starts where the raster first reaches the X in force, once a line: a move written before
// that point moves it, one written after leaves it where it started and does not show it again.
TEST_F(VicSpriteTest, ASpriteMovedInsideTheLineStartsOnceAtTheXReachedFirst) {
    struct TCase {
        int cycle;       // of the write moving X 100 to X 200 (0 = the chip's cycle 1)
        int shownColumn; // frame column of the sprite's first pixel
    };
    for (const TCase c : {TCase{5, 208}, TCase{24, 208}, TCase{25, 108}, TCase{30, 108}}) {
        SCOPED_TRACE("cycle " + std::to_string(c.cycle));
        Sprite(0, 100, 100, 2, {0xFF, 0xFF, 0xFF});
        StepTo(105);
        vic.WriteRegisterAt(0x00, 200, c.cycle);
        StepTo(106);
        const int other = c.shownColumn == 108 ? 208 : 108;
        EXPECT_EQ(Pixels(105, c.shownColumn, 24), Colors(24, 2));
        EXPECT_EQ(Pixels(105, other, 24), Colors(24, 6));
        EXPECT_EQ(Pixels(106, 208, 24), Colors(24, 2)) << "the next line at the new X";
    }
}

// A sprite's Y written inside the line before the DMA check of cycle 55 starts it on the next line
// (a multiplexer reusing it); one written after the check waits for the next frame.
TEST_F(VicSpriteTest, ASpriteMovedToTheCurrentLineBeforeCycle55StartsOnTheNext) {
    for (const int cycle : {30, 53, 54}) {
        SCOPED_TRACE("written in cycle " + std::to_string(cycle + 1));
        Sprite(0, 100, 20, 2, {0xFF, 0xFF, 0xFF});
        StepTo(100);
        vic.WriteRegisterAt(0x01, 100, cycle);
        StepTo(102);
        EXPECT_EQ(Pixels(101, 108, 24), Colors(24, cycle < 54 ? 2 : 6));
        StepTo(122);
        EXPECT_EQ(Row(122)[108], 6) << "21 rows only";
    }
}

// Y expansion cleared on the line that repeats a row: seen by cycle 15 the row steps on in full; in
// cycle 15 itself only part of the step happens and the counter base becomes the mix of MCBASE and
// MCBASE + 3 (sprite crunch), after which the sprite runs on past 63 until its counter meets 63.
TEST_F(VicSpriteTest, YExpansionClearedInCycle15CrunchesTheSprite) {
    struct TCase {
        int cycle;   // of the write (0 = the chip's cycle 1)
        int counter; // the data counter the next line shows
    };
    for (const TCase c : {TCase{13, 3}, TCase{14, 1}, TCase{15, 0}}) {
        SCOPED_TRACE("written in cycle " + std::to_string(c.cycle + 1));
        Sprite(0, 100, 100, 2, {0xFF, 0xFF, 0xFF});
        Write(0x17, 0x01);
        StepTo(101); // row 0 shown on line 101, again on line 102
        vic.WriteRegisterAt(0x17, 0x00, c.cycle);
        EXPECT_EQ(vic.SpriteCounter[0], c.counter);
        // 1 + 3k meets 63 (mod 64) only after 42 more rows: the crunched sprite is still shown.
        StepTo(140);
        EXPECT_EQ((vic.SpriteActive & 1) != 0, c.counter == 1);
        StepFrames(1);
        Write(0x15, 0);
        StepFrames(1);
    }
}

// Where a sprite behind the graphics overlaps a higher-numbered sprite in front of them, the
// graphics show: the priority logic picks the lower-numbered sprite first, and its priority bit then
// puts it behind the foreground. Outside the foreground the lower-numbered sprite shows.
TEST_F(VicSpriteTest, ASpriteBehindTheGraphicsAlsoHidesTheSpritesAfterIt) {
    charset[8 * 1 + 4] = 0xFF;
    ram[0x0400 + 5 * 40] = 1; // column 0 of line 95 solid
    Sprite(0, 24, 90, 2, {0xFF, 0xFF, 0x00});
    Sprite(1, 24, 90, 3, {0xFF, 0xFF, 0x00});
    Write(0x1B, 0x01); // sprite 0 behind the graphics
    StepTo(96);
    EXPECT_EQ(Pixels(95, 32, 8), Colors(8, 1)) << "the foreground, not sprite 1";
    EXPECT_EQ(Pixels(95, 40, 8), Colors(8, 2));
    EXPECT_EQ(vic.ReadRegister(0x1E), 0x03);
}

// Y expansion set inside the line of an unexpanded sprite (sprite stretching): its flip-flop turns
// over in cycle 55, so the row shown next repeats on the line after, whatever the line's parity.
TEST_F(VicSpriteTest, YExpansionSetInMidSpriteRepeatsTheNextRow) {
    Sprite(0, 100, 100, 2, {0xFF, 0xFF, 0xFF});
    StepTo(105);
    ASSERT_EQ(vic.SpriteCounter[0], 15); // row 5 comes on line 106
    vic.WriteRegisterAt(0x17, 0x01, 30);
    vic.RetimeBus(0x17, 30); // as the machine does after a write that decides the bus
    StepTo(106);
    EXPECT_EQ(vic.SpriteCounter[0], 15) << "row 5 again on line 107";
    StepTo(107);
    EXPECT_EQ(vic.SpriteCounter[0], 18);
    StepTo(108);
    EXPECT_EQ(vic.SpriteCounter[0], 18);
}

// A sprite pointer changed inside the line (a multiplexer's IRQ) does not change the row already
// fetched for the line, even where the line is drawn again for a colour split.
TEST_F(VicSpriteTest, APointerWrittenInsideTheLineKeepsTheLinesSpriteRow) {
    Sprite(0, 100, 100, 2, {0xFF, 0xFF, 0xFF});
    for (int i = 0; i < 63; ++i)
        ram[0x2040 + i] = 0x00; // block $81: empty
    StepTo(105);
    ram[0x07F8] = 0x81;
    vic.WriteRegisterAt(0x21, 7, 40); // background 7 from column 232 on
    StepTo(106);
    EXPECT_EQ(Pixels(105, 108, 24), Colors(24, 2));
    EXPECT_EQ(Row(105)[240], 7);
    StepTo(107);
    EXPECT_EQ(Pixels(106, 108, 24), Colors(24, 7)) << "the next line fetches from the new pointer";
}

// A line in the vertical border that is drawn again (a border colour split) draws its sprites too,
// from their data of the line, under the border.
TEST_F(VicSpriteTest, ABorderLineDrawnAgainDrawsItsSpritesUnderTheBorder) {
    Sprite(0, 100, 255, 2, {0xFF, 0xFF, 0xFF});
    StepTo(260);
    vic.WriteRegisterAt(0x20, 3, 40);
    StepTo(261);
    EXPECT_EQ(Row(260)[108], 14);
    EXPECT_EQ(Row(260)[240], 3);
}
