// VIC-II line drawing: border, the display modes in display and idle state, the row counters.
#include "video/vic.h"
#include "video/vic_tables.h"
#include <cstring>

namespace {

using vic_detail::kEightPixels;
using vic_detail::kPairMask;
using vic_detail::kPixelMask;

inline void Store64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, 8);
}

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Eight pixels: `set` where the pattern bit is set, `clear` elsewhere (colours as eight-pixel words).
inline uint64_t Hires(uint8_t pattern, uint64_t set, uint64_t clear) {
    return clear ^ ((clear ^ set) & kPixelMask[pattern]);
}

// Four pixel pairs: pair value v (0-3) shows colour word `color[v]`.
inline uint64_t Multicolor(uint8_t pattern, uint64_t c0, uint64_t c1, uint64_t c2, uint64_t c3) {
    return c0 ^ ((c0 ^ c1) & kPairMask[1][pattern]) ^ ((c0 ^ c2) & kPairMask[2][pattern]) ^
           ((c0 ^ c3) & kPairMask[3][pattern]);
}

// Multicolour foreground: pairs 10 and 11, both pixels.
inline uint8_t PairForeground(uint8_t pattern) {
    uint8_t high = pattern & 0xAA;
    return uint8_t(high | (high >> 1));
}

} // namespace

void TVIC::BuildDrawingCaches() {
    std::memset(ForegroundLine, 0, sizeof ForegroundLine);
    for (uint32_t index = 0x20; index <= 0x24; ++index)
        UpdateColor(index);
}

int32_t TVIC::DrawLine(bool badLine, int32_t cycles) {
    VideoCounter = uint16_t(VideoCounterBase);
    LineDisplayIn = DisplayState;
    LineRowCounterIn = RowCounterIn;
    LineBadStart = badLine;
    if (badLine) {
        // The line buffer as it was, for a line whose bad-line condition goes away inside it.
        std::memcpy(LineMatrixIn, MatrixLine, sizeof MatrixLine);
        std::memcpy(LineColorIn, ColorLine, sizeof ColorLine);
        DisplayState = true;
        cycles = BadLineCycles;
        RowCounter = 0;
        if (VideoCounter + 40u <= 0x400) {
            std::memcpy(MatrixLine, MatrixBase + VideoCounter, 40);
            for (uint32_t c = 0; c < 40; c += 8) // colour RAM cells: the low nibble is the colour
                Store64(ColorLine + c, Load64(ColorRAM + VideoCounter + c) & (0x0F * kEightPixels));
        } else {
            for (uint32_t c = 0; c < 40; ++c) {
                uint32_t offset = (VideoCounter + c) & 0x3FF; // the video counter has 10 bits
                MatrixLine[c] = MatrixBase[offset];
                ColorLine[c] = ColorRAM[offset] & 0x0F;
            }
        }
        for (uint32_t c = 0; c < 40; ++c)
            ColorWords[c] = ColorLine[c] * kEightPixels;
        MatrixWordsReady = false;
    }

    // What drawing the line again in segments starts from (vic_segments.cpp).
    LineDrawn = true;
    LineSpriteDataSet = 0;
    if (!MainBorder) LineEndWork |= kLineRedraw;
    LineMainBorder = MainBorder;
    LineVerticalStart = VerticalBorder;
    LineVideoCounter = VideoCounter;
    LineRowCounter = RowCounter;
    LineDisplayState = DisplayState;

    // The left border comparison as the line's first values make it (the vertical flip-flop), and the
    // right one: the line ends in the border. A line that starts without it is drawn in segments.
    if (RasterLine == WindowBottom)
        VerticalBorder = true;
    else if (RasterLine == WindowTop && (Control1 & 0x10))
        VerticalBorder = false;
    MainBorder = true;

    uint8_t* row = FrameBuffer + (RasterLine - kFirstDrawnLine) * kFrameWidth;
    uint8_t border = uint8_t(BorderWord);
    if (VerticalBorder) {
        const uint64_t pixels = border * kEightPixels;
        for (int x = 0; x < kFrameWidth; x += 8)
            Store64(row + x, pixels);
    } else {
        std::memset(row + 32, Registers[0x21] & 0x0F, 8); // columns left free by XSCROLL
        if (DisplayState) {
            DrawGraphics(row + 32 + XScroll);
            VideoCounter = uint16_t(VideoCounter + 40);
        } else {
            DrawIdle(row + 32 + XScroll);
        }
        if (SpriteActive) DrawSprites(row);
        std::memset(row, border, 32);
        std::memset(row + 352, border, 32);
        if (!ColumnSelect) {
            std::memset(row + 32, border, 7);
            std::memset(row + 343, border, 9);
        }
    }

    if (RowCounter == 7) {
        DisplayState = false;
        VideoCounterBase = int16_t(VideoCounter);
    } else {
        ++RowCounter;
    }
    RowCounterIn = RowCounter;
    uint32_t next = RasterLine + 1u;
    if (next >= 48 && next <= 247 && (next & 7) == YScroll && DisplayEnableLatch) RowCounter = 0;
    return cycles;
}

// 40 columns in display state from the matrix line, colour line and pattern data. The foreground
// line (what sprites test their priority and collisions against) is only needed under sprites.
void TVIC::DrawGraphics(uint8_t* out) {
    if (SpriteActive)
        DrawGraphicsAs<true>(out);
    else
        DrawGraphicsAs<false>(out);
}

