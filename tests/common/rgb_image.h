// RGB pictures for tests that look at what the program drew: frames written as PNG files (libpng's
// simplified reader) and pixels compared as 0xRRGGBB.
#pragma once
#include <cstdint>
#include <png.h>
#include <string>
#include <vector>

struct TRgbImage {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Pixels; // RGB, rows top to bottom

    uint32_t At(int x, int y) const {
        const uint8_t* p = &Pixels[(size_t(y) * Width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}
constexpr uint32_t kBlue = Rgb(64, 64, 224), kLightBlue = Rgb(160, 160, 255), kRed = Rgb(224, 64, 64);

// Reads a PNG file of any colour type as 8-bit RGB; false when it is missing or not a PNG.
inline bool ReadPng(const std::string& path, TRgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image.Width = int(png.width);
    image.Height = int(png.height);
    image.Pixels.assign(PNG_IMAGE_SIZE(png), 0);
    bool ok = png_image_finish_read(&png, nullptr, image.Pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}
