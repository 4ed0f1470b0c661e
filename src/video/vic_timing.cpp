// VIC-II life cycle, raster and bad-line timing, sprite DMA and the frame end.
#include "video/vic.h"
#include "video/vic_tables.h"
#include <cstring>

TVIC::TVIC() : LookupTables(std::make_unique<Tables>()) {
    std::memset(LookupTables->zero, 0, sizeof LookupTables->zero);
    std::memset(LookupTables->frame, 0, sizeof LookupTables->frame);
    for (auto& entry : LookupTables->view)
        entry = LookupTables->zero;
    FrameBuffer = LookupTables->frame;
    Registers[0x19] = 0x70;
    Registers[0x1A] = 0xF0;
    for (int i = 0x2F; i < 0x40; ++i)
        Registers[i] = 0xFF;
}

TVIC::~TVIC() = default;

void TVIC::Reset() {
    BuildViewTable();
    for (int i = 0; i < 0x2F; ++i)
        Registers[i] = 0;
    for (int i = 0x20; i < 0x2F; ++i)
        Registers[i] = 0xF0;
    for (int i = 0x2F; i < 0x40; ++i)
        Registers[i] = 0xFF;
    Registers[0x16] = 0xC0;
    Registers[0x18] = 0x01;
    Registers[0x19] = 0x70;
    Registers[0x1A] = 0xF0;
    for (auto& x : SpriteX)
        x = 0;
    Control1 = Control2 = MemoryPointers = 0;
    InterruptLatch = InterruptEnable = 0;
    InterruptRequest = 0;
    BankBase = 0;
    const uint8_t* ramZero = Ram ? Ram : LookupTables->zero;
    MatrixBase = CharacterBase = BitmapBase = ramZero;

    RasterLine = 0xFFFF; // one before line 0: the first StepLine enters line 0 without a frame end
    CompareValue = 0;
    VideoCounter = 0;
    VideoCounterBase = 0;
    XScroll = YScroll = 0;
    ColumnSelect = false;
    RowCounter = 7;
    WindowTop = 55;
    WindowBottom = 247;
    DisplayMode = 0;
    DisplayEnableLatch = false;
    DisplayState = false;
    VerticalBorder = false;
    LightPenDone = false;
    SpriteActive = 0;
    for (auto& counter : SpriteCounter)
        counter = 63;
    SpriteStartsStale = true;
    LineWriteCount = 0;
    LineDrawn = false;
    LineEndWork = 0;
    PendingCollisionCount = LineCollisionsRead = 0;
    MainBorder = LineMainBorder = true;
    UpdateRasterRegisters();
    BuildDrawingCaches();
    LastBusValue = 0;

    FrameSkipCountdown = int32_t(FrameSkipRate);
    SkipFrame = false;
    DrawnFrames = 0;
}

void TVIC::SetTiming(bool active, int32_t rasterLineCycles, int32_t badLineCycles) {
    Active = active;
    RasterLineCycles = rasterLineCycles;
    BadLineCycles = badLineCycles;
}

void TVIC::StepLine(TVICLineStep& step) {
    // The line that ends: drawn again in segments if registers changed inside it or its border was
    // open at its start; then the vertical border comparison of its cycle 63.
    if (LineEndWork) [[unlikely]]
        FinishLine();
    LineDrawn = false;
    if (RasterLine == WindowBottom)
        VerticalBorder = true;
    else if (RasterLine == WindowTop && (Control1 & 0x10))
        VerticalBorder = false;

    int32_t cycles = RasterLineCycles;
    const bool frameEnded = RasterLine == kLinesPerFrame - 1;
    if (frameEnded)
        EndOfFrame();
    else
        ++RasterLine;
    UpdateRasterRegisters();

    if (RasterLine == CompareValue) RaiseSource(0x01);
    if (RasterLine == 48) DisplayEnableLatch = (Control1 & 0x10) != 0;
    bool badLine = RasterLine >= 48 && RasterLine <= 247 && (RasterLine & 7) == YScroll && DisplayEnableLatch;

    if (!Active || SkipFrame || RasterLine < kFirstDrawnLine ||
        RasterLine >= kFirstDrawnLine + kFrameHeight) {
        if (badLine) cycles = BadLineCycles;
        MainBorder = true;
    } else {
        cycles = DrawLine(badLine, cycles);
    }

    LineSpriteActive = SpriteActive;
    if (Registers[0x15] | SpriteActive) {
        std::memcpy(LineSpriteCounter, SpriteCounter, sizeof SpriteCounter);
        cycles -= StepSprites();
    }
    // The 6569 pulls BA low in cycle 12, three cycles before its first character fetch in cycle 15,
    // and gives the bus back after cycle 54: the processor runs cycles 1-11 and then 55-63 (plus the
    // writes that BA allows; kept in the count). Other timings keep the cycles in one block.
    const bool standard = RasterLineCycles == 63 && BadLineCycles == 23;
    step.Cycles = cycles;
    step.FrameEnded = frameEnded;
    step.CyclesBeforeDMA = badLine && standard ? kCyclesBeforeBadLineDMA : 0;
}

// Sprite data counters, once per line after drawing. Returns the DMA cost in cycles.
int32_t TVIC::StepSprites() {
    uint8_t line = uint8_t(RasterLine);
    if (!SpriteActive) {
        // Every counter rests at 63: only a sprite starting on this line has work.
        if (SpriteStartsStale) FindSpriteStarts();
        if (!((SpriteStarts[line >> 6] >> (line & 63)) & 1)) return 0;
    }
    int32_t cost = 0;
    uint8_t enabled = Registers[0x15];
    uint8_t expandY = Registers[0x17];
    for (int n = 0; n < 8; ++n) {
        uint8_t bit = uint8_t(1 << n);
        uint8_t y = Registers[1 + 2 * n];
        if ((enabled & bit) && y == line) {
            SpriteCounter[n] = 0;
            SpriteActive |= bit;
        } else if (SpriteCounter[n] == 63) {
            continue;
        } else if ((expandY & bit) && ((y ^ line) & 1)) {
            continue; // the row is shown a second time
        } else {
            SpriteCounter[n] = int16_t(SpriteCounter[n] + 3);
            cost += 2;
            if (SpriteCounter[n] >= 63) SpriteActive &= uint16_t(~bit);
        }
    }
    return cost;
}

void TVIC::FindSpriteStarts() {
    SpriteStartsStale = false;
    for (uint64_t& word : SpriteStarts)
        word = 0;
    for (int n = 0; n < 8; ++n)
        if (Registers[0x15] & (1 << n)) {
            uint8_t y = Registers[1 + 2 * n];
            SpriteStarts[y >> 6] |= 1ull << (y & 63);
        }
}

void TVIC::EndOfFrame() {
    RasterLine = 0;
    VideoCounterBase = 0;
    LightPenDone = false;
    AdvanceFrameSkip();
}
