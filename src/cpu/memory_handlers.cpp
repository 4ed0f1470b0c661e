// The processor's handler tables: for every configuration and page, which function answers a read
// or a write, derived from the PLA rows. The I/O area dispatches by page to the chips.
#include <algorithm>
#include <map>

#include "cia/cia.h"
#include "cpu/cpu.h"
#include "machine/c64_core.h"
#include "machine/pla.h"
#include "sound/sid.h"
#include "video/vic.h"

namespace {
// Unconnected addresses read what the video chip last left on the bus.
uint8_t ReadBusValue(void* vic, uint32_t, uint32_t) {
    return static_cast<TVIC*>(vic)->LastBusValue;
}
uint8_t ReadZero(void*, uint32_t, uint32_t) {
    return 0;
}
void WriteIgnored(void*, uint32_t, uint8_t) {}

uint8_t ReadBasic(void* m, uint32_t a, uint32_t) {
    return static_cast<TC64Core*>(m)->BasicRom[a & 0x1FFF];
}
uint8_t ReadKernal(void* m, uint32_t a, uint32_t) {
    return static_cast<TC64Core*>(m)->KernalRom[a & 0x1FFF];
}
uint8_t ReadCharacters(void* m, uint32_t a, uint32_t) {
    return static_cast<TC64Core*>(m)->CharacterRom[a & 0x0FFF];
}
void WriteBasic(void* m, uint32_t a, uint8_t v) {
    static_cast<TC64Core*>(m)->BasicRom[a & 0x1FFF] = v;
}
void WriteKernal(void* m, uint32_t a, uint8_t v) {
    static_cast<TC64Core*>(m)->KernalRom[a & 0x1FFF] = v;
}
void WriteCharacters(void* m, uint32_t a, uint8_t v) {
    static_cast<TC64Core*>(m)->CharacterRom[a & 0x0FFF] = v;
}

uint8_t ReadVIC(void* vic, uint32_t a, uint32_t) {
    return static_cast<TVIC*>(vic)->ReadRegister(a & 0x3F);
}
void WriteVIC(void* vic, uint32_t a, uint8_t v) {
    static_cast<TVIC*>(vic)->WriteRegister(a & 0x3F, v);
}
uint8_t ReadSID(void* sid, uint32_t a, uint32_t) {
    return static_cast<TSID*>(sid)->ReadRegister(a & 0x1F);
}
void WriteSID(void* sid, uint32_t a, uint8_t v) {
    static_cast<TSID*>(sid)->WriteRegister(a & 0x1F, v);
}
uint8_t ReadColor(void* vic, uint32_t a, uint32_t) {
    return static_cast<TVIC*>(vic)->ReadColorRAM(a & 0x3FF);
}
void WriteColor(void* vic, uint32_t a, uint8_t v) {
    static_cast<TVIC*>(vic)->WriteColorRAM(a & 0x3FF, v);
}
uint8_t ReadCIA(void* cia, uint32_t a, uint32_t) {
    return static_cast<TCIA*>(cia)->ReadRegister(a & 0x0F);
}
void WriteCIA(void* cia, uint32_t a, uint8_t v) {
    static_cast<TCIA*>(cia)->WriteRegister(a & 0x0F, v);
}

// $D000-$DFFF by page nibble: video chip, sound chip, colour RAM, CIA 1, CIA 2, open bus.
TReadEntry IORead(const TC64Core& m, uint32_t page) {
    const uint32_t n = page & 0x0F;
    if (n < 4) return {ReadVIC, m.VIC, nullptr};
    if (n < 8) return {ReadSID, m.SID, nullptr};
    if (n < 12) return {ReadColor, m.VIC, nullptr};
    if (n == 12) return {ReadCIA, static_cast<TCIA*>(m.CIA1), nullptr};
    if (n == 13) return {ReadCIA, static_cast<TCIA*>(m.CIA2), nullptr};
    return {ReadBusValue, m.VIC, nullptr};
}

TWriteEntry IOWrite(const TC64Core& m, uint32_t page) {
    const uint32_t n = page & 0x0F;
    if (n < 4) return {WriteVIC, m.VIC, nullptr};
    if (n < 8) return {WriteSID, m.SID, nullptr};
    if (n < 12) return {WriteColor, m.VIC, nullptr};
    if (n == 12) return {WriteCIA, static_cast<TCIA*>(m.CIA1), nullptr};
    if (n == 13) return {WriteCIA, static_cast<TCIA*>(m.CIA2), nullptr};
    return {WriteIgnored, nullptr, nullptr};
}
} // namespace

