#include "cpu/memory_resolve.h"

#include "cia/cia.h"
#include "cpu/cpu.h"
#include "machine/c64_core.h"
#include "machine/pla.h"
#include "video/vic.h"

namespace {

TChip ReadChip(const TCPU& cpu, uint32_t address) {
    return PLAReadRow[cpu.Configuration | 0x40][(address >> 12) & 0x0F];
}

// The I/O area: only registers whose read has no side effect and whose stored byte is what a
// register read returns. Reads of the video chip leave their byte on the bus and colour RAM reads
// take the bus value's high nibble, so both go through their handlers.
const uint8_t* ResolveIO(const TC64Core& m, uint32_t address) {
    switch ((address >> 8) & 0x0F) {
    case 0xC: return m.CIA1->DirectRegister(address & 0x0F);
    case 0xD: return m.CIA2->DirectRegister(address & 0x0F);
    default: return nullptr; // video chip, sound chip, colour RAM, $DE00-$DFFF
    }
}

} // namespace

const uint8_t* ResolveRead(const TCPU& cpu, uint32_t address) {
    address &= 0xFFFF;
    const TC64Core& m = *cpu.Machine;
    switch (ReadChip(cpu, address)) {
    case ChipNone: return &m.VIC->LastBusValue;
    case ChipIO: return ResolveIO(m, address);
    case ChipCharacterRom: return &m.CharacterRom[address & 0x0FFF];
    case ChipKernal: return &m.KernalRom[address & 0x1FFF];
    case ChipBasic: return &m.BasicRom[address & 0x1FFF];
    case ChipRam: return address >= 2 ? &cpu.Ram[address] : nullptr;
    default: return nullptr; // cartridge
    }
}

uint8_t* ResolveWrite(TCPU& cpu, uint32_t address) {
    address &= 0xFFFF;
    if (address < 2 || PLAWriteRow[cpu.Configuration | 0x40][address >> 12] != ChipRam) return nullptr;
    return &cpu.Ram[address];
}
