// VIC-II video chip (PAL 6569, or the later 8565), emulated one raster line at a time.
//
// Once per raster line the machine calls StepLine: the raster counter advances, the raster interrupt
// fires, the bad-line condition is decided, the line is drawn into a 384 x 272 frame buffer of colour
// numbers, the sprite data counters run and the processor's cycles for the line are returned (63, or
// 23 on a bad line, less 2 per sprite row fetched), together with whether the step ended a frame.
// With the standard timing the chip also plans the line's bus: the cycles in which it holds BA low
// for its fetches (BALow), where the machine stops the processor; a write to $D011 or to a sprite
// register inside the line plans the rest of the line again (RetimeBus).
// Between two line steps the processor reaches the registers and the colour RAM through
// ReadRegister/WriteRegister/ReadColorRAM/WriteColorRAM.
//
// The chip's outputs are fields the machine reads: the interrupt request, the last bus value and the
// line step's result. It calls nobody but the presentation hook, once per drawn frame; the host
// decides which of those frames reach the screen.
//
// A register write inside a line is drawn at its pixel: the machine passes the write's cycle in the
// line (WriteRegisterAt), the chip keeps the line's writes, and at the next line step a line that had
// any is drawn again in segments, each with the values then in force (vic_segments.cpp), together
// with the border flip-flops as the chip switches them and, where a $D011 write moved the bad-line
// condition inside the line, the text/bitmap fetch cycle by cycle (vic_fetch.cpp). Lines without
// writes keep the whole-line drawing. Collisions count from the pixel where they happen
// (ReadRegisterAt).
//
// The two PAL models differ where a colour register ($D020-$D02E) is written inside a line: both
// show the new colour from the second pixel of the cycle after the write; the pixel before it shows
// the old colour on the 6569 and light grey on the 8565 when it takes its colour from that register
// (the 8565's "grey dot", also for a write of the value the register holds).
//
// Not emulated: a sprite's X expansion or multicolour bit changed while it is shown (the segments
// draw it whole with each segment's values), the colour nibble of the $FF fetches of a delayed
// bad line (taken as light grey), the 8565's other differences (the timing of mode and sprite
// multicolour changes inside a line, the light pen).
//
// The state that translated code reads directly (Registers, ColorRAM, LastBusValue) lives in this
// object; the large tables (view table, zero block, frame buffer) are allocated separately, so the
// object itself stays small enough for low memory.
#pragma once
#include <cstdint>
#include <memory>

class TStateArchive;

// What one line step produced.
struct TVICLineStep {
    int32_t Cycles = 0;      // granted to the processor for the line
    bool FrameEnded = false; // the step left line 311 for line 0: the frame is complete
};

class TVIC {
  public:
    static constexpr int kFrameWidth = 384;
    static constexpr int kFrameHeight = 272;
    static constexpr int kFirstDrawnLine = 16; // frame buffer row 0 shows this raster line
    static constexpr int kLinesPerFrame = 312;
    static constexpr uint32_t kConfigurations = 2048;
    // Bus cycles of a line, counted from 0 (the 6569's cycle 1, where the raster line advances).
    static constexpr int kLineCycles = 63;
    static constexpr uint64_t kBadLineBA = ((1ull << 54) - 1) & ~((1ull << 11) - 1); // cycles 11-53

    // 16-colour palette, red, green, blue.
    static const uint8_t Palette[16][3];

    TVIC();
    ~TVIC();
    TVIC(const TVIC&) = delete;
    TVIC& operator=(const TVIC&) = delete;

    // Memory the chip sees: the processor's 64 KB RAM, the 4 KB character ROM and the PLA's video row
    // (2,048 configurations x 16 regions of chip numbers). A null row means the layout of every
    // configuration without cartridge: RAM everywhere, character ROM in regions $1 and $9.
    // Takes effect at the next Reset.
    void Connect(uint8_t* ram, const uint8_t* characterRom, const uint8_t* videoRow = nullptr);
    // The 4 KB the chip sees where the row gives it the cartridge's ROMH ($3000-$3FFF of each bank
    // in the ultimax mode): the upper half of ROMH, or zeros when null. Takes effect at once (the
    // fetch addresses are resolved again, as a change of the cartridge lines also needs).
    void SetCartridgeView(const uint8_t* romHighUpperHalf);

