// A raster interrupt program on the real machine: the border colour changes exactly at the lines
// the interrupt asks for, one line after the handler's write (lines are drawn as the chip enters them).
#include "common/basic_machine.h"
#include "video/vic.h"
#include <gtest/gtest.h>

namespace {

// $C000: CIA 1 interrupts off, IRQ vector -> $C027, raster compare 100, raster interrupt on.
// $C027: at line 100 the border becomes red and the compare 200; at line 200 light blue and 100.
const uint8_t kSplitProgram[] = {0x78, 0xA9, 0x7F, 0x8D, 0x0D, 0xDC, 0xAD, 0x0D, 0xDC, 0xA9, 0x27, 0x8D, 0x14,
                                 0x03, 0xA9, 0xC0, 0x8D, 0x15, 0x03, 0xA9, 0x64, 0x8D, 0x12, 0xD0, 0xAD, 0x11,
                                 0xD0, 0x29, 0x7F, 0x8D, 0x11, 0xD0, 0xA9, 0x01, 0x8D, 0x1A, 0xD0, 0x58, 0x60,
                                 // $C027
                                 0xAD, 0x12, 0xD0, 0xC9, 0x96, 0xB0, 0x0D, 0xA9, 0x02, 0x8D, 0x20, 0xD0, 0xA9,
                                 0xC8, 0x8D, 0x12, 0xD0, 0x4C, 0x45, 0xC0, 0xA9, 0x0E, 0x8D, 0x20, 0xD0, 0xA9,
                                 0x64, 0x8D, 0x12, 0xD0,
                                 // $C045: acknowledge everything, leave through the KERNAL's register restore
                                 0xA9, 0x0F, 0x8D, 0x19, 0xD0, 0x4C, 0x81, 0xEA};

TEST(VicMachine, RasterInterruptSplitsTheBorderAtTheCompareLines) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TBasicMachine basic(roms);
    ASSERT_TRUE(basic.Machine) << basic.Error;
    ASSERT_TRUE(basic.WaitForPrompt());
    std::copy(std::begin(kSplitProgram), std::end(kSplitProgram), basic.Machine->CPU->Ram + 0xC000);
    ASSERT_TRUE(basic.Type("SYS 49152"));
    basic.RunLines(3 * 312);

    const TVIC& vic = *basic.Machine->VIC;
    auto border = [&](int line) {
        return vic.FrameBuffer[(line - TVIC::kFirstDrawnLine) * TVIC::kFrameWidth];
    };
    EXPECT_EQ(border(100), 14);
    EXPECT_EQ(border(101), 2);
    EXPECT_EQ(border(200), 2);
    EXPECT_EQ(border(201), 14);
    EXPECT_EQ(border(30), 14);
    EXPECT_EQ(border(280), 14);
}

} // namespace
