#include "vic_fixture.h"
#include "video/png_writer.h"
#include <cstdio>
#include <filesystem>
#include <png.h>

namespace {

// Reads a PNG back as RGB through libpng's simplified API.
bool ReadRgb(const std::string& path, png_image& image, std::vector<uint8_t>& pixels) {
    image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

TEST_F(VicTest, FramePngShowsTheBufferThroughThePalette) {
    auto path = (std::filesystem::temp_directory_path() / "zantrix_vic_frame.png").string();
    for (int i = 0; i < TVIC::kFrameWidth * TVIC::kFrameHeight; ++i)
        vic.FrameBuffer[i] = uint8_t(i % 16);
    ASSERT_TRUE(WriteFramePNG(vic, path));

    png_image image;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadRgb(path, image, rgb));
    EXPECT_EQ(image.width, 384u);
    EXPECT_EQ(image.height, 272u);
    for (int i : {0, 1, 7, 15, 384 * 271 + 383}) {
        const uint8_t* expected = TVIC::Palette[i % 16];
        EXPECT_EQ(rgb[i * 3 + 0], expected[0]) << "pixel " << i;
        EXPECT_EQ(rgb[i * 3 + 1], expected[1]) << "pixel " << i;
        EXPECT_EQ(rgb[i * 3 + 2], expected[2]) << "pixel " << i;
    }
    std::remove(path.c_str());
}

TEST_F(VicTest, FramePngReportsAnUnwritablePath) {
    auto dir = std::filesystem::temp_directory_path() / "zantrix_no_such_folder";
    EXPECT_FALSE(WriteFramePNG(vic, (dir / "frame.png").string()));
    EXPECT_FALSE(std::filesystem::exists(dir));
}

} // namespace
