// The video chip in the real machine: the KERNAL's start-up screen, in screen RAM and in the picture.
#include "common/machine_ptr.h"
#include "common/rgb_image.h"
#include "common/rom_env.h"
#include "common/screen_text.h"
#include "common/temp_dir.h"
#include "cpu/cpu.h"
#include "machine/c64_core.h"
#include "support/rom_images.h"
#include "video/png_writer.h"
#include "video/vic.h"
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

TEST(VicBoot, StartUpBannerAppearsInScreenRamAndInThePicture) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    std::string report;
    TMachinePtr machine = MachineOnRoms(roms, report);
    ASSERT_TRUE(machine) << report;
    TVIC& vic = *machine->VIC;
    for (int frames = 0; frames < 150;) {
        uint16_t line = vic.RasterLine;
        machine->RunLine();
        frames += vic.RasterLine < line;
    }

    const uint8_t* screen = machine->CPU->Ram + 0x0400;
    auto row = [&](int r) { return std::string(reinterpret_cast<const char*>(screen + 40 * r), 40); };
    EXPECT_NE(row(1).find(ScreenCodes("**** COMMODORE 64 BASIC V2 ****")), std::string::npos);
    EXPECT_NE(row(3).find(ScreenCodes(" 64K RAM SYSTEM  38911 BASIC BYTES FREE")), std::string::npos);
    EXPECT_EQ(row(5).substr(0, 6), ScreenCodes("READY."));

    // Light blue border, blue background, light blue text.
    const uint8_t* frame = vic.FrameBuffer;
    auto pixel = [&](int x, int y) { return frame[y * TVIC::kFrameWidth + x]; };
    EXPECT_EQ(pixel(0, 0), 14);
    EXPECT_EQ(pixel(383, 271), 14);
    EXPECT_EQ(pixel(32, 35), 6) << "top-left corner of the text window";
    // "READY." on character row 5: lines 51 + 40 ..., frame rows 75-82. Count the text pixels of 'R'.
    int text = 0, background = 0;
    for (int y = 75; y < 83; ++y)
        for (int x = 32; x < 40; ++x) {
            text += pixel(x, y) == 14;
            background += pixel(x, y) == 6;
        }
    EXPECT_GT(text, 10);
    EXPECT_GT(background, 10);
    EXPECT_EQ(text + background, 64);

    TTempDir dir("boot_screen");
    const std::string path = dir.File("boot_screen.png");
    ASSERT_TRUE(WriteFramePNG(vic, path));
    TRgbImage image;
    ASSERT_TRUE(ReadPng(path, image));
    EXPECT_EQ(image.At(0, 0), kLightBlue);
    EXPECT_EQ(image.At(32, 35), kBlue);
    if (std::getenv("ZANTRIX_KEEP_PNG")) std::printf("picture kept in %s\n", dir.Keep().c_str());
}

} // namespace
