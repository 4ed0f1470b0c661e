// VIC-II lines with register writes inside them, drawn again in segments at the line's end.
//
// The line step draws a whole line from the registers at its start. The processor's writes during
// the line are kept with their cycles; at the next step the line is drawn once more: from the
// registers as they were at its start, each write applied at the frame column where the chip shows
// it, every segment drawn with the values in force and copied into the row. The border is drawn
// last, from the main and the vertical border flip-flops as the comparators along the line switch
// them (so a column select changed at the right cycle opens the side border).
//
// Columns: frame column f shows X coordinate f - 8 (X = 24 is the first pixel of the 40-column
// window). The 6569's cycle 1 starts at X = $194 and every cycle is 8 pixels; the chip draws the
// pixels of a cycle from the middle of the cycle before on, so a register written in cycle n (its
// second half, the processor's) is seen from the pixels drawn in cycle n + 1: X = 8n - 104 for
// n >= 14, frame column 8n - 96. On the 8565 a colour register's new value shows one pixel later:
// the pixel at 8n - 96 is light grey wherever it takes its colour from the register written (the
// 6569's reference pictures have the new colour there, the 8565's the grey dot).
#include "video/vic.h"
#include "video/vic_tables.h"
#include <algorithm>
#include <cstring>

namespace {

using vic_detail::CycleColumn;

// The comparators of the border unit, in line order: X = 24 and 31 (left, 40 and 38 columns),
// X = 335 and 344 (right, 38 and 40 columns), as the frame columns where the border switches. They
// compare in the chip's cycles 17, 18, 56 and 57 and see the writes of the cycles before, that is
// the writes shown up to the second column below (so the column select must be cleared in cycle 56
// exactly to miss both right comparisons).
constexpr int kComparatorColumns[4] = {32, 39, 343, 352};
constexpr int kComparatorSees[4] = {32, 40, 344, 352};

constexpr bool IsColorRegister(uint32_t index) {
    return index >= 0x20 && index <= 0x2E;
}

constexpr bool IsDrawingRegister(uint32_t index) {
    return index <= 0x11 || (index >= 0x15 && index <= 0x18) || (index >= 0x1B && index <= 0x2E);
}

} // namespace

void TVIC::WriteRegisterAt(uint32_t index, uint8_t value, int32_t cycle) {
    index &= 0x3F;
    if (LineDrawn && LineWriteCount < kMaxLineWrites && ChangesLineDrawing(index, value)) {
        if (LineWriteCount == 0) {
            CaptureDrawingRegisters(LineStartRegisters);
            LineEndWork |= kLineRedraw;
        }
        LineWrites[LineWriteCount++] = {uint8_t(std::clamp(cycle, 0, RasterLineCycles - 1)), uint8_t(index),
                                        value};
    }
    if (index == 0x17) ExpansionWrittenAt(value, cycle);
    WriteRegister(index, value);
    // A Y or enable write before the sprite DMA check of cycle 55: a sprite it makes match the
    // line starts as the line step would have started it (a multiplexer reusing a sprite).
    if ((index == 0x15 || (index < 0x10 && (index & 1))) && cycle < 54) StartMatchingSprites();
}

// Y expansion cleared inside the line, for a displayed sprite on the line that repeats its row (its
// expansion flip-flop reset): clearing MxYE sets the flip-flop at once. The data counter base
// steps by 2 in cycle 15 and by 1 in cycle 16 while the flip-flop is set, so a clear seen by
// cycle 15 gives the whole step of 3, and one in cycle 15 itself only the second part: the counter
// base then takes the mix of MCBASE and MC (MCBASE + 3) the chip makes of it (sprite crunch), is
// no longer a multiple of 3 and wraps past 63 before it reaches it.
void TVIC::ExpansionWrittenAt(uint8_t value, int32_t cycle) {
    const uint8_t cleared = uint8_t(Registers[0x17] & ~value);
    if (!cleared || cycle > 14) return; // from cycle 16 on: the next line steps in full
    for (int n = 0; n < 8; ++n) {
        const uint8_t bit = uint8_t(1 << n);
        const uint8_t y = Registers[1 + 2 * n];
        // The line step left the counter as it was: the row repeats (see StepSprites).
        const bool repeats = BusTimed ? !(SpriteExpandFlipBefore & bit) : ((y ^ RasterLine) & 1) != 0;
        if (!(cleared & bit) || !(SpriteActive & bit) || y == uint8_t(RasterLine) || !repeats) continue;
        const int base = SpriteCounter[n];
        const int next = cycle < 14
                             ? (base + 3) & 63
                             : (0x2A & (base & ((base + 3) & 63))) | (0x15 & (base | ((base + 3) & 63)));
        SpriteCounter[n] = int16_t(next);
        if (next == 63) SpriteActive &= uint16_t(~bit);
    }
}

