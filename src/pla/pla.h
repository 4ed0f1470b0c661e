// The PLA: which chip answers a processor read, a processor write or a video-chip read, for every
// memory configuration and 4 KB region.
//
// The 65,536-entry truth table is computed from the logic equations of the C64's PLA (906114-01),
// one output byte per 16-bit input word. Three rows per configuration are derived from it
// (BuildPLATables, which the compiler evaluates: the program starts with both in place); the
// processor's handler tables and the video chip's view table are built from those rows.
//
// Input word bits: 0 VA12, 1 /CAS, 2 LORAM, 3 HIRAM, 4 CHAREN, 5 /VA14, 6 A15, 7 A14, 8 /AEC
// (set while the video chip owns the bus), 9 R/W, 10 VA13, 11 /EXROM, 12 A13, 13 BA, 14 A12,
// 15 /GAME. Output bits (active low): 0 ROML, 1 I/O, 2 GR/W, 3 CHAROM, 4 KERNAL, 5 BASIC,
// 6 CASRAM, 7 ROMH.
#pragma once
#include <cstdint>

// Chip numbers used in the derived rows.
enum TChip : uint8_t {
    ChipNone = 0,
    ChipCartridgeLow = 1,
    ChipIO = 2,
    ChipCharacterRom = 3,
    ChipKernal = 4,
    ChipBasic = 5,
    ChipRam = 6,
    ChipCartridgeHigh = 7,
};

inline constexpr uint32_t kConfigurationCount = 2048;
inline constexpr uint32_t kRegionCount = 16;

// Configuration number bits: 0 LORAM, 1 HIRAM, 2 CHAREN, 3 EXROM not asserted, 4 GAME not
// asserted, 5 always 0, 6-10 always 1 for the processor. The processor uses its rows at
// (configuration OR $40), the video chip at (configuration with bit 6 cleared).
inline constexpr uint32_t kConfigurationBase = 0x7C0;
inline constexpr uint32_t kNoCartridge = 0x18;

// The PLA's output byte for a 16-bit input word.
uint8_t PLAOutput(uint16_t input);
// The chip selected by an output byte: the lowest active-low select bit in the order 0, 1, 3-7.
TChip PLAChip(uint8_t output);

extern const uint8_t (&PLATruthTable)[65536];
extern const TChip (&PLAReadRow)[kConfigurationCount][kRegionCount];
extern const TChip (&PLAWriteRow)[kConfigurationCount][kRegionCount];
extern const TChip (&PLAVideoRow)[kConfigurationCount][kRegionCount];
