// VIC-II sprites of one line: pixels, priority against the foreground, both collision kinds.
//
// A sprite row is handled as 64-bit pixel masks, most significant bit = leftmost pixel, so the
// foreground test and the overlap test against earlier sprites are a few mask operations; only the
// pixels that end up drawn are visited one by one.
#include "video/vic.h"
#include "video/vic_tables.h"
#include <cstring>

namespace {

constexpr uint64_t kLeftOfPair = 0xAAAAAAAAAAAAAAAAull;
constexpr uint64_t kRightOfPair = 0x5555555555555555ull;

// 64 columns of a most-significant-first column bitset, starting at column x.
inline uint64_t ExtractColumns(const uint64_t* set, uint32_t x) {
    uint32_t word = x >> 6, shift = x & 63;
    uint64_t bits = set[word] << shift;
    if (shift) bits |= set[word + 1] >> (64 - shift);
    return bits;
}

inline void InsertColumns(uint64_t* set, uint32_t x, uint64_t bits) {
    uint32_t word = x >> 6, shift = x & 63;
    set[word] |= bits >> shift;
    if (shift) set[word + 1] |= bits << (64 - shift);
}

inline uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void Store64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, 8);
}

// Sets the pixels of a column mask (starting at column x) to `color` and marks them as the sprite's
// in the owner line, eight columns at a time. The stores stop after the last group of eight that
// holds a pixel; one starting near the row's end writes up to seven bytes past it, unchanged (the
// owner line is padded for it; in the frame they belong to the next row, drawn later).
inline void Paint(uint8_t* row, uint8_t* owner, uint32_t x, uint64_t pixels, uint8_t color, uint8_t bit) {
    using vic_detail::kEightPixels;
    const uint64_t colorWord = color * kEightPixels, ownerWord = bit * kEightPixels;
    for (uint32_t at = x; pixels; at += 8, pixels <<= 8) {
        const uint64_t select = vic_detail::kPixelMask[pixels >> 56];
        if (!select) continue;
        Store64(row + at, (Load64(row + at) & ~select) | (colorWord & select));
        Store64(owner + at, (Load64(owner + at) & ~select) | (ownerWord & select));
    }
}

// Marks the pixels of a column mask as the sprite's in the owner line only (pixels it has but the
// graphics in front of it hide).
inline void Own(uint8_t* owner, uint32_t x, uint64_t pixels, uint8_t bit) {
    const uint64_t ownerWord = bit * vic_detail::kEightPixels;
    for (uint32_t at = x; pixels; at += 8, pixels <<= 8) {
        const uint64_t select = vic_detail::kPixelMask[pixels >> 56];
        if (select) Store64(owner + at, (Load64(owner + at) & ~select) | (ownerWord & select));
    }
}

// The bits of a column mask starting at column x that lie in columns [from, to).
inline uint64_t ColumnWindow(int x, int from, int to) {
    const int low = from - x, high = to - x;
    if (high <= 0 || low >= 64 || high <= low) return 0;
    uint64_t mask = high >= 64 ? ~0ull : ~(~0ull >> high);
    if (low > 0) mask &= ~0ull >> low;
    return mask;
}

} // namespace

// A collision of the current line, seen from frame column `column` on (vic.h).
void TVIC::AddCollision(int column, uint8_t spriteSprite, uint8_t spriteBackground) {
    if (PendingCollisionCount == kMaxPendingCollisions) return;
    PendingCollisions[PendingCollisionCount++] = {int16_t(column), spriteSprite, spriteBackground};
    LineEndWork |= kLineCollisions;
}

// Moves the collisions seen before frame column `column` into $D01E/$D01F.
void TVIC::MergeCollisionsBefore(int column) {
    int kept = 0;
    uint8_t spriteSprite = 0, spriteBackground = 0;
    for (int i = 0; i < PendingCollisionCount; ++i) {
        const TPendingCollision c = PendingCollisions[i];
        if (c.Column < column) {
            spriteSprite |= c.SpriteSprite;
            spriteBackground |= c.SpriteBackground;
        } else {
            PendingCollisions[kept++] = c;
        }
    }
    PendingCollisionCount = kept;
    MergeCollisions(spriteSprite, spriteBackground);
}

