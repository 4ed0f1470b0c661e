#include <algorithm>

#include "support/state_archive.h"
#include "video/vic.h"
#include "video/vic_tables.h"

void TVIC::TransferState(TStateArchive& a) {
    a(InterruptRequest);
    a(LastBusValue);
    a(Configuration);
    a(Registers);
    a(ColorRAM);
    a.Bytes(LookupTables->frame, size_t(kFrameWidth) * kFrameHeight);
    a(Active);
    a(RasterLineCycles);
    a(BadLineCycles);
    a(FrameSkipRate);
    a(RasterLine);
    a(CompareValue);
    a(DisplayEnableLatch);
    a(YScroll);
    a(XScroll);
    a(ColumnSelect);
    a(WindowTop);
    a(WindowBottom);
    a(DisplayMode);
    a(RowCounter);
    a(VideoCounter);
    a(VideoCounterBase);
    a(DisplayState);
    a(VerticalBorder);
    a(SpriteX);
    a(Control1);
    a(Control2);
    a(MemoryPointers);
    a(InterruptLatch);
    a(InterruptEnable);
    a(SpriteCounter);
    a(SpriteActive);
    a(LightPenDone);
    a(BankBase);
    a(FrameSkipCountdown);
    a(SkipFrame);
    a(MatrixLine);
    a(ColorLine);
    a(ColorWords);
    a(MatrixHighWords);
    a(MatrixLowWords);
    a(MatrixWordsReady);
    a(ForegroundLine);
    a(SpriteOwner);
    a(BackgroundWord);
    a(BorderWord);
    a(BALow);
    a(BALowNext);
    a(BadLineBA);
    a(SpriteBAEarly);
    a(SpriteDMAOn);
    a(SpriteExpandFlip);
    a(SpriteDMABase);
    a(SpriteDMA);
    a(SpriteFetchEarly);
    a(SpriteDMAOnBefore);
    a(SpriteExpandFlipBefore);
    a(Model);
    if (!a.Loading()) return;
    // Values that index tables and lines come back in range; the bases and caches are made anew.
    Configuration &= kConfigurations - 1;
    if (Model != 8565) Model = 6569;
    RasterLine = uint16_t(RasterLine % kLinesPerFrame);
    CompareValue &= 0x1FF;
    YScroll &= 7;
    XScroll &= 7;
    DisplayMode &= 7;
    RowCounter &= 7;
    if (VideoCounterBase < 0) VideoCounterBase = int16_t(VideoCounterBase & 0x3FF);
    WindowTop = std::min<uint16_t>(WindowTop, kLinesPerFrame);
    WindowBottom = std::min<uint16_t>(WindowBottom, kLinesPerFrame);
    for (uint16_t& x : SpriteX)
        x &= 0x1FF;
    for (int16_t& c : SpriteCounter)
        c = std::clamp<int16_t>(c, 0, 63);
    BankBase &= 0xC000;
    RasterLineCycles = std::clamp(RasterLineCycles, 1, 1 << 16);
    BadLineCycles = std::clamp(BadLineCycles, 0, RasterLineCycles);
    FrameSkipRate = std::clamp<uint32_t>(FrameSkipRate, 1, INT32_MAX);
    BusTimed = RasterLineCycles == kLineCycles && BadLineCycles == 23;
    constexpr uint64_t kLine = (1ull << kLineCycles) - 1;
    BALow &= kLine;
    BALowNext &= kLine;
    BadLineBA &= kBadLineBA;
    SpriteBAEarly &= kLine;
    for (uint8_t& base : SpriteDMABase)
        base = std::min<uint8_t>(base, 63);
    ResolveBases();
    SpriteStartsStale = true;
    // The drawing of the line in progress starts afresh (its writes and collisions are not kept;
    // the main border flip-flop as after a closed line).
    LineDrawn = false;
    LineEndWork = 0;
    LineWriteCount = PendingCollisionCount = LineCollisionsRead = 0;
    MainBorder = LineMainBorder = true;
    RowCounterIn = RowCounter;
}