void TCPU::BuildMemoryHandlers() {
    BuildPLATables();
    TC64Core& m = *Machine;
    ReadRows.clear();
    WriteRows.clear();
    std::map<std::array<TChip, kRegionCount>, size_t> readIndex, writeIndex;
    uint32_t readRowIndex[kConfigurationCount], writeRowIndex[kConfigurationCount];

    for (uint32_t c = 0; c < kConfigurationCount; c++) {
        std::array<TChip, kRegionCount> readChips, writeChips;
        std::copy(std::begin(PLAReadRow[c]), std::end(PLAReadRow[c]), readChips.begin());
        std::copy(std::begin(PLAWriteRow[c]), std::end(PLAWriteRow[c]), writeChips.begin());

        auto [r, newRead] = readIndex.try_emplace(readChips, ReadRows.size());
        readRowIndex[c] = uint32_t(r->second);
        if (newRead) {
            auto& reads = ReadRows.emplace_back();
            reads.fill({ReadBusValue, m.VIC, nullptr});
            for (uint32_t page = 0; page < 256; page++) {
                const uint32_t region = page >> 4;
                switch (readChips[region]) {
                case ChipNone:
                    // Open regions of the ultimax mode: the low and middle ones read 0.
                    if ((region >= 1 && region <= 7) || region == 0xA || region == 0xB || region == 0xC)
                        reads[page] = {ReadZero, nullptr, nullptr};
                    break;
                case ChipCartridgeLow:
                case ChipCartridgeHigh: reads[page] = {ReadZero, nullptr, nullptr}; break;
                case ChipIO: reads[page] = IORead(m, page); break;
                case ChipCharacterRom:
                    reads[page] = {ReadCharacters, &m, m.CharacterRom + ((page << 8) & 0x0FFF)};
                    break;
                case ChipKernal: reads[page] = {ReadKernal, &m, m.KernalRom + ((page << 8) & 0x1FFF)}; break;
                case ChipBasic: reads[page] = {ReadBasic, &m, m.BasicRom + ((page << 8) & 0x1FFF)}; break;
                case ChipRam:
                    reads[page] = page == 0 ? TReadEntry{ReadPortHandler, this, nullptr}
                                            : TReadEntry{ReadRam, this, Ram + (page << 8)};
                    break;
                }
            }
            reads[256] = reads[0];
        }

        auto [w, newWrite] = writeIndex.try_emplace(writeChips, WriteRows.size());
        writeRowIndex[c] = uint32_t(w->second);
        if (newWrite) {
            auto& writes = WriteRows.emplace_back();
            writes.fill({WriteIgnored, nullptr, nullptr});
            for (uint32_t page = 0; page < 256; page++) {
                switch (writeChips[page >> 4]) {
                case ChipIO: writes[page] = IOWrite(m, page); break;
                case ChipCharacterRom:
                    writes[page] = {WriteCharacters, &m, m.CharacterRom + ((page << 8) & 0x0FFF)};
                    break;
                case ChipKernal:
                    writes[page] = {WriteKernal, &m, m.KernalRom + ((page << 8) & 0x1FFF)};
                    break;
                case ChipBasic: writes[page] = {WriteBasic, &m, m.BasicRom + ((page << 8) & 0x1FFF)}; break;
                case ChipRam:
                    writes[page] = page == 0 ? TWriteEntry{WritePortHandler, this, nullptr}
                                             : TWriteEntry{WriteRam, this, Ram + (page << 8)};
                    break;
                default: break;
                }
            }
            writes[256] = writes[0];
        }
    }
    for (uint32_t c = 0; c < kConfigurationCount; c++) {
        ReadRowOf[c] = ReadRows[readRowIndex[c]].data();
        WriteRowOf[c] = WriteRows[writeRowIndex[c]].data();
    }

    PortDirection = 0;
    PortDirectionRead = 0;
    PortData = 0x3F;
    PortPins = 0x3F;
    PortValue = 0x3F;
    Bit6Latch = Bit7Latch = 0;
    Bit6Fading = Bit7Fading = false;
    Bit6Counter = Bit7Counter = kPortFadeCycles;
    ExromAsserted = GameAsserted = false;
    PortUpdate();
}

