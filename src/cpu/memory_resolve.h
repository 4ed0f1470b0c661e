// Translation-time resolution of a 6510 address to the host byte that a read or a write reaches in
// the current memory configuration, for accesses that can skip the handlers. The machine's memory
// map answers (TMemoryResolver); a processor without one resolves nothing.
#pragma once
#include <cstdint>

class TCPU;

// The byte a read of address reaches, or null when the read must go through its handler (registers
// with side effects or without a stored value, the processor port at $00/$01, cartridge space).
const uint8_t* ResolveRead(const TCPU& cpu, uint32_t address);
// The RAM byte a write of address reaches, or null when the write must go through its handler.
uint8_t* ResolveWrite(TCPU& cpu, uint32_t address);

// What the processor's memory holds where, for a configuration number; addresses are 0-$FFFF.
class TMemoryResolver {
  public:
    virtual const uint8_t* ResolveRead(uint32_t configuration, uint32_t address) const = 0;
    virtual uint8_t* ResolveWrite(uint32_t configuration, uint32_t address) const = 0;

  protected:
    ~TMemoryResolver() = default;
};