    void Reset();
    // The chip's state and the frame drawn so far saved or loaded (vic_state.cpp).
    void TransferState(TStateArchive& a);
    // Produces the next raster line. The step is filled field by field through a reference: a small
    // struct returned in registers is put together on the stack by narrow stores and read back by
    // one wide load, which the processor cannot forward (a stall of a dozen cycles every line).
    void StepLine(TVICLineStep& step);
    TVICLineStep StepLine() {
        TVICLineStep step;
        StepLine(step);
        return step;
    }
    // A processor write `cycle` cycles into the current line to a register that decides the bus
    // ($D011: the bad-line condition; sprite enable, Y and Y expansion before the sprite DMA check):
    // BALow is planned again from the next cycle on. True when it changed.
    bool RetimeBus(uint32_t index, int32_t cycle);
    // An access `cycle` cycles after the line's start that lies past the line's end (an instruction
    // running over into the next line): the raster counter shows the next line from that line's
    // first cycle (line 0: its second), and the compare made there is not made again by the step.
    void RasterAhead(int32_t cycle);
    static bool DecidesBus(uint32_t index) {
        return index == 0x11 || index == 0x15 || index == 0x17 || (index < 0x10 && (index & 1));
    }
    uint8_t ReadRegister(uint32_t index);
    // A processor read `cycle` cycles after the start of the current line: the collision registers
    // hold the collisions of the pixels drawn up to then.
    uint8_t ReadRegisterAt(uint32_t index, int32_t cycle);
    void WriteRegister(uint32_t index, uint8_t value);
    // A processor write `cycle` cycles after the start of the current line (0 = the 6569's cycle 1):
    // besides taking effect as WriteRegister, it shows from the pixel the chip gives that cycle.
    void WriteRegisterAt(uint32_t index, uint8_t value, int32_t cycle);
    uint8_t ReadColorRAM(uint32_t offset);
    void WriteColorRAM(uint32_t offset, uint8_t value);
    void SetBank(uint32_t bank);
    void TriggerLightPen();
    // Host pointer to what the chip sees at a 14-bit address of its current bank.
    const uint8_t* ResolveAddress(uint32_t address) const;

    // Rendering switch and line timing (script native SetVIC).
    void SetTiming(bool active, int32_t rasterLineCycles, int32_t badLineCycles);
    // Draw one frame in `rate`; kept within 1 and 2^31 - 1.
    void SetFrameSkip(uint32_t rate);
    // Hands the frame buffer to the presentation hook, if one is set.
    void Present();

    // --- fields read or written directly by the machine ---
    uint8_t InterruptRequest = 0;   // read and cleared by the machine when it delivers the IRQ
    uint8_t LastBusValue = 0;       // what unconnected I/O addresses read
    uint32_t Configuration = 0x7DF; // memory configuration number, set by the processor side
    // Register file: every byte is what ReadRegister returns for that index ($1E/$1F before clearing).
    uint8_t Registers[64] = {};
    // One cell per screen position; low nibble written by the processor, high nibble from the bus.
    uint8_t ColorRAM[1024] = {};

    // --- presentation ---
    uint8_t* FrameBuffer = nullptr; // kFrameWidth x kFrameHeight colour numbers, row r = raster line r + 16
    // Called with every drawn frame (not with skipped ones).
    void (*PresentHook)(void* context, const TVIC& vic) = nullptr;
    void* PresentContext = nullptr;
    uint64_t DrawnFrames = 0; // frames drawn since last cleared (title-bar statistics)

    // The chip: 6569 or 8565 (the grey dot of a colour register write); kept over Reset.
    uint16_t Model = 6569;

    // --- timing constants ---
    bool Active = true;
    int32_t RasterLineCycles = 63;
    int32_t BadLineCycles = 23;
    uint32_t FrameSkipRate = 1;

    // --- raster unit ---
    uint16_t RasterLine = 0;
    uint16_t CompareValue = 0; // 9 bits: $D012 and bit 7 of $D011
    // The next line as an access past the line's end sees the raster counter (-1: not yet reached).
    int32_t RasterAheadLine = -1;
    bool DisplayEnableLatch = false; // bit 4 of $D011 sampled at line 48
    uint16_t YScroll = 0, XScroll = 0;
    bool ColumnSelect = false; // 40 columns when set
    uint16_t WindowTop = 55, WindowBottom = 247;
    uint32_t DisplayMode = 0; // bit 2 ECM, bit 1 BMM, bit 0 MCM
    uint16_t RowCounter = 7;  // RC
    uint16_t VideoCounter = 0;
    int16_t VideoCounterBase = 0;
    bool DisplayState = false;   // on after a bad line, off after row 7
    bool VerticalBorder = false; // on: the whole line is border

