// VIC-II life cycle, raster and bad-line timing, sprite DMA and the frame end.
#include "video/vic.h"
#include "video/vic_tables.h"
#include <array>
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
    RasterAheadLine = -1;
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
    BusTimed = RasterLineCycles == kLineCycles && BadLineCycles == 23;
    BALow = BALowNext = BadLineBA = SpriteBAEarly = 0;
    SpriteDMAOn = SpriteDMA = SpriteDMAOnBefore = SpriteFetchEarly = 0;
    SpriteExpandFlip = SpriteExpandFlipBefore = 0xFF;
    for (auto& base : SpriteDMABase)
        base = 63;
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
    BusTimed = RasterLineCycles == kLineCycles && BadLineCycles == 23;
}

void TVIC::RasterAhead(int32_t cycle) {
    if (RasterAheadLine >= 0 || cycle < RasterLineCycles) return;
    const bool wraps = RasterLine >= kLinesPerFrame - 1;
    if (wraps && cycle == RasterLineCycles) return; // line 0 starts one cycle late
    RasterAheadLine = wraps ? 0 : RasterLine + 1;
    UpdateRasterRegisters();
    if (uint32_t(RasterAheadLine) == CompareValue) RaiseSource(0x01);
}

void TVIC::StepLine(TVICLineStep& step) {
    // The line that ends: drawn again in segments if registers changed inside it or its border was
    // open at its start (with the vertical border comparison of its cycle 63; without writes it
    // decides nothing the next line's left comparison does not).
    if (LineEndWork) [[unlikely]]
        FinishLine();
    LineDrawn = false;

    int32_t cycles = RasterLineCycles;
    const bool frameEnded = RasterLine == kLinesPerFrame - 1;
    if (frameEnded)
        EndOfFrame();
    else
        ++RasterLine;
    const bool compared = RasterAheadLine >= 0;
    RasterAheadLine = -1;
    UpdateRasterRegisters();

    if (RasterLine == CompareValue && !compared) RaiseSource(0x01);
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
    // The standard timing plans the bus cycle by cycle; the cycles are then what the chip leaves the
    // processor at most (the machine stops it where BA is low). Other timings keep one block.
    if (BusTimed) [[likely]] {
        // A line without a bad line or sprites after one such leaves every part of the plan at 0.
        if (badLine || (SpriteDMAOn | SpriteDMA | Registers[0x15]) || (BALow | BALowNext)) [[unlikely]]
            cycles = PlanLineBus(badLine);
        else
            cycles = kLineCycles;
    } else {
        BALow = BALowNext = BadLineBA = SpriteBAEarly = 0;
        SpriteDMA = SpriteFetchEarly = 0;
    }
    step.Cycles = cycles;
    step.FrameEnded = frameEnded;
}

// The line's bus plan; returns the cycles the chip leaves the processor at most.
int32_t TVIC::PlanLineBus(bool badLine) {
    BadLineBA = badLine ? kBadLineBA : 0;
    SpriteBAEarly = BALowNext;
    SpriteFetchEarly = SpriteDMA & 0xF8;
    if (Registers[0x15] && SpriteStartsStale) FindSpriteStarts();
    if (SpriteDMAOn ||
        (Registers[0x15] && ((SpriteStarts[uint8_t(RasterLine) >> 6] >> (RasterLine & 63)) & 1))) {
        StepSpriteDMA();
        PlanBus();
    } else {
        SpriteDMA = SpriteDMAOnBefore = 0;
        SpriteExpandFlipBefore = SpriteExpandFlip;
        BALow = SpriteBAEarly | BadLineBA;
        BALowNext = 0;
    }
    return BALow ? kLineCycles - StolenCycles() : kLineCycles;
}

// The sprite DMA of the line: the data counter bases step in cycle 14 (and DMA ends at 63), then
// the check of cycle 54 turns DMA on for the enabled sprites whose Y is the raster line.
void TVIC::StepSpriteDMA() {
    for (uint32_t on = SpriteDMAOn; on; on &= on - 1) {
        const int n = __builtin_ctz(on);
        if ((SpriteExpandFlip >> n) & 1) SpriteDMABase[n] = uint8_t(SpriteDMABase[n] + 3);
        if (SpriteDMABase[n] >= 63) SpriteDMAOn &= uint8_t(~(1u << n));
    }
    // The check again after a write restores this (the bases of the sprites it starts do not
    // matter before).
    SpriteDMAOnBefore = SpriteDMAOn;
    SpriteExpandFlipBefore = SpriteExpandFlip;
    CheckSpriteDMA();
}

