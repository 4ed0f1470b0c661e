// VIC-II text and bitmap fetch cycle by cycle, for a line whose bad-line condition changed inside it
// (a $D011 write moving YSCROLL onto or off the raster line: FLI, FLD, DMA delay, linecrunch).
//
// The whole-line drawing decides the bad line once, at the line's start. When a write changes the
// condition inside the line, the line is drawn again (vic_segments.cpp) from what this file works
// out with the chip's rules (the VC/RC rules of the 6569 as documented by Christian Bauer):
//   - cycle 14: VC is loaded from VCBASE and VMLI cleared; under the bad-line condition RC becomes 0;
//   - the bad-line condition switches the display state on at once and holds BA low in cycles
//     12-54; in cycles 15-54 with BA low a c-access stores the matrix byte at VC (and its colour)
//     in the line buffer at VMLI, but during BA's first three cycles the processor still has the bus
//     and the chip reads $FF;
//   - cycles 16-55: each g-access in display state shows the line buffer at VMLI and steps VC and
//     VMLI; in idle state it shows the idle byte;
//   - cycle 58: with RC = 7 the display state ends and VCBASE takes VC; under the bad-line
//     condition the display state is on again; in display state RC steps.
// So a condition that comes after cycle 14 (DMA delay) starts the display in mid-line with VMLI 0
// and moves VCBASE by fewer than 40: every following row shows the matrix shifted to the right.
#include "video/vic.h"
#include "video/vic_tables.h"
#include <cstring>

// Fills `fetch` with the line's end state and sets up the drawing state (line buffer, RC, VC,
// display state, DisplayFromColumn) for what the line's columns show. False, changing nothing,
// when the condition stayed as the line's start decided it.
bool TVIC::FetchLineByCycle(TLineFetch& fetch) {
    const bool inRange = RasterLine >= 48 && RasterLine <= 247 && DisplayEnableLatch;
    auto badLine = [&](uint8_t control1) { return inRange && (RasterLine & 7) == (control1 & 7); };

    // Does the condition differ from the line's start in cycles 15-54, where the c-accesses are?
    // Changes only at the edges (before cycle 15, after cycle 54) keep the decision of the line's
    // start: there the processor's timing around BA is not exact enough yet to place them.
    {
        const bool first = badLine(LineStartRegisters.Values[0x11]);
        uint8_t control1 = LineStartRegisters.Values[0x11];
        bool changes = false;
        int w = 0;
        for (int t = 15; t <= 54 && !changes; ++t) {
            for (; w < LineWriteCount && LineWrites[w].Cycle + 1 < t; ++w)
                if (LineWrites[w].Index == 0x11) control1 = LineWrites[w].Value;
            changes = badLine(control1) != first;
        }
        if (!changes) return false;
    }

    uint8_t line[40], colors[40];
    std::memcpy(line, LineBadStart ? LineMatrixIn : MatrixLine, sizeof line);
    std::memcpy(colors, LineBadStart ? LineColorIn : ColorLine, sizeof colors);
    uint8_t shownCode[40] = {}, shownColor[40] = {};
    int firstShown = 40;
    uint16_t firstShownCounter = 0;

    uint8_t control1 = LineStartRegisters.Values[0x11];
    uint8_t pointers = LineStartRegisters.Values[0x18];
    bool display = LineDisplayIn;
    uint16_t base = LineVideoCounter, counter = LineVideoCounter, rowCounter = LineRowCounterIn;
    uint16_t shownRowCounter = rowCounter;
    int vmli = 0, baCycles = 0, w = 0;
    for (int t = 1; t <= 58; ++t) { // the chip's cycles; a write of cycle n counts from cycle n + 1
        for (; w < LineWriteCount && LineWrites[w].Cycle + 1 < t; ++w) {
            if (LineWrites[w].Index == 0x11) control1 = LineWrites[w].Value;
            if (LineWrites[w].Index == 0x18) pointers = LineWrites[w].Value;
        }
        const bool bad = badLine(control1);
        if (bad) display = true;
        if (t == 14) {
            counter = base;
            vmli = 0;
            if (bad) rowCounter = 0;
            shownRowCounter = rowCounter;
        }
        if (t >= 16 && t <= 55 && display) { // g-access
            const int k = t - 16;
            if (firstShown == 40) {
                firstShown = k;
                firstShownCounter = counter;
            }
            shownCode[k] = line[vmli];
            shownColor[k] = colors[vmli];
            vmli = vmli < 39 ? vmli + 1 : 39;
            counter = (counter + 1) & 0x3FF;
        }
        const bool ba = bad && t >= 12 && t <= 54;
        baCycles = ba ? baCycles + 1 : 0;
        if (ba && t >= 15) { // c-access
            if (baCycles > 3) {
                const uint8_t* matrix = ResolveAddress((pointers & 0xF0u) << 6);
                line[vmli] = matrix[counter];
                colors[vmli] = ColorRAM[counter] & 0x0F;
            } else {
                line[vmli] = 0xFF;
                colors[vmli] = 0x0F;
            }
        }
        if (t == 58) {
            if (rowCounter == 7) {
                base = counter;
                display = false;
            }
            if (bad) display = true;
            if (display) rowCounter = (rowCounter + 1) & 7;
        }
    }

    std::memcpy(fetch.Matrix, line, sizeof line);
    std::memcpy(fetch.Color, colors, sizeof colors);
    fetch.VideoCounterBase = base;
    fetch.RowCounter = rowCounter;
    fetch.Display = display;

    // What the columns show.
    std::memcpy(MatrixLine, shownCode, sizeof MatrixLine);
    std::memcpy(ColorLine, shownColor, sizeof ColorLine);
    for (uint32_t c = 0; c < 40; ++c)
        ColorWords[c] = ColorLine[c] * vic_detail::kEightPixels;
    MatrixWordsReady = false;
    DisplayState = firstShown < 40;
    DisplayFromColumn = firstShown;
    RowCounter = shownRowCounter;
    VideoCounter = uint16_t((firstShownCounter - firstShown) & 0x3FF);
    return true;
}

// The line's end state from the fetch: the line buffer, VCBASE, RC and the display state, and the
// next line's RC as the whole-line drawing expects it (reset ahead of a bad line).
void TVIC::ApplyLineFetch(const TLineFetch& fetch) {
    std::memcpy(MatrixLine, fetch.Matrix, sizeof MatrixLine);
    std::memcpy(ColorLine, fetch.Color, sizeof ColorLine);
    for (uint32_t c = 0; c < 40; ++c)
        ColorWords[c] = ColorLine[c] * vic_detail::kEightPixels;
    MatrixWordsReady = false;
    VideoCounterBase = int16_t(fetch.VideoCounterBase);
    VideoCounter = fetch.VideoCounterBase;
    DisplayState = fetch.Display;
    RowCounter = RowCounterIn = fetch.RowCounter;
    const uint32_t next = RasterLine + 1u;
    if (next >= 48 && next <= 247 && (next & 7) == YScroll && DisplayEnableLatch) RowCounter = 0;
}
