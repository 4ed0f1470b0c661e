#include "vic_fixture.h"

namespace {

// Cycles granted for each line 0-311 of the next frame.
std::vector<int32_t> FrameCycles(TVIC& vic) {
    std::vector<int32_t> cycles(TVIC::kLinesPerFrame);
    do
        vic.StepLine();
    while (vic.RasterLine != TVIC::kLinesPerFrame - 1);
    for (int i = 0; i < TVIC::kLinesPerFrame; ++i) {
        int32_t c = vic.StepLine().Cycles;
        cycles[vic.RasterLine] = c;
    }
    return cycles;
}

TEST_F(VicTest, BadLinesFollowYScrollInTheDisplayWindow) {
    for (uint8_t yscroll : {0, 3, 7}) {
        Write(0x11, uint8_t(0x18 | yscroll));
        auto cycles = FrameCycles(vic);
        int badLines = 0;
        for (int line = 0; line < TVIC::kLinesPerFrame; ++line) {
            bool bad = line >= 48 && line <= 247 && (line & 7) == yscroll;
            EXPECT_EQ(cycles[line], bad ? 23 : 63) << "yscroll " << int(yscroll) << " line " << line;
            badLines += bad;
        }
        EXPECT_EQ(badLines, 25);
    }
}

TEST_F(VicTest, DisplayEnableIsSampledAtLine48) {
    Write(0x11, 0x0B); // display off
    StepTo(49);
    Write(0x11, 0x1B); // too late for this frame
    int32_t total = 0;
    while (vic.RasterLine != 311)
        total += vic.StepLine().Cycles;
    EXPECT_EQ(total, (311 - 49) * 63);
    auto cycles = FrameCycles(vic); // sampled on in the next frame
    EXPECT_EQ(cycles[51], 23);
}

TEST_F(VicTest, UndrawnFramesKeepTheSameTiming) {
    Write(0x11, 0x1B);
    auto drawn = FrameCycles(vic);
    vic.SetTiming(false, 63, 23);
    EXPECT_EQ(FrameCycles(vic), drawn);
    vic.SetTiming(false, 65, 20);
    auto custom = FrameCycles(vic);
    EXPECT_EQ(custom[50], 65);
    EXPECT_EQ(custom[51], 20);
}

// Sprites 0-2 at Y 50, shown from line 51 (a bad line with YSCROLL 3) for 21 rows: 2 cycles each.
TEST_F(VicTest, SpriteDmaCostsTwoCyclesPerRow) {
    Write(0x11, 0x1B);
    for (int n = 0; n < 3; ++n)
        Write(1 + 2 * n, 50);
    Write(0x15, 0x07);
    auto cycles = FrameCycles(vic);
    EXPECT_EQ(cycles[50], 63) << "the Y match itself costs nothing";
    EXPECT_EQ(cycles[51], 23 - 6);
    EXPECT_EQ(cycles[52], 63 - 6);
    EXPECT_EQ(cycles[71], 63 - 6) << "row 20";
    EXPECT_EQ(cycles[72], 63);
}

TEST_F(VicTest, YExpandedSpriteCostsOnEverySecondLine) {
    Write(0x03, 100);
    Write(0x15, 0x02);
    Write(0x17, 0x02);
    auto cycles = FrameCycles(vic);
    int total = 0;
    for (int line = 101; line <= 142; ++line) {
        EXPECT_EQ(cycles[line], (line - 100) % 2 == 0 ? 61 : 63) << "line " << line;
        total += 63 - cycles[line];
    }
    EXPECT_EQ(total, 42);
    EXPECT_EQ(cycles[143], 63);
}

TEST_F(VicTest, DisabledSpriteFinishesItsRowsAndLowYStartsAfterLine255) {
    Write(0x01, 20); // Y below 56: also matches line 276
    Write(0x15, 0x01);
    StepTo(25);
    Write(0x15, 0x00);
    int32_t cost = 0;
    while (vic.RasterLine != 60)
        cost += 63 - vic.StepLine().Cycles;
    EXPECT_EQ(cost, 2 * 16) << "rows 5-20 are still fetched";
    Write(0x15, 0x01);
    StepTo(276);
    EXPECT_EQ(vic.StepLine().Cycles, 61);
}

TEST_F(VicTest, EveryFrameEndIsReportedAndFrameSkipDrawsOneInN) {
    Write(0x20, 2);
    vic.SetFrameSkip(50);
    EXPECT_EQ(StepFrames(100), 100);
    EXPECT_EQ(vic.DrawnFrames, 2u);

    // Lines of skipped frames are not drawn.
    while (vic.SkipFrame)
        StepFrames(1);
    StepFrames(1); // the drawn frame; 49 skipped ones follow
    std::fill(vic.FrameBuffer, vic.FrameBuffer + TVIC::kFrameWidth * TVIC::kFrameHeight, 9);
    StepFrames(10);
    EXPECT_EQ(vic.SkipFrame, true);
    EXPECT_EQ(Row(100)[0], 9);

    vic.SetFrameSkip(1); // takes effect at the next frame end
    StepFrames(2);
    EXPECT_EQ(Row(100)[0], 2);

    vic.SetFrameSkip(0);
    EXPECT_EQ(vic.FrameSkipRate, 1u);
    vic.SetFrameSkip(uint32_t(-5)); // a negative script argument
    EXPECT_EQ(vic.FrameSkipRate, 0x7FFFFFFFu);
}

TEST_F(VicTest, RenderingOffStopsDrawingAndRestartsWhenOn) {
    int presented = 0;
    vic.PresentHook = [](void* context, const TVIC&) { ++*static_cast<int*>(context); };
    vic.PresentContext = &presented;
    vic.SetFrameSkip(3);
    vic.SetTiming(false, 63, 23);
    StepFrames(20);
    EXPECT_EQ(vic.DrawnFrames, 0u);
    EXPECT_EQ(presented, 0);
    vic.SetTiming(true, 63, 23);
    StepFrames(1);
    EXPECT_EQ(vic.DrawnFrames, 1u);
    EXPECT_FALSE(vic.SkipFrame);
    StepFrames(6);
    EXPECT_EQ(vic.DrawnFrames, 3u);
}

} // namespace
