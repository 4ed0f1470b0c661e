#include "pla/pla.h"

namespace {

// The equations are written as the conditions under which each active-low output is pulled low.
// Signal names follow the pins; a trailing N marks a pin whose high level means "not asserted".
constexpr uint8_t Output(uint16_t input) {
    auto bit = [input](int n) { return ((input >> n) & 1) != 0; };
    const bool va12 = bit(0), casN = bit(1), loram = bit(2), hiram = bit(3), charen = bit(4);
    const bool va14N = bit(5), a15 = bit(6), a14 = bit(7), aecN = bit(8), rw = bit(9);
    const bool va13 = bit(10), exromN = bit(11), a13 = bit(12), ba = bit(13), a12 = bit(14);
    const bool gameN = bit(15);

    const bool cpu = !aecN; // the processor owns the bus
    const bool vic = aecN;
    const bool normal = gameN;                       // no cartridge, or an 8K cartridge
    const bool cart16k = !exromN && !gameN;          // 16K cartridge
    const bool ultimax = exromN && !gameN;           // ultimax cartridge
    const bool ioRegion = a15 && a14 && !a13 && a12; // $D000-$DFFF
    // Reads of I/O need BA high; writes always reach it.
    const bool ioCycle = cpu && (rw ? ba : true);

    const bool basic = loram && hiram && a15 && !a14 && a13 && cpu && rw && normal;
    const bool kernal = hiram && a15 && a14 && a13 && cpu && rw && (normal || cart16k);
    // With CHAREN low either HIRAM or LORAM shows the character ROM: port bits 001 read it too.
    const bool charom = (hiram && !charen && ioRegion && cpu && rw && normal) ||
                        (loram && !charen && ioRegion && cpu && rw && normal) ||
                        (hiram && !charen && ioRegion && cpu && rw && cart16k) ||
                        (va14N && vic && (normal || cart16k) && !va13 && va12);
    const bool io = ioRegion && ioCycle && (((hiram || loram) && charen && (normal || cart16k)) || ultimax);
    const bool roml = (loram && hiram && a15 && !a14 && !a13 && cpu && rw && !exromN) ||
                      (a15 && !a14 && !a13 && cpu && ultimax);
    const bool romh = (hiram && a15 && !a14 && a13 && cpu && rw && cart16k) ||
                      (a15 && a14 && a13 && cpu && ultimax) || (vic && ultimax && va13 && va12);
    // Ultimax leaves $1000-$7FFF and $A000-$CFFF unmapped.
    const bool ultimaxHole = ultimax && ((!a15 && !a14 && (a12 || a13)) || (!a15 && a14) ||
                                         (a15 && !a14 && a13) || (a15 && a14 && !a13 && !a12));
    // Any read that a ROM or I/O answers, any write that reaches I/O, and the ultimax holes keep
    // the RAM deselected; a read of the I/O area while BA is low reaches RAM instead.
    const bool ioAreaBusy = ioRegion && cpu && (rw ? ba : true) &&
                            (((hiram || loram) && charen && (normal || cart16k)) || ultimax);
    const bool ramOff = casN || basic || kernal || charom || ioAreaBusy || roml || romh || ultimaxHole;
    const bool grw = !casN && ioRegion && cpu && !rw; // colour RAM write strobe (active low)

    uint8_t out = 0xFF;
    if (roml) out &= ~0x01;
    if (io) out &= ~0x02;
    if (grw) out &= ~0x04;
    if (charom) out &= ~0x08;
    if (kernal) out &= ~0x10;
    if (basic) out &= ~0x20;
    if (!ramOff) out &= ~0x40;
    if (romh) out &= ~0x80;
    return out;
}

constexpr TChip Chip(uint8_t output) {
    constexpr struct {
        uint8_t Mask;
        TChip Chip;
    } kOrder[] = {{0x01, ChipCartridgeLow}, {0x02, ChipIO},  {0x08, ChipCharacterRom}, {0x10, ChipKernal},
                  {0x20, ChipBasic},        {0x40, ChipRam}, {0x80, ChipCartridgeHigh}};
    for (const auto& o : kOrder)
        if ((output & o.Mask) == 0) return o.Chip;
    return ChipNone;
}

// The tables are computed by the compiler: the program starts with them in place.
struct TTables {
    uint8_t Truth[65536] = {};
    TChip Read[kConfigurationCount][kRegionCount] = {};
    TChip Write[kConfigurationCount][kRegionCount] = {};
    TChip Video[kConfigurationCount][kRegionCount] = {};
};

constexpr TTables BuildPLATables() {
    TTables t;
    for (uint32_t i = 0; i < 65536; i++)
        t.Truth[i] = Output(uint16_t(i));

    for (uint32_t c = 0; c < kConfigurationCount; c++) {
        for (uint32_t r = 0; r < kRegionCount; r++) {
            uint32_t w = 0;
            if (c & 0x001) w += 0x0004;
            if (c & 0x002) w += 0x0008;
            if (c & 0x004) w += 0x0010;
            if (c & 0x008) w += 0x0800;
            if (c & 0x010) w += 0x8000;
            if (c & 0x020) w += 0x0002;
            if (c & 0x040) w += 0x2000;
            if (r & 1) w += 0x4001;
            if (r & 2) w += 0x1400;
            w += (r & 4) ? 0x0080 : 0x0020;
            if (r & 8) w += 0x0040;
            t.Read[c][r] = Chip(t.Truth[w + 0x200]);
            t.Write[c][r] = Chip(t.Truth[w]);

            // The video chip's access: its own address lines from the region, the processor's
            // address lines A12-A15 from configuration bits 7-10, /AEC high.
            uint32_t v = w;
            if (!(r & 1)) v += 0x4000;
            if (!(r & 2)) v += 0x1000;
            if (!(r & 4)) v += 0x0080;
            if (!(r & 8)) v += 0x0040;
            if (!(c & 0x080)) v -= 0x4000;
            if (!(c & 0x100)) v -= 0x1000;
            if (!(c & 0x200)) v -= 0x0080;
            if (!(c & 0x400)) v -= 0x0040;
            v += 0x100;
            t.Video[c][r] = Chip(t.Truth[(v + 0x200) & 0xFFFF]);
        }
    }
    return t;
}

constexpr TTables kTables = BuildPLATables();

} // namespace

uint8_t PLAOutput(uint16_t input) {
    return Output(input);
}

TChip PLAChip(uint8_t output) {
    return Chip(output);
}

const uint8_t (&PLATruthTable)[65536] = kTables.Truth;
const TChip (&PLAReadRow)[kConfigurationCount][kRegionCount] = kTables.Read;
const TChip (&PLAWriteRow)[kConfigurationCount][kRegionCount] = kTables.Write;
const TChip (&PLAVideoRow)[kConfigurationCount][kRegionCount] = kTables.Video;
