// Test helpers that look at pictures of the C64 screen: RGB images read from PNG or PPM files, and the
// text of the 40 x 25 character screen recovered by matching 8 x 8 cells against the character ROM.
#pragma once
#include <cstdint>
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

bool ReadPng(const std::string& path, TRgbImage& image);
bool ReadPpm(const std::string& data, TRgbImage& image); // binary P6 in memory

constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}
constexpr uint32_t kBlue = Rgb(64, 64, 224), kLightBlue = Rgb(160, 160, 255), kRed = Rgb(224, 64, 64);

// Reads the 25 lines of text (trailing blanks removed) from the frame whose top-left pixel lies at
// (left, top) of the image, with the display window in its standard place (frame column 32, row 35).
// Cells whose ink is neither background nor a glyph read as '?'. `characters` is the 4 KB ROM.
std::vector<std::string> ScreenText(const TRgbImage& image, int left, int top, const uint8_t* characters);

// True when some line of `screen` contains `text`.
bool ScreenHas(const std::vector<std::string>& screen, const std::string& text);

std::string ReadCharacterRom(const std::string& folder); // empty when missing