// Sprites enabled, not displayed, with Y equal to the line: their data start at row 0.
void TVIC::StartMatchingSprites() {
    for (int n = 0; n < 8; ++n) {
        const uint8_t bit = uint8_t(1 << n);
        if ((Registers[0x15] & bit) && !(SpriteActive & bit) && Registers[1 + 2 * n] == uint8_t(RasterLine)) {
            SpriteCounter[n] = 0;
            SpriteActive |= bit;
        }
    }
}

// Whether a write changes what the current line shows: a new value in a register that drawing
// reads, for the sprite registers only of sprites shown on the line (Y, enable and Y expansion
// act through the sprite DMA, not on the line's pixels). On the 8565 any colour register write
// does (its grey dot).
bool TVIC::ChangesLineDrawing(uint32_t index, uint8_t value) const {
    const uint8_t shown = uint8_t(LineSpriteActive);
    uint8_t changed = uint8_t(Registers[index] ^ value);
    if (Model == 8565 && IsColorRegister(index)) changed |= 0x0F;
    if (index < 0x10) return !(index & 1) && (shown & (1 << (index >> 1))) && changed;
    switch (index) {
    case 0x10:
    case 0x1B:
    case 0x1C:
    case 0x1D: return (changed & shown) != 0;
    case 0x11: return ((Control1 ^ value) & 0x7F) != 0; // bit 7 is the raster compare's
    case 0x16: return ((Control2 ^ value) & 0x1F) != 0;
    case 0x18: return ((MemoryPointers ^ value) & 0xFE) != 0;
    case 0x25:
    case 0x26: return (changed & 0x0F) && (shown & Registers[0x1C]);
    default:
        if (index >= 0x20 && index <= 0x24) return (changed & 0x0F) != 0;
        if (index >= 0x27 && index <= 0x2E) return (changed & 0x0F) && (shown & (1 << (index - 0x27)));
        return false;
    }
}

uint8_t TVIC::ReadRegisterAt(uint32_t index, int32_t cycle) {
    index &= 0x3F;
    if ((index == 0x1E || index == 0x1F) && LineDrawn) {
        const int column = CycleColumn(std::clamp(cycle, 0, RasterLineCycles - 1));
        MergeCollisionsBefore(column);
        LineCollisionsRead = std::max(LineCollisionsRead, column);
        LineEndWork |= kLineCollisions;
    }
    return ReadRegister(index);
}

// At the next line step: the line drawn again if it is to be (with its own collisions, of which the
// reads during the line took those before their column from the first drawing), then the
// collisions not yet taken.
void TVIC::FinishLine() {
    if (LineEndWork & kLineRedraw) {
        PendingCollisionCount = 0;
        RedrawLine();
    }
    uint8_t spriteSprite = 0, spriteBackground = 0;
    for (int i = 0; i < PendingCollisionCount; ++i)
        if (PendingCollisions[i].Column >= LineCollisionsRead) {
            spriteSprite |= PendingCollisions[i].SpriteSprite;
            spriteBackground |= PendingCollisions[i].SpriteBackground;
        }
    MergeCollisions(spriteSprite, spriteBackground);
    PendingCollisionCount = 0;
    LineCollisionsRead = 0;
    LineEndWork = 0;
}

void TVIC::CaptureDrawingRegisters(TDrawingRegisters& to) const {
    std::memcpy(to.Values, Registers, sizeof to.Values);
    to.Values[0x11] = Control1;
    to.Values[0x16] = Control2;
    to.Values[0x18] = MemoryPointers;
}

void TVIC::LoadDrawingRegisters(const TDrawingRegisters& from) {
    for (uint32_t index = 0; index < sizeof from.Values; ++index)
        if (IsDrawingRegister(index)) ApplyDrawingWrite(index, from.Values[index]);
}

// One segment's pixels before the border: the background, the graphics (background only while the
// vertical border flip-flop is set) and the sprites, with the collisions in columns [from, to).
void TVIC::DrawContent(uint8_t* row, bool verticalBorder, int from, int to) {
    std::memset(row, Registers[0x21] & 0x0F, kFrameWidth);
    if (verticalBorder) {
        if (SpriteActive) {
            std::memset(ForegroundLine, 0, sizeof ForegroundLine);
            DrawSprites(row, from, to);
        }
        return;
    }
    uint8_t* const out = row + 32 + XScroll;
    if (!DisplayState) {
        DrawIdle(out);
    } else if (DisplayFromColumn == 0) {
        DrawGraphics(out);
    } else {
        // Idle state up to DisplayFromColumn, display state from there on.
        uint8_t* const idle = LookupTables->idle;
        DrawIdle(idle);
        const uint8_t idleForeground = ForegroundLine[4];
        DrawGraphics(out);
        std::memcpy(out, idle, size_t(DisplayFromColumn) * 8);
        std::memset(ForegroundLine + 4, SpriteActive ? idleForeground : 0, size_t(DisplayFromColumn));
    }
    if (SpriteActive) DrawSprites(row, from, to);
}