// --- Processor port ---

void TCPU::ApplyPortFade() {
    if (Bit6Fading && Bit6Counter <= 0) {
        Bit6Latch = 0;
        Bit6Fading = false;
    }
    if (Bit7Fading && Bit7Counter <= 0) {
        Bit7Latch = 0;
        Bit7Fading = false;
    }
}

void TCPU::PortUpdate() {
    PortPins = uint8_t((~PortDirection & PortPins) | (PortDirection & PortData));
    PortValue = uint8_t((~PortDirection | PortData) & (PortPins | 0x17));
    if (!(PortDirection & 0x20)) PortValue &= ~0x20;
    PortDirectionRead = PortDirection;

    const uint8_t output = uint8_t(PortData | ~PortDirection);
    ConfigurationKey = output;
    CurrentStamp = output;

    Configuration =
        kConfigurationBase | (output & 7u) | (ExromAsserted ? 0u : 8u) | (GameAsserted ? 0u : 16u);
    if (Machine->VIC) Machine->VIC->Configuration = Configuration;
    CurrentRead = ReadRowOf[Configuration | 0x40];
    CurrentWrite = WriteRowOf[Configuration | 0x40];

    RefreshPortMirror();
}

uint8_t TCPU::ReadPort(uint32_t address) {
    const uint32_t low = address & 0xFF;
    if (low == 0) return PortDirectionRead;
    if (low == 1) {
        ApplyPortFade();
        return uint8_t(PortValue & (Bit6Latch | Bit7Latch | 0x3F));
    }
    return Ram[low];
}

void TCPU::WritePort(uint32_t address, uint8_t value) {
    const uint32_t low = address & 0xFF;
    if (low == 0) {
        // A 1 held on an output fades once the bit becomes an input; making it an output again
        // before that stops the fade.
        if (Bit7Latch && !(value & 0x80) && !Bit7Fading) {
            Bit7Fading = true;
            Bit7Counter = kPortFadeCycles;
        }
        if (Bit6Latch && !(value & 0x40) && !Bit6Fading) {
            Bit6Fading = true;
            Bit6Counter = kPortFadeCycles;
        }
        if (Bit7Latch && (value & 0x80) && Bit7Fading) Bit7Fading = false;
        if (Bit6Latch && (value & 0x40) && Bit6Fading) Bit6Fading = false;
        if (value != PortDirection) {
            PortDirection = value;
            PortUpdate();
        }
    } else if (low == 1) {
        if ((PortDirection & 0x80) && (value & 0x80)) Bit7Latch = 0x80;
        if ((PortDirection & 0x40) && (value & 0x40)) Bit6Latch = 0x40;
        if (value != PortData) {
            PortData = value;
            PortUpdate();
        }
    } else {
        Ram[low] = value;
    }
}

uint8_t TCPU::ReadPortHandler(void* object, uint32_t address, uint32_t) {
    return static_cast<TCPU*>(object)->ReadPort(address);
}

void TCPU::WritePortHandler(void* object, uint32_t address, uint8_t value) {
    static_cast<TCPU*>(object)->WritePort(address, value);
}
