// Register writes inside a line, drawn from their pixel (the machine tests do the same through the
// processor's own timing).
#include "video/vic_fixture.h"

namespace {

// A colour written in cycle n shows from frame column 8n - 96 (on the 6569); a character set switched
// in cycle n shows from the character the g-access of cycle n + 1 fetches: column 8n - 88 + XSCROLL.
TEST_F(VicTest, AMemoryPointerWriteShowsOneCharacterLaterThanAColourWrite) {
    for (const uint8_t xscroll : {0, 3}) {
        SCOPED_TRACE("XSCROLL " + std::to_string(xscroll));
        StandardScreen();
        Write(0x16, uint8_t(0x08 | xscroll));
        Write(0x18, 0x14); // characters at $1000: all solid
        Write(0x21, 6);
        for (auto& byte : charset)
            byte = 0xFF;
        for (uint32_t i = 0; i < 1000; ++i)
            vic.WriteColorRAM(i, 1);
        StepFrames(1);
        StepTo(100);
        vic.WriteRegisterAt(0x18, 0x18, 29); // characters at $2000 (zero RAM) from cycle 30 on
        vic.WriteRegisterAt(0x21, 2, 39);    // background 2 from cycle 40 on
        StepTo(101);
        const int switched = 8 * 30 - 88 + xscroll, colour = 8 * 40 - 96;
        EXPECT_EQ(Pixels(100, switched - 1, 2), (std::vector<int>{1, 6}));
        EXPECT_EQ(Pixels(100, colour - 1, 2), (std::vector<int>{6, 2}));
        Write(0x18, 0x14);
        Write(0x21, 6);
    }
}

} // namespace
