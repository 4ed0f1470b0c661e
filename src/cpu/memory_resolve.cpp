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
// register read returns.
const uint8_t* ResolveIO(const TC64Core& m, uint32_t address) {
    switch ((address >> 8) & 0x0F) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3: {
        const uint32_t reg = address & 0x3F;
        const bool direct = reg <= 0x10 || reg == 0x12 || reg == 0x13 || reg == 0x14 || reg == 0x15 ||
                            reg == 0x17 || reg == 0x1B || reg == 0x1C || reg == 0x1D;
        return direct ? &m.VIC->Registers[reg] : nullptr;
    }
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB: return &m.VIC->ColorRAM[address & 0x3FF];
    case 0xC: return m.CIA1->DirectRegister(address & 0x0F);
    case 0xD: return m.CIA2->DirectRegister(address & 0x0F);
    default: return nullptr; // sound chip, $DE00-$DFFF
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
