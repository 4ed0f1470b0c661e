#include "machine/memory_map.h"

#include <algorithm>
#include <map>

#include "cartridge/cartridge.h"
#include "cia/cia.h"
#include "machine/c64_core.h"
#include "pla/pla.h"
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

// ROML and ROMH show the cartridge's current bank; a bank switch changes what they read.
uint8_t ReadCartridgeLow(void* cartridge, uint32_t a, uint32_t) {
    return static_cast<const TCartridge*>(cartridge)->ReadLow(a);
}
uint8_t ReadCartridgeHigh(void* cartridge, uint32_t a, uint32_t) {
    return static_cast<const TCartridge*>(cartridge)->ReadHigh(a);
}
// Writes that reach the cartridge (the ultimax mode): its flash, if it has any.
void WriteCartridgeLow(void* cartridge, uint32_t a, uint8_t v) {
    static_cast<TCartridge*>(cartridge)->WriteLow(a, v);
}
void WriteCartridgeHigh(void* cartridge, uint32_t a, uint8_t v) {
    static_cast<TCartridge*>(cartridge)->WriteHigh(a, v);
}

uint8_t ReadRam(void* cpu, uint32_t a, uint32_t) {
    return static_cast<TCPU*>(cpu)->Ram[a & 0xFFFF];
}
void WriteRam(void* cpu, uint32_t a, uint8_t v) {
    static_cast<TCPU*>(cpu)->Ram[a & 0xFFFF] = v;
}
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

// The video chip is read through the machine, which brings it the cycle of the access.
uint8_t ReadVIC(void* m, uint32_t a, uint32_t) {
    return static_cast<TC64Core*>(m)->ReadVIC(a & 0x3F);
}
void WriteVIC(void* m, uint32_t a, uint8_t v) {
    static_cast<TC64Core*>(m)->WriteVIC(a & 0x3F, v);
}
// The sound chip is reached through the machine, which brings it the cycles run up to the access.
uint8_t ReadSID(void* m, uint32_t a, uint32_t) {
    return static_cast<TC64Core*>(m)->ReadSID(a & 0x1F);
}
void WriteSID(void* m, uint32_t a, uint8_t v) {
    static_cast<TC64Core*>(m)->WriteSID(a & 0x1F, v);
}
uint8_t ReadColor(void* vic, uint32_t a, uint32_t) {
    return static_cast<TVIC*>(vic)->ReadColorRAM(a & 0x3FF);
}
void WriteColor(void* vic, uint32_t a, uint8_t v) {
    static_cast<TVIC*>(vic)->WriteColorRAM(a & 0x3FF, v);
}
// $D700-$D7FF: the sound chip, or the debug cartridge's register at $D7FF.
void WriteSoundPage(void* m, uint32_t a, uint8_t v) {
    static_cast<TC64Core*>(m)->WriteSoundPage(a, v);
}
// The CIAs are reached through the machine, which brings them the time of the access.
template <int N>
uint8_t ReadCIA(void* m, uint32_t a, uint32_t) {
    TC64Core& machine = *static_cast<TC64Core*>(m);
    return machine.ReadCIA(N == 1 ? static_cast<TCIA&>(*machine.CIA1) : *machine.CIA2, a & 0x0F);
}
template <int N>
void WriteCIA(void* m, uint32_t a, uint8_t v) {
    TC64Core& machine = *static_cast<TC64Core*>(m);
    machine.WriteCIA(N == 1 ? static_cast<TCIA&>(*machine.CIA1) : *machine.CIA2, a & 0x0F, v);
}
} // namespace

TMemoryMap::TMemoryMap(TC64Core& machine) : Machine(machine), Cpu(*machine.CPU) {}

// $D000-$DFFF by page nibble: video chip, sound chip, colour RAM, CIA 1, CIA 2, open bus.
TReadEntry TMemoryMap::IORead(uint32_t page) const {
    const uint32_t n = page & 0x0F;
    if (n < 4) return {ReadVIC, &Machine, nullptr};
    if (n < 8) return {ReadSID, &Machine, nullptr};
    if (n < 12) return {ReadColor, Machine.VIC, nullptr};
    if (n == 12) return {ReadCIA<1>, &Machine, nullptr};
    if (n == 13) return {ReadCIA<2>, &Machine, nullptr};
    if (Machine.Cartridge) return {ReadCartridgeIO, const_cast<TMemoryMap*>(this), nullptr};
    return {ReadBusValue, Machine.VIC, nullptr};
}

