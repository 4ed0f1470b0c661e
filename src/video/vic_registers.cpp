// VIC-II register file, colour RAM, interrupt latches and the chip's view of memory.
#include "pla/pla.h"
#include "video/vic.h"
#include "video/vic_tables.h"

namespace {

enum : uint8_t {
    kControl1 = 0x11,
    kRaster = 0x12,
    kLightPenX = 0x13,
    kLightPenY = 0x14,
    kControl2 = 0x16,
    kMemoryPointers = 0x18,
    kInterruptLatch = 0x19,
    kInterruptEnable = 0x1A,
    kSpriteSpriteCollision = 0x1E,
    kSpriteBackgroundCollision = 0x1F,
    kBorderColor = 0x20,
    kLastColor = 0x2E,
};

} // namespace

void TVIC::Connect(uint8_t* ram, const uint8_t* characterRom, const uint8_t* videoRow) {
    Ram = ram;
    CharacterRom = characterRom;
    VideoRow = videoRow;
}

void TVIC::BuildViewTable() {
    for (uint32_t config = 0; config < kConfigurations; ++config) {
        for (uint32_t page = 0; page < 16; ++page) {
            uint8_t chip = VideoRow ? VideoRow[config * 16 + page]
                                    : uint8_t((page & 7) == 1 ? ChipCharacterRom : ChipRam);
            // The zero block is addressed like RAM, so linear reads past a page stay inside it.
            const uint8_t* p = LookupTables->zero + page * 0x1000;
            if (chip == ChipRam && Ram)
                p = Ram + page * 0x1000;
            else if (chip == ChipCharacterRom && CharacterRom)
                p = CharacterRom;
            else if (chip == ChipCartridgeHigh && CartridgeHigh)
                p = CartridgeHigh;
            LookupTables->view[config * 16 + page] = p;
        }
    }
}

void TVIC::SetCartridgeView(const uint8_t* romHighUpperHalf) {
    if (romHighUpperHalf != CartridgeHigh) {
        CartridgeHigh = romHighUpperHalf;
        for (uint32_t entry = 0; VideoRow && entry < kConfigurations * 16; ++entry)
            if (VideoRow[entry] == ChipCartridgeHigh)
                LookupTables->view[entry] =
                    CartridgeHigh ? CartridgeHigh : LookupTables->zero + (entry & 15) * 0x1000;
    }
    ResolveBases();
}

const uint8_t* TVIC::ResolveAddress(uint32_t address) const {
    uint32_t full = ((address & 0x3FFF) | BankBase) & 0xFFFF;
    uint32_t config = Configuration & (kConfigurations - 1) & ~0x40u;
    return LookupTables->view[config * 16 + (full >> 12)] + (full & 0xFFF);
}

void TVIC::ResolveBases() {
    MatrixBase = ResolveAddress((MemoryPointers & 0xF0u) << 6);
    CharacterBase = ResolveAddress((MemoryPointers & 0x0Eu) << 10);
    BitmapBase = ResolveAddress((MemoryPointers & 0x08u) << 10);
}

void TVIC::UpdateDisplayMode() {
    DisplayMode = ((Control1 & 0x60u) | (Control2 & 0x10u)) >> 4;
}

void TVIC::UpdateColor(uint32_t index) {
    uint32_t color = Registers[index] & 0x0F;
    if (index == kBorderColor)
        BorderWord = color * 0x01010101u;
    else if (index <= 0x24)
        BackgroundWord[index - 0x21] = color * vic_detail::kEightPixels;
}

void TVIC::RaiseSource(uint8_t bit) {
    InterruptLatch |= bit;
    if (InterruptEnable & bit) {
        InterruptLatch |= 0x80;
        InterruptRequest = 1;
    }
    Registers[kInterruptLatch] = InterruptLatch | 0x70;
}

void TVIC::SetCompareValue(uint16_t value) {
    if (value != CompareValue && value == CounterLine()) RaiseSource(0x01);
    CompareValue = value;
}

// A collision register that was empty fires its interrupt source; one already holding bits only
// collects more.
void TVIC::MergeCollisions(uint8_t spriteSprite, uint8_t spriteBackground) {
    if (spriteSprite) {
        bool first = Registers[kSpriteSpriteCollision] == 0;
        Registers[kSpriteSpriteCollision] |= spriteSprite;
        if (first) RaiseSource(0x04);
    }
    if (spriteBackground) {
        bool first = Registers[kSpriteBackgroundCollision] == 0;
        Registers[kSpriteBackgroundCollision] |= spriteBackground;
        if (first) RaiseSource(0x02);
    }
}