    // --- bus timing (standard timing only; 0 otherwise) ---
    // BA low in cycle c of the current line (bit c, 0-62): the processor stops at its next read and
    // goes on when BA is high again; in the first three cycles it still writes. On a bad line cycles
    // 11-53 (the character fetches 14-53), for a sprite n whose data are fetched cycles 54 + 2n to
    // 58 + 2n (the fetches in the last two), those past 62 in the next line (BALowNext).
    bool BusTimed = true; // the standard timing (SetTiming)
    uint64_t BALow = 0, BALowNext = 0;
    uint64_t BadLineBA = 0;     // of BALow: the bad line's cycles
    uint64_t SpriteBAEarly = 0; // of BALow: sprites 3-7 fetched at the start of this line
    // Sprite DMA as the bus sees it: on from the check in cycle 54 (Y = raster, enabled) until
    // the data counter base reaches 63; the base steps by 3 in cycle 14 while the expansion
    // flip-flop is set (every second line for a Y-expanded sprite).
    uint8_t SpriteDMAOn = 0, SpriteExpandFlip = 0xFF;
    uint8_t SpriteDMABase[8] = {63, 63, 63, 63, 63, 63, 63, 63};
    uint8_t SpriteDMA = 0;        // sprites whose data the current line fetches (3-7: in the next)
    uint8_t SpriteFetchEarly = 0; // sprites 3-7 whose data came at the current line's start
    // The state before the current line's DMA check, for checking again after a write.
    uint8_t SpriteDMAOnBefore = 0, SpriteExpandFlipBefore = 0xFF;

    // --- registers kept in decoded form ---
    uint16_t SpriteX[8] = {}; // 9 bits, bit 8 from $D010
    uint8_t Control1 = 0, Control2 = 0, MemoryPointers = 0;
    uint8_t InterruptLatch = 0;  // $D019 without the unused bits
    uint8_t InterruptEnable = 0; // $D01A low nibble

    // --- sprite unit ---
    int16_t SpriteCounter[8] = {63, 63, 63, 63, 63, 63, 63, 63}; // 0-63 in steps of 3; 63 finished
    uint16_t SpriteActive = 0;                                   // bit n: sprite n is being displayed
    bool LightPenDone = false;

    // --- memory view ---
    uint16_t BankBase = 0;
    const uint8_t* MatrixBase = nullptr;
    const uint8_t* CharacterBase = nullptr;
    const uint8_t* BitmapBase = nullptr;

    // --- frame skip ---
    int32_t FrameSkipCountdown = 1;
    bool SkipFrame = false;

  private:
    // registers and interrupts (vic_registers.cpp)
    void RaiseSource(uint8_t bit);
    void MergeCollisions(uint8_t spriteSprite, uint8_t spriteBackground);
    void SetCompareValue(uint16_t value);
    void ResolveBases();
    void BuildViewTable();
    // $D012 and bit 7 of $D011 show the raster line (once per line: kept inline).
    void UpdateRasterRegisters() {
        const uint32_t line = CounterLine();
        Registers[0x12] = uint8_t(line);
        Registers[0x11] = uint8_t((Control1 & 0x7F) | ((line >> 1) & 0x80));
    }
    // The raster counter's value: the line, or the next one once an access past the line's end reached it.
    uint32_t CounterLine() const { return RasterAheadLine >= 0 ? uint32_t(RasterAheadLine) : RasterLine; }
    void UpdateDisplayMode();
    void UpdateColor(uint32_t index);
    void ApplyDrawingWrite(uint32_t index, uint8_t value);
    // timing (vic_timing.cpp)
    bool BadLineCondition() const {
        return RasterLine >= 48 && RasterLine <= 247 && (RasterLine & 7) == YScroll && DisplayEnableLatch;
    }
    [[gnu::noinline]] int32_t PlanLineBus(bool badLine);
    void StepSpriteDMA();
    void CheckSpriteDMA();
    [[gnu::noinline]] void PlanBus();
    [[gnu::noinline]] int32_t StolenCycles() const;
    int32_t StepSprites();
    void FindSpriteStarts();
    void EndOfFrame();
    // drawing (vic_draw.cpp, vic_sprites.cpp)
    int32_t DrawLine(bool badLine, int32_t cycles);
    void DrawGraphics(uint8_t* row);
    template <bool Foreground>
    void DrawGraphicsAs(uint8_t* row);
    void DrawIdle(uint8_t* row);
    void PrepareMatrixWords();
    void DrawSprites(uint8_t* row, int from = 0, int to = kFrameWidth);
    void AddCollision(int column, uint8_t spriteSprite, uint8_t spriteBackground);
    void MergeCollisionsBefore(int column);
    void BuildDrawingCaches();
    // segments of a line with writes (vic_segments.cpp)
    // The registers drawing reads, as written ($11, $16, $18 without the bits read back).
    struct TDrawingRegisters {
        uint8_t Values[0x2F];
    };
    void CaptureDrawingRegisters(TDrawingRegisters& to) const;
    void LoadDrawingRegisters(const TDrawingRegisters& from);
    void FinishLine();
    void RedrawLine();
    void DrawContent(uint8_t* row, bool verticalBorder, int from, int to);
    void MarkGreyDot(uint8_t* row, uint32_t index, int column, bool mainBorder, bool contentBorder);
    void BorderComparator(int at, uint8_t control1, uint8_t control2, bool& mainBorder,
                          bool& verticalBorder) const;
    void RowComparison(uint8_t control1, bool& verticalBorder) const;
    static int SpriteColumn(uint32_t x);
    void StartMatchingSprites();
    bool ChangesLineDrawing(uint32_t index, uint8_t value) const;
    void ExpansionWrittenAt(uint8_t value, int32_t cycle);
    bool SpriteStartsInLine(uint16_t (&startX)[8]) const;
    // presentation (vic_present.cpp)
    void AdvanceFrameSkip();