// Sprites over the row; the collisions in frame columns [from, to) become pending (AddCollision).
void TVIC::DrawSprites(uint8_t* row, int from, int to) {
    using vic_detail::kBitDoubling;
    using vic_detail::kPairDoubling;
    uint64_t occupied[7] = {}; // columns already drawn by a sprite on this line
    const uint8_t expandX = Registers[0x1D], multicolor = Registers[0x1C], priority = Registers[0x1B];
    const bool whole = from <= 0 && to >= kFrameWidth;

    for (int n = 0; n < 8; ++n) {
        const uint8_t bit = uint8_t(1 << n);
        if (!(SpriteActive & bit)) continue;
        // The data as the line's fetch found them: drawn again, the line keeps its first pointers.
        const uint8_t* data;
        if (Redrawing && (LineSpriteDataSet & bit)) {
            data = LineSpriteData[n];
        } else {
            data = ResolveAddress(MatrixBase[0x3F8 + n] * 64u + uint32_t(SpriteCounter[n]));
            LineSpriteData[n] = data;
            LineSpriteDataSet |= bit;
        }
        const bool wide = expandX & bit;
        // A sprite may begin left of the frame or run past its right edge; X 504-511 never comes.
        const int start = SpriteColumn(SpriteX[n]);
        if (SpriteX[n] >= 504 || start >= kFrameWidth || start + (wide ? 48 : 24) <= 0) continue;

        const bool multi = multicolor & bit;
        uint64_t pattern;
        if (wide) {
            const auto& doubling = multi ? kPairDoubling : kBitDoubling;
            pattern = (uint64_t(doubling[data[0]]) << 48) | (uint64_t(doubling[data[1]]) << 32) |
                      (uint64_t(doubling[data[2]]) << 16);
        } else {
            pattern = (uint64_t(data[0]) << 56) | (uint64_t(data[1]) << 48) | (uint64_t(data[2]) << 40);
        }

        // Pixel masks per colour: single colour uses `own` only.
        uint64_t own, color0 = 0, color1 = 0;
        if (multi) {
            uint64_t left = pattern & kLeftOfPair, right = pattern & kRightOfPair;
            uint64_t pair01 = (~left >> 1) & right; // at the right pixel of the pair
            uint64_t pair10 = left & ~(right << 1); // at the left pixel
            uint64_t pair11 = left & (right << 1);
            color0 = pair01 | (pair01 << 1);
            own = pair10 | (pair10 >> 1);
            color1 = pair11 | (pair11 >> 1);
        } else {
            own = pattern;
        }
        // From column x on, clipped to the frame.
        uint32_t x = uint32_t(start);
        if (start < 0) {
            own <<= -start;
            color0 <<= -start;
            color1 <<= -start;
            x = 0;
        }
        if (start < 0 || start + (wide ? 48 : 24) > kFrameWidth) {
            const uint64_t visible = ColumnWindow(int(x), 0, kFrameWidth);
            own &= visible;
            color0 &= visible;
            color1 &= visible;
        }
        uint64_t opaque = own | color0 | color1;
        // The collisions of the whole row, or of a segment's columns only.
        const uint64_t counted = whole ? ~0ull : ColumnWindow(int(x), from, to);

        // Foreground bits under the sprite: bit k of the foreground line is frame column k + XSCROLL.
        uint64_t foreground;
        if (x >= XScroll) {
            const uint32_t fgBit = x - XScroll;
            foreground = LoadBigEndian64(ForegroundLine + (fgBit >> 3)) << (fgBit & 7);
        } else {
            foreground = LoadBigEndian64(ForegroundLine) >> (XScroll - x);
        }
        uint64_t shown = opaque;
        if (opaque & foreground) {
            const uint64_t hits = opaque & foreground & counted;
            if (hits) AddCollision(int(x) + __builtin_clzll(hits), 0, bit);
            if (priority & bit) shown &= ~foreground;
        }

        // Where an earlier (higher priority) sprite has a pixel, this one collides and stays hidden,
        // also where that sprite is itself behind the foreground: the priority logic picks the
        // lower-numbered sprite first, and its own priority bit then decides against the graphics.
        uint64_t taken = opaque & ExtractColumns(occupied, x);
        if (taken) {
            const uint64_t hits = taken & counted;
            if (hits) {
                uint8_t spriteSprite = bit;
                for (uint64_t m = hits; m; m &= m - 1) {
                    uint32_t i = 63u - uint32_t(__builtin_ctzll(m));
                    spriteSprite |= SpriteOwner[x + i];
                }
                AddCollision(int(x) + __builtin_clzll(hits), spriteSprite, 0);
            }
            opaque &= ~taken;
            shown &= ~taken;
        }
        Paint(row, SpriteOwner, x, own & shown, Registers[0x27 + n] & 0x0F, bit);
        if (multi) {
            Paint(row, SpriteOwner, x, color0 & shown, Registers[0x25] & 0x0F, bit);
            Paint(row, SpriteOwner, x, color1 & shown, Registers[0x26] & 0x0F, bit);
        }
        if (opaque != shown) Own(SpriteOwner, x, opaque & ~shown, bit);
        InsertColumns(occupied, x, opaque);
    }
}
