#include "common/rgb_image.h"
#include "common/temp_dir.h"
#include "vic_fixture.h"
#include "video/png_writer.h"
#include <filesystem>

namespace {

TEST_F(VicTest, FramePngShowsTheBufferThroughThePalette) {
    TTempDir dir("vic_frame");
    const std::string path = dir.File("frame.png");
    for (int i = 0; i < TVIC::kFrameWidth * TVIC::kFrameHeight; ++i)
        vic.FrameBuffer[i] = uint8_t(i % 16);
    ASSERT_TRUE(WriteFramePNG(vic, path));

    TRgbImage image;
    ASSERT_TRUE(ReadPng(path, image));
    ASSERT_EQ(image.Width, 384);
    ASSERT_EQ(image.Height, 272);
    for (int i : {0, 1, 7, 15, 384 * 271 + 383}) {
        const uint8_t* expected = TVIC::Palette[i % 16];
        EXPECT_EQ(image.At(i % 384, i / 384), Rgb(expected[0], expected[1], expected[2])) << "pixel " << i;
    }
}

TEST_F(VicTest, FramePngReportsAnUnwritablePath) {
    TTempDir dir("vic_frame");
    const std::filesystem::path missing = dir.Path() / "no_such_folder";
    EXPECT_FALSE(WriteFramePNG(vic, (missing / "frame.png").string()));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