// The comparator `at` with the control registers it sees (control1, control2).
void TVIC::BorderComparator(int at, uint8_t control1, uint8_t control2, bool& mainBorder,
                            bool& verticalBorder) const {
    const bool columns40 = (control2 & 0x08) != 0;
    if (at >= 2) { // right: the main flip-flop is set
        if (columns40 == (at == 3)) mainBorder = true;
        return;
    }
    if (columns40 != (at == 0)) return;
    // Left: the vertical flip-flop follows the row comparison; the main one is reset unless it is set.
    RowComparison(control1, verticalBorder);
    if (!verticalBorder) mainBorder = false;
}

// The vertical border flip-flop at a comparison of the raster line with the row select of
// `control1`: set on the bottom line, reset on the top line while the display is enabled.
void TVIC::RowComparison(uint8_t control1, bool& verticalBorder) const {
    const bool rows25 = (control1 & 0x08) != 0;
    if (RasterLine == (rows25 ? 251 : 247))
        verticalBorder = true;
    else if (RasterLine == (rows25 ? 51 : 55) && (control1 & 0x10))
        verticalBorder = false;
}

// The frame column from which a write shows. The memory pointers act through the g-accesses: the
// one of the cycle after the write fetches the character shown from the next cycle on, XSCROLL
// pixels later; on the 8565 a colour register one pixel after the cycle's first.
int TVIC::WriteColumn(const TLineWrite& write) const {
    const int column = CycleColumn(write.Cycle);
    if (write.Index == 0x18) return column + 8 + XScroll;
    return IsColorRegister(write.Index) && Model == 8565 ? column + 1 : column;
}

// The 8565's grey dot of a write to colour register `index`: the pixel at `column`, the last drawn
// with the old value, turns light grey if it takes its colour from that register: the border's for
// $D020; for the others, a pixel inside the border that changes when the register does (drawn once
// more with another value, without collisions).
void TVIC::MarkGreyDot(uint8_t* row, uint32_t index, int column, bool mainBorder, bool contentBorder) {
    bool fromRegister = mainBorder;
    if (index != 0x20 && !mainBorder) {
        const uint8_t value = Registers[index];
        uint8_t* const probe = LookupTables->segment;
        ApplyDrawingWrite(index, uint8_t(value ^ 1));
        DrawContent(probe, contentBorder, column, column);
        ApplyDrawingWrite(index, value);
        fromRegister = probe[column] != row[column];
    } else if (index != 0x20) {
        fromRegister = false;
    }
    if (fromRegister) row[column] = 0x0F;
}

// The frame column of the first pixel of a sprite at X (X counts from $194 at the line's start to
// 503 and on from 0, frame column 8).
int TVIC::SpriteColumn(uint32_t x) {
    return x < 404 ? int(x) + 8 : int(x) - 496;
}

// With the line's X writes (the line's start registers loaded): the X from which each sprite is
// drawn on the line, the X in force when the raster first reaches it; 511 for one not reached (X
// 504-511 never is). False when the line has no X writes.
bool TVIC::SpriteStartsInLine(uint16_t (&startX)[8]) const {
    bool moves = false;
    for (int w = 0; w < LineWriteCount; ++w)
        if (LineWrites[w].Index < 0x10 ? !(LineWrites[w].Index & 1) : LineWrites[w].Index == 0x10)
            moves = true;
    if (!moves) return false;
    uint16_t x[8];
    std::memcpy(x, SpriteX, sizeof x);
    bool started[8] = {};
    for (auto& s : startX)
        s = 511;
    int from = INT32_MIN;
    for (int k = 0;; ++k) {
        const int to = k < LineWriteCount ? CycleColumn(LineWrites[k].Cycle) : INT32_MAX;
        for (int n = 0; n < 8; ++n) {
            const int column = SpriteColumn(x[n]);
            if (!started[n] && x[n] < 504 && column >= from && column < to) {
                started[n] = true;
                startX[n] = x[n];
            }
        }
        if (k == LineWriteCount) break;
        const TLineWrite& w = LineWrites[k];
        if (w.Index < 0x10 && !(w.Index & 1)) x[w.Index >> 1] = uint16_t((x[w.Index >> 1] & 0x100) | w.Value);
        if (w.Index == 0x10)
            for (int n = 0; n < 8; ++n)
                x[n] = uint16_t((x[n] & 0xFF) | (((w.Value >> n) & 1) << 8));
        from = std::max(from, to);
    }
    return true;
}

