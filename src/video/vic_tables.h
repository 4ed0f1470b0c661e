// Large tables of the VIC-II, kept outside the chip object (see vic.h) and shared by its source files.
#pragma once
#include "video/vic.h"
#include <array>
#include <cstdint>

struct TVIC::Tables {
    // Frame buffer, whole pages.
    alignas(4096) uint8_t frame[(kFrameWidth * kFrameHeight + 4095) / 4096 * 4096];
    // What the chip sees: per configuration and 4 KB page, a host pointer to the page's first byte.
    const uint8_t* view[kConfigurations * 16];
    // Shown wherever the PLA selects neither RAM nor character ROM.
    uint8_t zero[65536];
    // A row drawn with one segment's values, of which the segment is copied (vic_segments.cpp).
    alignas(8) uint8_t segment[kFrameWidth + 64];
    // The idle-state columns of a row whose display state begins in mid-line.
    alignas(8) uint8_t idle[kFrameWidth + 64];
};

namespace vic_detail {

// X-expanded sprites: every bit of a byte doubled (bit i -> bits 2i, 2i+1).
constexpr std::array<uint16_t, 256> MakeBitDoubling() {
    std::array<uint16_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int i = 0; i < 8; ++i)
            if (v & (1 << i)) t[v] |= uint16_t(3u << (2 * i));
    return t;
}

// Multicolour X-expanded sprites: every bit pair doubled (pair i -> pairs 2i, 2i+1).
constexpr std::array<uint16_t, 256> MakePairDoubling() {
    std::array<uint16_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int i = 0; i < 4; ++i) {
            uint16_t pair = (v >> (2 * i)) & 3;
            t[v] |= uint16_t(pair << (4 * i)) | uint16_t(pair << (4 * i + 2));
        }
    return t;
}

// Eight pixels of a pattern byte as a byte mask in memory order: byte i is $FF where bit 7 - i is set.
// A column of pixels is then background ^ ((background ^ foreground) & mask), all colours x $0101...
constexpr std::array<uint64_t, 256> MakePixelMask() {
    std::array<uint64_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int i = 0; i < 8; ++i)
            if (v & (0x80 >> i)) t[v] |= uint64_t(0xFF) << (8 * i);
    return t;
}

// Multicolour: for pair value c (1-3), the byte mask of the pixel pairs of a pattern equal to c.
constexpr std::array<std::array<uint64_t, 256>, 4> MakePairMask() {
    std::array<std::array<uint64_t, 256>, 4> t{};
    for (int v = 0; v < 256; ++v)
        for (int k = 0; k < 4; ++k) {
            int pair = (v >> (6 - 2 * k)) & 3;
            t[pair][v] |= uint64_t(0xFFFF) << (16 * k);
        }
    return t;
}

// The frame column from which the chip shows what the processor did in the line's cycle `cycle`
// (0 = the 6569's cycle 1): a write in cycle n is seen by the pixels drawn in cycle n + 1, which
// start at X = 8n - 104 (frame column = X + 8).
constexpr int CycleColumn(int cycle) {
    return 8 * (cycle + 1) - 96;
}

inline constexpr std::array<uint64_t, 256> kPixelMask = MakePixelMask();
inline constexpr std::array<std::array<uint64_t, 256>, 4> kPairMask = MakePairMask();
inline constexpr uint64_t kEightPixels = 0x0101010101010101ull; // colour x this = eight pixels

inline constexpr std::array<uint16_t, 256> kBitDoubling = MakeBitDoubling();
inline constexpr std::array<uint16_t, 256> kPairDoubling = MakePairDoubling();

} // namespace vic_detail