uint8_t TVIC::ReadRegister(uint32_t index) {
    index &= 0x3F;
    uint8_t value = Registers[index];
    if (index == kSpriteSpriteCollision || index == kSpriteBackgroundCollision) Registers[index] = 0;
    LastBusValue = value;
    return value;
}

// The part of a register write that drawing sees: the register and its decoded forms.
void TVIC::ApplyDrawingWrite(uint32_t index, uint8_t value) {
    if (index < 0x10) {
        Registers[index] = value;
        if ((index & 1) == 0) SpriteX[index >> 1] = uint16_t((SpriteX[index >> 1] & 0x100) | value);
        return;
    }
    switch (index) {
    case 0x10:
        Registers[index] = value;
        for (int n = 0; n < 8; ++n)
            SpriteX[n] = uint16_t((SpriteX[n] & 0xFF) | (((value >> n) & 1) << 8));
        break;
    case kControl1:
        Control1 = value;
        UpdateDisplayMode();
        break;
    case kControl2:
        Control2 = value;
        Registers[index] = value | 0xC0;
        XScroll = value & 7;
        ColumnSelect = (value & 0x08) != 0;
        UpdateDisplayMode();
        break;
    case kMemoryPointers:
        MemoryPointers = value;
        Registers[index] = value | 0x01;
        ResolveBases();
        break;
    default:
        if (index >= kBorderColor && index <= kLastColor) {
            Registers[index] = value | 0xF0;
            UpdateColor(index);
        } else {
            Registers[index] = value; // sprite enable, expansion, priority, multicolour
        }
        break;
    }
}

void TVIC::WriteRegister(uint32_t index, uint8_t value) {
    index &= 0x3F;
    LastBusValue = value;
    if (index < 0x10) {
        ApplyDrawingWrite(index, value);
        if (index & 1) SpriteStartsStale = true;
        return;
    }
    switch (index) {
    case kControl1:
        ApplyDrawingWrite(index, value);
        YScroll = value & 7;
        // The display is enabled for the frame if DEN is set in any cycle of line $30.
        if (RasterLine == 48 && (value & 0x10)) DisplayEnableLatch = true;
        WindowTop = (value & 0x08) ? 51 : 55;
        WindowBottom = (value & 0x08) ? 251 : 247;
        UpdateRasterRegisters();
        SetCompareValue(uint16_t((CompareValue & 0xFF) | ((value & 0x80) << 1)));
        break;
    case kRaster: SetCompareValue(uint16_t((CompareValue & 0x100) | value)); break;
    case kLightPenX:
    case kLightPenY:
    case kSpriteSpriteCollision:
    case kSpriteBackgroundCollision: break;
    case kInterruptLatch:
        InterruptLatch &= uint8_t(~(value & 0x0F));
        InterruptRequest = 0;
        if (InterruptLatch & InterruptEnable & 0x0F)
            InterruptLatch |= 0x80;
        else
            InterruptLatch &= 0x7F;
        Registers[index] = InterruptLatch | 0x70;
        break;
    case kInterruptEnable:
        InterruptEnable = value & 0x0F;
        Registers[index] = InterruptEnable | 0xF0;
        if (InterruptLatch & InterruptEnable) {
            InterruptLatch |= 0x80;
            InterruptRequest = 1;
        } else {
            InterruptLatch &= 0x7F;
            InterruptRequest = 0;
        }
        Registers[kInterruptLatch] = InterruptLatch | 0x70;
        break;
    default:
        if (index <= kLastColor) {
            ApplyDrawingWrite(index, value);
            if (index == 0x15) SpriteStartsStale = true;
        }
        break; // $2F-$3F: no register
    }
}

uint8_t TVIC::ReadColorRAM(uint32_t offset) {
    return uint8_t((ColorRAM[offset & 0x3FF] & 0x0F) | (LastBusValue & 0xF0));
}

void TVIC::WriteColorRAM(uint32_t offset, uint8_t value) {
    ColorRAM[offset & 0x3FF] = uint8_t((value & 0x0F) | (LastBusValue & 0xF0));
}

void TVIC::SetBank(uint32_t bank) {
    BankBase = uint16_t((bank & 3) << 14);
    WriteRegister(kMemoryPointers, MemoryPointers);
}

void TVIC::TriggerLightPen() {
    if (LightPenDone) return;
    LightPenDone = true;
    Registers[kLightPenX] = 0;
    Registers[kLightPenY] = uint8_t(RasterLine);
    RaiseSource(0x08);
}
