#include <gtest/gtest.h>

#include <string>

#include "pla/pla.h"

namespace {
// One letter per region, $0 to $F: R RAM, B BASIC, K KERNAL, C character ROM, I I/O.
std::string Row(const TChip (&row)[kRegionCount]) {
    std::string s;
    for (TChip chip : row) {
        switch (chip) {
        case ChipRam: s += 'R'; break;
        case ChipBasic: s += 'B'; break;
        case ChipKernal: s += 'K'; break;
        case ChipCharacterRom: s += 'C'; break;
        case ChipIO: s += 'I'; break;
        default: s += '?'; break;
        }
    }
    return s;
}
} // namespace

TEST(PLA, ProcessorRowsOfTheEightConfigurationsInUse) {
    struct {
        uint32_t PortBits; // CHAREN HIRAM LORAM
        const char* Read;
        const char* Write;
    } const cases[] = {
        {0b000, "RRRRRRRRRRRRRRRR", "RRRRRRRRRRRRRRRR"}, {0b001, "RRRRRRRRRRRRRCRR", "RRRRRRRRRRRRRRRR"},
        {0b100, "RRRRRRRRRRRRRRRR", "RRRRRRRRRRRRRRRR"}, {0b010, "RRRRRRRRRRRRRCKK", "RRRRRRRRRRRRRRRR"},
        {0b011, "RRRRRRRRRRBBRCKK", "RRRRRRRRRRRRRRRR"}, {0b101, "RRRRRRRRRRRRRIRR", "RRRRRRRRRRRRRIRR"},
        {0b110, "RRRRRRRRRRRRRIKK", "RRRRRRRRRRRRRIRR"}, {0b111, "RRRRRRRRRRBBRIKK", "RRRRRRRRRRRRRIRR"},
    };
    for (const auto& c : cases) {
        const uint32_t configuration = kConfigurationBase | kNoCartridge | c.PortBits;
        SCOPED_TRACE(c.PortBits);
        EXPECT_EQ(Row(PLAReadRow[configuration | 0x40]), c.Read);
        EXPECT_EQ(Row(PLAWriteRow[configuration | 0x40]), c.Write);
        EXPECT_EQ(Row(PLAVideoRow[configuration & ~0x40u]), "RCRRRRRRRCRRRRRR");
    }
}

TEST(PLA, CartridgeConfigurationsSelectTheCartridgeRoms) {
    // 16K cartridge (EXROM and GAME asserted), all ROMs on: ROML at $8000, ROMH at $A000.
    const uint32_t cart16k = (kConfigurationBase | 0x07) | 0x40;
    EXPECT_EQ(PLAReadRow[cart16k][0x8], ChipCartridgeLow);
    EXPECT_EQ(PLAReadRow[cart16k][0xA], ChipCartridgeHigh);
    EXPECT_EQ(PLAWriteRow[cart16k][0x8], ChipRam);
    // Ultimax (GAME asserted only): ROMH at $E000, $1000-$7FFF unmapped, I/O regardless of the port.
    const uint32_t ultimax = (kConfigurationBase | 0x08) | 0x40;
    EXPECT_EQ(PLAReadRow[ultimax][0xE], ChipCartridgeHigh);
    EXPECT_EQ(PLAReadRow[ultimax][0x4], ChipNone);
    EXPECT_EQ(PLAReadRow[ultimax][0x0], ChipRam);
    EXPECT_EQ(PLAReadRow[ultimax][0xD], ChipIO);
}