TWriteEntry TMemoryMap::IOWrite(uint32_t page) const {
    const uint32_t n = page & 0x0F;
    if (n < 4) return {WriteVIC, &Machine, nullptr};
    if (n == 7) return {WriteSoundPage, &Machine, nullptr};
    if (n < 8) return {WriteSID, &Machine, nullptr};
    if (n < 12) return {WriteColor, Machine.VIC, nullptr};
    if (n == 12) return {WriteCIA<1>, &Machine, nullptr};
    if (n == 13) return {WriteCIA<2>, &Machine, nullptr};
    if (Machine.Cartridge) return {WriteCartridgeIO, const_cast<TMemoryMap*>(this), nullptr};
    return {WriteIgnored, nullptr, nullptr};
}

void TMemoryMap::BuildMemoryHandlers() {
    TC64Core& m = Machine;
    uint8_t* const ram = Cpu.Ram;
    TCartridge* const cartridge = m.Cartridge.get();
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
                    reads[page] = cartridge ? TReadEntry{ReadCartridgeLow, cartridge, nullptr}
                                            : TReadEntry{ReadZero, nullptr, nullptr};
                    break;
                case ChipCartridgeHigh:
                    reads[page] = cartridge ? TReadEntry{ReadCartridgeHigh, cartridge, nullptr}
                                            : TReadEntry{ReadZero, nullptr, nullptr};
                    break;
                case ChipIO: reads[page] = IORead(page); break;
                case ChipCharacterRom:
                    reads[page] = {ReadCharacters, &m, m.CharacterRom + ((page << 8) & 0x0FFF)};
                    break;
                case ChipKernal: reads[page] = {ReadKernal, &m, m.KernalRom + ((page << 8) & 0x1FFF)}; break;
                case ChipBasic: reads[page] = {ReadBasic, &m, m.BasicRom + ((page << 8) & 0x1FFF)}; break;
                case ChipRam:
                    reads[page] = page == 0 ? TReadEntry{ReadPort, this, nullptr}
                                            : TReadEntry{ReadRam, &Cpu, ram + (page << 8)};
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
                case ChipIO: writes[page] = IOWrite(page); break;
                case ChipCartridgeLow:
                    if (cartridge) writes[page] = {WriteCartridgeLow, cartridge, nullptr};
                    break;
                case ChipCartridgeHigh:
                    if (cartridge) writes[page] = {WriteCartridgeHigh, cartridge, nullptr};
                    break;
                case ChipCharacterRom:
                    writes[page] = {WriteCharacters, &m, m.CharacterRom + ((page << 8) & 0x0FFF)};
                    break;
                case ChipKernal:
                    writes[page] = {WriteKernal, &m, m.KernalRom + ((page << 8) & 0x1FFF)};
                    break;
                case ChipBasic: writes[page] = {WriteBasic, &m, m.BasicRom + ((page << 8) & 0x1FFF)}; break;
                case ChipRam:
                    writes[page] = page == 0 ? TWriteEntry{WritePort, this, nullptr}
                                             : TWriteEntry{WriteRam, &Cpu, ram + (page << 8)};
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

    TCPU& cpu = Cpu;
    cpu.PortDirection = 0;
    cpu.PortDirectionRead = 0;
    cpu.PortData = 0x3F;
    cpu.PortPins = 0x3F;
    cpu.PortValue = 0x3F;
    cpu.Bit6Latch = cpu.Bit7Latch = 0;
    cpu.Bit6Fading = cpu.Bit7Fading = false;
    cpu.Bit6Counter = cpu.Bit7Counter = kPortFadeCycles;
    cpu.ExromAsserted = cpu.GameAsserted = false;
    if (cartridge) {
        cartridge->Reset();
        cpu.ExromAsserted = cartridge->ExromAsserted;
        cpu.GameAsserted = cartridge->GameAsserted;
    }
    if (m.VIC) m.VIC->SetCartridgeView(cartridge ? cartridge->VideoHigh() : nullptr);
    PortUpdate();
}

// --- Processor port ---