void TVIC::RedrawLine() {
    Redrawing = true;
    // The state at the line's end (after all its writes), put back afterwards.
    TDrawingRegisters end;
    CaptureDrawingRegisters(end);
    const uint16_t videoCounter = VideoCounter, rowCounter = RowCounter, spriteActive = SpriteActive;
    const bool displayState = DisplayState;
    int16_t spriteCounter[8];
    std::memcpy(spriteCounter, SpriteCounter, sizeof spriteCounter);

    if (LineWriteCount) LoadDrawingRegisters(LineStartRegisters);
    VideoCounter = LineVideoCounter;
    RowCounter = LineRowCounter;
    DisplayState = LineDisplayState;
    SpriteActive = LineSpriteActive;
    std::memcpy(SpriteCounter, LineSpriteCounter, sizeof SpriteCounter);
    // A bad-line condition that changed inside the line: the fetch cycle by cycle.
    TLineFetch fetch;
    const bool fetched = LineWriteCount && FetchLineByCycle(fetch);

    // Sprites moved inside the line start where the raster first reaches the X then in force, once.
    uint16_t startX[8];
    const bool movesSprites = SpriteActive && SpriteStartsInLine(startX);
    if (movesSprites) std::memcpy(SpriteX, startX, sizeof startX);

    // The graphics follow the vertical flip-flop as the line's first values set it at the left.
    bool contentBorder = LineVerticalStart;
    RowComparison(Control1, contentBorder);

    uint8_t* const row = FrameBuffer + (RasterLine - kFirstDrawnLine) * kFrameWidth;
    uint8_t* const segment = LookupTables->segment;
    bool mainBorder = LineMainBorder, verticalBorder = LineVerticalStart;
    int from = 0, comparator = 0;
    for (int k = 0;; ++k) {
        const int to =
            k < LineWriteCount ? std::clamp(WriteColumn(LineWrites[k]), from, kFrameWidth) : kFrameWidth;
        if (to > from) {
            if (from == 0 && to == kFrameWidth) {
                DrawContent(row, contentBorder, from, to);
            } else {
                DrawContent(segment, contentBorder, from, to);
                std::memcpy(row + from, segment + from, size_t(to - from));
            }
            // The border over the segment, switched at the comparators inside it.
            const uint8_t border = Registers[0x20] & 0x0F;
            for (int at = from;;) {
                const int next = comparator < 4 && kComparatorColumns[comparator] < to
                                     ? kComparatorColumns[comparator]
                                     : to;
                if (mainBorder) std::memset(row + at, border, size_t(next - at));
                at = next;
                if (at == to) break;
                // The control registers as the comparator sees them: with the writes shown up to
                // its column.
                uint8_t control1 = Control1, control2 = Control2;
                for (int w = k;
                     w < LineWriteCount && CycleColumn(LineWrites[w].Cycle) <= kComparatorSees[comparator];
                     ++w) {
                    if (LineWrites[w].Index == 0x11) control1 = LineWrites[w].Value;
                    if (LineWrites[w].Index == 0x16) control2 = LineWrites[w].Value;
                }
                BorderComparator(comparator++, control1, control2, mainBorder, verticalBorder);
            }
            from = to;
        }
        if (k == LineWriteCount) break;
        const TLineWrite& write = LineWrites[k];
        if (Model == 8565 && IsColorRegister(write.Index) && to == WriteColumn(write) && to > 0)
            MarkGreyDot(row, write.Index, to - 1, mainBorder, contentBorder);
        ApplyDrawingWrite(write.Index, write.Value);
        if (movesSprites) std::memcpy(SpriteX, startX, sizeof startX);
    }

    LoadDrawingRegisters(end);
    VideoCounter = videoCounter;
    RowCounter = rowCounter;
    DisplayState = displayState;
    SpriteActive = spriteActive;
    std::memcpy(SpriteCounter, spriteCounter, sizeof SpriteCounter);
    MainBorder = mainBorder;
    VerticalBorder = verticalBorder;
    // In cycle 63, with the values written before it: a write in that cycle comes too late.
    uint8_t control1 = LineStartRegisters.Values[0x11];
    for (int w = 0; w < LineWriteCount; ++w)
        if (LineWrites[w].Index == 0x11 && LineWrites[w].Cycle < RasterLineCycles - 1)
            control1 = LineWrites[w].Value;
    RowComparison(control1, VerticalBorder);
    LineWriteCount = 0;
    if (fetched) ApplyLineFetch(fetch);
    DisplayFromColumn = 0;
    Redrawing = false;
}