// Cycle 54: the expansion flip-flops of Y-expanded sprites toggle (the others stay set), and DMA
// starts for each enabled sprite whose Y is the raster line's low byte (its base at 0, the
// flip-flop of an expanded one reset). Every sprite with DMA on fetches its data in this line.
void TVIC::CheckSpriteDMA() {
    const uint8_t expand = Registers[0x17];
    SpriteExpandFlip = uint8_t((SpriteExpandFlip ^ expand) | ~expand);
    const uint8_t line = uint8_t(RasterLine);
    if (SpriteStartsStale) FindSpriteStarts();
    if (!((SpriteStarts[line >> 6] >> (line & 63)) & 1)) {
        SpriteDMA = SpriteDMAOn;
        return; // no enabled sprite has this Y
    }
    for (uint32_t idle = Registers[0x15] & ~SpriteDMAOn & 0xFF; idle; idle &= idle - 1) {
        const int n = __builtin_ctz(idle);
        if (Registers[1 + 2 * n] != line) continue;
        const uint8_t bit = uint8_t(1 << n);
        SpriteDMAOn |= bit;
        SpriteDMABase[n] = 0;
        if (expand & bit) SpriteExpandFlip &= uint8_t(~bit);
    }
    SpriteDMA = SpriteDMAOn;
}

namespace {
// For each set of sprites with DMA: the cycles of the line and of the next with BA low. Sprite n
// holds BA low from cycle 54 + 2n for five cycles (three of warning, two of fetches).
struct TSpriteBus {
    uint64_t Line, Next;
};
constexpr std::array<TSpriteBus, 256> kSpriteBus = [] {
    std::array<TSpriteBus, 256> table{};
    for (uint32_t sprites = 0; sprites < 256; ++sprites)
        for (int n = 0; n < 8; ++n) {
            if (!((sprites >> n) & 1)) continue;
            for (int cycle = 54 + 2 * n; cycle < 59 + 2 * n; ++cycle) {
                if (cycle < TVIC::kLineCycles)
                    table[sprites].Line |= 1ull << cycle;
                else
                    table[sprites].Next |= 1ull << (cycle - TVIC::kLineCycles);
            }
        }
    return table;
}();
} // namespace

// BALow from its parts; sprites 3-7 reach into the next line.
void TVIC::PlanBus() {
    const TSpriteBus& sprites = kSpriteBus[SpriteDMA];
    BALow = SpriteBAEarly | BadLineBA | sprites.Line;
    BALowNext = sprites.Next;
}

// The cycles of the current line in which the chip itself uses the processor's half of the bus.
int32_t TVIC::StolenCycles() const {
    int32_t stolen = BadLineBA ? 40 : 0;
    // The fetch cycles of the sprites whose data come in this line: 0-2 at its end; 3-7 (decided a
    // line before) at its start.
    for (uint32_t sprites = (SpriteDMA & 0x07) | SpriteFetchEarly; sprites; sprites &= sprites - 1)
        stolen += 2;
    return stolen;
}

bool TVIC::RetimeBus(uint32_t index, int32_t cycle) {
    if (!BusTimed) return false;
    const uint64_t before = BALow;
    const uint64_t later = cycle + 1 >= kLineCycles ? 0 : ~0ull << (cycle + 1);
    if (index == 0x11) {
        // DEN set in any cycle of line 48 allows bad lines in the frame.
        if (RasterLine == 48 && (Control1 & 0x10)) DisplayEnableLatch = true;
        BadLineBA = (BadLineBA & ~later) | (BadLineCondition() ? kBadLineBA & later : 0);
    } else if (cycle < 54) {
        SpriteDMAOn = SpriteDMAOnBefore;
        SpriteExpandFlip = SpriteExpandFlipBefore;
        CheckSpriteDMA();
    } else {
        return false;
    }
    PlanBus();
    return BALow != before;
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
        } else if (BusTimed ? !(SpriteExpandFlip & bit) : (expandY & bit) && ((y ^ line) & 1)) {
            // The row is shown a second time: the expansion flip-flop is reset (with the standard
            // timing it is kept as the chip switches it; else every second line of an expanded
            // sprite).
            continue;
        } else {
            // Six bits, ending at 63 exactly (a crunched counter wraps past it first).
            SpriteCounter[n] = int16_t((SpriteCounter[n] + 3) & 63);
            cost += 2;
            if (SpriteCounter[n] == 63) SpriteActive &= uint16_t(~bit);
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