    uint8_t* Ram = nullptr;
    const uint8_t* CharacterRom = nullptr;
    const uint8_t* VideoRow = nullptr;
    const uint8_t* CartridgeHigh = nullptr;

    struct Tables;
    std::unique_ptr<Tables> LookupTables;

    // Line work areas.
    uint8_t MatrixLine[40] = {};
    uint8_t ColorLine[40] = {};
    uint64_t ColorWords[40] = {}; // the colour line as eight-pixel words
    // The matrix line's nibbles as eight-pixel words (the bitmap modes' colours), made on first use.
    uint64_t MatrixHighWords[40] = {}, MatrixLowWords[40] = {};
    bool MatrixWordsReady = false;
    // 4 zero bytes, one foreground byte per character column (bit 7 leftmost), 4 zero bytes, then
    // padding so that 8-byte loads at any sprite position stay inside.
    uint8_t ForegroundLine[56] = {};
    uint8_t SpriteOwner[kFrameWidth + 8] = {}; // + the last eight-pixel store's overhang
    uint64_t BackgroundWord[4] = {};           // backgrounds 0-3, each colour x $0101010101010101
    uint32_t BorderWord = 0;                   // border colour x $01010101
    // Low eight bits of the raster lines on which an enabled sprite starts (from $D015 and the Y
    // registers; rebuilt after they change).
    uint64_t SpriteStarts[4] = {};
    bool SpriteStartsStale = true;

    // The current line as its step drew it, for drawing it again in segments (vic_segments.cpp).
    struct TLineWrite {
        uint8_t Cycle, Index, Value;
    };
    int WriteColumn(const TLineWrite& write) const;
    bool Redrawing = false;                // RedrawLine is drawing the line again
    const uint8_t* LineSpriteData[8] = {}; // where the line's sprite rows were read from
    uint8_t LineSpriteDataSet = 0;         // ... for these sprites
    static constexpr int kMaxLineWrites = 64;
    TLineWrite LineWrites[kMaxLineWrites] = {};
    int32_t LineWriteCount = 0;
    bool LineDrawn = false; // the step drew the current line's row
    // What the next step is to finish of the current line first.
    enum : uint8_t { kLineRedraw = 1, kLineCollisions = 2 };
    uint8_t LineEndWork = 0;
    bool MainBorder = true;         // the main border flip-flop (set: border) at the current pixel
    bool LineMainBorder = true;     // ... and at the current line's start
    bool LineVerticalStart = false; // the vertical border flip-flop at the line's start
    uint16_t LineVideoCounter = 0, LineRowCounter = 0;
    bool LineDisplayState = false;
    uint16_t LineSpriteActive = 0;
    int16_t LineSpriteCounter[8] = {};
    TDrawingRegisters LineStartRegisters = {}; // at the line's start
    // Collisions drawn in the current line and not yet in $D01E/$D01F: each from its frame column on.
    struct TPendingCollision {
        int16_t Column;
        uint8_t SpriteSprite, SpriteBackground;
    };
    static constexpr int kMaxPendingCollisions = 16;
    TPendingCollision PendingCollisions[kMaxPendingCollisions] = {};
    int32_t PendingCollisionCount = 0;
    int32_t LineCollisionsRead = 0; // the frame column up to which the line's reads took them

    // The text/bitmap fetch of a line whose bad-line condition changed inside it, cycle by cycle
    // (vic_fetch.cpp): what the line started from, and what its columns show.
    uint16_t RowCounterIn = 7;     // RC after the last line's cycle 58, before any bad line reset
    uint16_t LineRowCounterIn = 7; // ... as the current line started with it
    bool LineDisplayIn = false;    // the display state at the current line's start
    uint8_t LineMatrixIn[40] = {}, LineColorIn[40] = {}; // the line buffer before a bad line's fetch
    bool LineBadStart = false;                           // the current line started as a bad line
    int32_t DisplayFromColumn = 0; // columns before it are in idle state (display state later on)
    struct TLineFetch {
        uint8_t Matrix[40], Color[40]; // the line buffer at the line's end
        uint16_t VideoCounterBase, RowCounter;
        bool Display;
    };
    bool FetchLineByCycle(TLineFetch& fetch);
    void ApplyLineFetch(const TLineFetch& fetch);
};
