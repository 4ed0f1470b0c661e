#include "cpu/memory_resolve.h"

#include "cpu/cpu.h"

const uint8_t* ResolveRead(const TCPU& cpu, uint32_t address) {
    return cpu.Resolver ? cpu.Resolver->ResolveRead(cpu.Configuration, address & 0xFFFF) : nullptr;
}

uint8_t* ResolveWrite(TCPU& cpu, uint32_t address) {
    return cpu.Resolver ? cpu.Resolver->ResolveWrite(cpu.Configuration, address & 0xFFFF) : nullptr;
}

const uint8_t* ResolveReadRange(const TCPU& cpu, uint32_t first, uint32_t count, bool* fixed) {
    *fixed = false;
    if (!cpu.Resolver || count == 0 || first + count > 0x10000) return nullptr;
    return cpu.Resolver->ResolveReadRange(cpu.Configuration, first, count, fixed);
}

uint8_t* ResolveWriteRange(TCPU& cpu, uint32_t first, uint32_t count) {
    if (!cpu.Resolver || count == 0 || first + count > 0x10000) return nullptr;
    return cpu.Resolver->ResolveWriteRange(cpu.Configuration, first, count);
}
