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

// Sprites 0-2 at Y 50: DMA from the check in line 50 on, their data fetched at the end of lines 50-70
// (two cycles each); sprites 3-7 fetch at the start of the line after.
TEST_F(VicTest, SpriteDmaCostsTwoCyclesPerRowFromTheLineOfTheYMatch) {
    Write(0x11, 0x1B);
    for (int n = 0; n < 3; ++n)
        Write(1 + 2 * n, 50);
    Write(0x0F, 50);
    Write(0x15, 0x87);
    auto cycles = FrameCycles(vic);
    EXPECT_EQ(cycles[49], 63);
    EXPECT_EQ(cycles[50], 63 - 6) << "sprites 0-2 in the line of the match";
    EXPECT_EQ(cycles[51], 23 - 8) << "a bad line, sprite 7 at its start";
    EXPECT_EQ(cycles[70], 63 - 8) << "row 20";
    EXPECT_EQ(cycles[71], 63 - 2) << "sprite 7's row 20";
    EXPECT_EQ(cycles[72], 63);
}

// A Y-expanded sprite shows each row twice and fetches it each time.
TEST_F(VicTest, YExpandedSpriteFetchesOnEveryLineOfItsDoubleHeight) {
    Write(0x03, 100);
    Write(0x15, 0x02);
    Write(0x17, 0x02);
    auto cycles = FrameCycles(vic);
    for (int line = 100; line <= 141; ++line)
        EXPECT_EQ(cycles[line], 61) << "line " << line;
    EXPECT_EQ(cycles[99], 63);
    EXPECT_EQ(cycles[142], 63);
}

TEST_F(VicTest, DisabledSpriteFinishesItsRowsAndLowYStartsAfterLine255) {
    Write(0x01, 20); // Y below 56: also matches line 276
    Write(0x15, 0x01);
    StepTo(25);
    Write(0x15, 0x00);
    int32_t cost = 0;
    while (vic.RasterLine != 60)
        cost += 63 - vic.StepLine().Cycles;
    EXPECT_EQ(cost, 2 * 15) << "rows 6-20 are still fetched";
    Write(0x15, 0x01);
    StepTo(275);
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