template <bool Foreground>
void TVIC::DrawGraphicsAs(uint8_t* out) {
    // Locals: stores through uint8_t pointers would otherwise make the compiler reload every member.
    uint8_t* fg = ForegroundLine + 4;
    const uint8_t* const matrix = MatrixLine;
    const uint8_t* const colors = ColorLine;
    const uint64_t* const colorWords = ColorWords;
    const uint8_t* const characters = CharacterBase + (RowCounter & 7);
    const uint8_t* const bitmap = BitmapBase + (RowCounter & 7);
    const uint32_t vc = VideoCounter;
    const uint64_t b0 = BackgroundWord[0];
    switch (DisplayMode) {
    case 0: // standard text
        for (uint32_t c = 0; c < 40; ++c, out += 8) {
            uint8_t pattern = characters[matrix[c] * 8u];
            Store64(out, Hires(pattern, colorWords[c], b0));
            if (Foreground) fg[c] = pattern;
        }
        break;
    case 1: { // multicolour text; colours 0-7 stay high resolution
        const uint64_t b1 = BackgroundWord[1], b2 = BackgroundWord[2];
        for (uint32_t c = 0; c < 40; ++c, out += 8) {
            uint8_t pattern = characters[matrix[c] * 8u];
            if (colors[c] & 8) {
                Store64(out, Multicolor(pattern, b0, b1, b2, colorWords[c] & (7 * kEightPixels)));
                if (Foreground) fg[c] = PairForeground(pattern);
            } else {
                Store64(out, Hires(pattern, colorWords[c], b0));
                if (Foreground) fg[c] = pattern;
            }
        }
        break;
    }
    case 2: // standard bitmap: the matrix byte gives foreground (high) and background (low nibble)
        if (!MatrixWordsReady) PrepareMatrixWords();
        for (uint32_t c = 0; c < 40; ++c, out += 8) {
            uint8_t pattern = bitmap[((vc + c) & 0x3FF) * 8u];
            Store64(out, Hires(pattern, MatrixHighWords[c], MatrixLowWords[c]));
            if (Foreground) fg[c] = pattern;
        }
        break;
    case 3: // multicolour bitmap
        if (!MatrixWordsReady) PrepareMatrixWords();
        for (uint32_t c = 0; c < 40; ++c, out += 8) {
            uint8_t pattern = bitmap[((vc + c) & 0x3FF) * 8u];
            Store64(out, Multicolor(pattern, b0, MatrixHighWords[c], MatrixLowWords[c], colorWords[c]));
            if (Foreground) fg[c] = PairForeground(pattern);
        }
        break;
    case 4: { // extended colour text: the code's top two bits choose background 0-3
        const uint64_t backgrounds[4] = {BackgroundWord[0], BackgroundWord[1], BackgroundWord[2],
                                         BackgroundWord[3]};
        for (uint32_t c = 0; c < 40; ++c, out += 8) {
            uint8_t code = matrix[c];
            uint8_t pattern = characters[(code & 0x3Fu) * 8];
            Store64(out, Hires(pattern, colorWords[c], backgrounds[code >> 6]));
            if (Foreground) fg[c] = pattern;
        }
        break;
    }
    default: // invalid modes: black, but the foreground of the valid mode they resemble (collisions)
        std::memset(out, 0, 320);
        if (!Foreground) break;
        if (DisplayMode == 5) { // multicolour text, 64 characters
            for (uint32_t c = 0; c < 40; ++c) {
                const uint8_t pattern = characters[(matrix[c] & 0x3Fu) * 8];
                fg[c] = (colors[c] & 8) ? PairForeground(pattern) : pattern;
            }
        } else { // 6, 7: hires or multicolour bitmap with address bits 9 and 10 clear
            for (uint32_t c = 0; c < 40; ++c) {
                const uint8_t pattern = bitmap[(((vc + c) & 0x3FF) * 8u) & ~0x600u];
                fg[c] = DisplayMode == 7 ? PairForeground(pattern) : pattern;
            }
        }
        break;
    }
}

void TVIC::PrepareMatrixWords() {
    for (uint32_t c = 0; c < 40; ++c) {
        MatrixHighWords[c] = (MatrixLine[c] >> 4) * kEightPixels;
        MatrixLowWords[c] = (MatrixLine[c] & 15) * kEightPixels;
    }
    MatrixWordsReady = true;
}

// 40 columns in idle state: the byte at $39FF (ECM) or $3FFF of the bank, in colour 0.
void TVIC::DrawIdle(uint8_t* out) {
    uint8_t* fg = ForegroundLine + 4;
    const uint64_t b0 = BackgroundWord[0];
    uint8_t idle = *ResolveAddress((Control1 & 0x40) ? 0x39FF : 0x3FFF);
    // The colours come from c-data 0: black foreground, and in the bitmap modes black for all but
    // multicolour pair 00. The invalid modes are black but keep their foreground.
    uint64_t pixels = 0;
    uint8_t foreground = idle;
    switch (DisplayMode) {
    case 0:
    case 1:
    case 4: pixels = Hires(idle, 0, b0); break;
    case 3:
        pixels = Multicolor(idle, b0, 0, 0, 0);
        foreground = PairForeground(idle);
        break;
    case 7: foreground = PairForeground(idle); break;
    default: break; // 2, 5, 6
    }
    for (uint32_t c = 0; c < 40; ++c)
        Store64(out + c * 8, pixels);
    if (SpriteActive) std::memset(fg, foreground, 40);
}