void TMemoryMap::PortUpdate() {
    TCPU& cpu = Cpu;
    cpu.PortPins = uint8_t((~cpu.PortDirection & cpu.PortPins) | (cpu.PortDirection & cpu.PortData));
    cpu.PortValue = uint8_t((~cpu.PortDirection | cpu.PortData) & (cpu.PortPins | 0x17));
    if (!(cpu.PortDirection & 0x20)) cpu.PortValue &= ~0x20;
    // Bit 4 as an input is the cassette's sense line: low while PLAY is down.
    if (!(cpu.PortDirection & 0x10) && Machine.Tape.SenseLow()) cpu.PortValue &= ~0x10;
    cpu.PortDirectionRead = cpu.PortDirection;
    // Bit 5 drives the cassette motor through an inverter: on while the line is low (or floats).
    const bool motor = !(cpu.PortDirection & cpu.PortData & 0x20);
    if (motor != Machine.Tape.MotorOn()) Machine.SetTapeMotor(motor);

    const uint8_t output = uint8_t(cpu.PortData | ~cpu.PortDirection);
    cpu.ConfigurationKey = output;
    cpu.CurrentStamp = output;

    cpu.Configuration =
        kConfigurationBase | (output & 7u) | (cpu.ExromAsserted ? 0u : 8u) | (cpu.GameAsserted ? 0u : 16u);
    if (Machine.VIC) Machine.VIC->Configuration = cpu.Configuration;
    cpu.CurrentRead = ReadRowOf[cpu.Configuration | 0x40];
    cpu.CurrentWrite = WriteRowOf[cpu.Configuration | 0x40];

    cpu.RefreshPortMirror();
}

// Page 0: $00 and $01 are the port, the rest RAM. Only the low byte of the address counts.
uint8_t TMemoryMap::ReadPort(void* map, uint32_t address, uint32_t) {
    TCPU& cpu = static_cast<TMemoryMap*>(map)->Cpu;
    const uint32_t low = address & 0xFF;
    if (low == 0) return cpu.PortDirectionRead;
    if (low == 1) {
        cpu.ApplyPortFade();
        return uint8_t(cpu.PortValue & (cpu.Bit6Latch | cpu.Bit7Latch | 0x3F));
    }
    return cpu.Ram[low];
}

void TMemoryMap::WritePort(void* map, uint32_t address, uint8_t value) {
    TMemoryMap& self = *static_cast<TMemoryMap*>(map);
    TCPU& cpu = self.Cpu;
    const uint32_t low = address & 0xFF;
    if (low == 0) {
        // A 1 held on an output fades once the bit becomes an input; making it an output again
        // before that stops the fade.
        if (cpu.Bit7Latch && !(value & 0x80) && !cpu.Bit7Fading) {
            cpu.Bit7Fading = true;
            cpu.Bit7Counter = kPortFadeCycles;
        }
        if (cpu.Bit6Latch && !(value & 0x40) && !cpu.Bit6Fading) {
            cpu.Bit6Fading = true;
            cpu.Bit6Counter = kPortFadeCycles;
        }
        if (cpu.Bit7Latch && (value & 0x80) && cpu.Bit7Fading) cpu.Bit7Fading = false;
        if (cpu.Bit6Latch && (value & 0x40) && cpu.Bit6Fading) cpu.Bit6Fading = false;
        if (value != cpu.PortDirection) {
            cpu.PortDirection = value;
            self.PortUpdate();
        }
    } else if (low == 1) {
        if ((cpu.PortDirection & 0x80) && (value & 0x80)) cpu.Bit7Latch = 0x80;
        if ((cpu.PortDirection & 0x40) && (value & 0x40)) cpu.Bit6Latch = 0x40;
        if (value != cpu.PortData) {
            cpu.PortData = value;
            self.PortUpdate();
        }
    } else {
        cpu.Ram[low] = value;
    }
}

// --- Cartridge registers ---

// Reads and writes of I/O 1 and I/O 2 may switch the cartridge (Simons' BASIC switches on reads).
uint8_t TMemoryMap::ReadCartridgeIO(void* map, uint32_t address, uint32_t) {
    TMemoryMap& self = *static_cast<TMemoryMap*>(map);
    TCartridge& cartridge = *self.Machine.Cartridge;
    const uint8_t value = cartridge.ReadIO(address & 0xFFFF, self.Machine.VIC->LastBusValue);
    if (cartridge.Changed || cartridge.NmiRequested) [[unlikely]]
        self.CartridgeChanged();
    return value;
}

void TMemoryMap::WriteCartridgeIO(void* map, uint32_t address, uint8_t value) {
    TMemoryMap& self = *static_cast<TMemoryMap*>(map);
    TCartridge& cartridge = *self.Machine.Cartridge;
    cartridge.WriteIO(address & 0xFFFF, value);
    if (cartridge.Changed || cartridge.NmiRequested) self.CartridgeChanged();
}

