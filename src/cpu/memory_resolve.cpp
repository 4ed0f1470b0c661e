#include "cpu/memory_resolve.h"

#include "cpu/cpu.h"

const uint8_t* ResolveRead(const TCPU& cpu, uint32_t address) {
    return cpu.Resolver ? cpu.Resolver->ResolveRead(cpu.Configuration, address & 0xFFFF) : nullptr;
}

uint8_t* ResolveWrite(TCPU& cpu, uint32_t address) {
    return cpu.Resolver ? cpu.Resolver->ResolveWrite(cpu.Configuration, address & 0xFFFF) : nullptr;
}