// A change that moves the lines changes the configuration; one that switches the bank changes the
// bytes behind ROML and ROMH: translations made before are stale either way, and the video chip
// looks at its fetch addresses again. A pull of the cartridge's NMI line goes to the machine.
void TMemoryMap::CartridgeChanged() {
    TCartridge& cartridge = *Machine.Cartridge;
    if (cartridge.NmiRequested) {
        cartridge.NmiRequested = false;
        Machine.RaiseExpansionNmi();
    }
    if (!cartridge.Changed) return;
    cartridge.Changed = false;
    Cpu.ExromAsserted = cartridge.ExromAsserted;
    Cpu.GameAsserted = cartridge.GameAsserted;
    PortUpdate();
    Cpu.InvalidateAll();
    Machine.VIC->SetCartridgeView(cartridge.VideoHigh());
}

// --- Translation-time resolution ---

// The I/O area: only registers whose read has no side effect and whose stored byte is what a
// register read returns. Reads of the video chip leave their byte on the bus and colour RAM reads
// take the bus value's high nibble, so both go through their handlers.
const uint8_t* TMemoryMap::ResolveRead(uint32_t configuration, uint32_t address) const {
    const TC64Core& m = Machine;
    switch (PLAReadRow[configuration | 0x40][(address >> 12) & 0x0F]) {
    case ChipNone: return &m.VIC->LastBusValue;
    case ChipIO:
        switch ((address >> 8) & 0x0F) {
        case 0xC: return m.CIA1->DirectRegister(address & 0x0F);
        case 0xD: return m.CIA2->DirectRegister(address & 0x0F);
        default: return nullptr; // video chip, sound chip, colour RAM, $DE00-$DFFF
        }
    case ChipCharacterRom: return &m.CharacterRom[address & 0x0FFF];
    case ChipKernal: return &m.KernalRom[address & 0x1FFF];
    case ChipBasic: return &m.BasicRom[address & 0x1FFF];
    case ChipRam: return address >= 2 ? &Cpu.Ram[address] : nullptr;
    default: return nullptr; // cartridge
    }
}

uint8_t* TMemoryMap::ResolveWrite(uint32_t configuration, uint32_t address) const {
    if (address < 2 || PLAWriteRow[configuration | 0x40][(address >> 12) & 0x0F] != ChipRam) return nullptr;
    return &Cpu.Ram[address];
}

namespace {
// The chip that answers every region of the range in a row, or ChipNone with *mixed set.
TChip RangeChip(const TChip (&row)[kRegionCount], uint32_t first, uint32_t last, bool* mixed) {
    const TChip chip = row[first >> 12];
    *mixed = false;
    for (uint32_t region = (first >> 12) + 1; region <= last >> 12; region++)
        if (row[region] != chip) *mixed = true;
    return chip;
}
} // namespace

const uint8_t* TMemoryMap::ResolveReadRange(uint32_t configuration, uint32_t first, uint32_t count,
                                            bool* fixed) const {
    const TC64Core& m = Machine;
    const uint32_t last = first + count - 1;
    bool mixed;
    const TChip chip = RangeChip(PLAReadRow[configuration | 0x40], first, last, &mixed);
    *fixed = false;
    if (mixed) return nullptr;
    switch (chip) {
    case ChipNone: *fixed = true; return &m.VIC->LastBusValue;
    case ChipCharacterRom:
        return (first & 0x0FFF) + count <= sizeof m.CharacterRom ? &m.CharacterRom[first & 0x0FFF] : nullptr;
    case ChipKernal:
        return (first & 0x1FFF) + count <= sizeof m.KernalRom ? &m.KernalRom[first & 0x1FFF] : nullptr;
    case ChipBasic:
        return (first & 0x1FFF) + count <= sizeof m.BasicRom ? &m.BasicRom[first & 0x1FFF] : nullptr;
    case ChipRam: return first >= 2 ? &Cpu.Ram[first] : nullptr;
    default: return nullptr; // I/O: the colour RAM's high nibble is the bus value's; cartridge
    }
}

uint8_t* TMemoryMap::ResolveWriteRange(uint32_t configuration, uint32_t first, uint32_t count) const {
    bool mixed;
    const uint32_t last = first + count - 1;
    if (first < 2 || RangeChip(PLAWriteRow[configuration | 0x40], first, last, &mixed) != ChipRam || mixed)
        return nullptr;
    return &Cpu.Ram[first];
}
