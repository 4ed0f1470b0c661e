// Translation-time resolution of a 6510 address to the host byte that a read or a write reaches in
// the current memory configuration, for accesses that can skip the handlers. The machine's memory
// map answers (TMemoryResolver); a processor without one resolves nothing. The recompiler asks only
// here what lies where: it knows nothing of the PLA.
#pragma once
#include <cstdint>

class TCPU;

// The byte a read of address reaches, or null when the read must go through its handler (registers
// with side effects or without a stored value, the processor port at $00/$01, cartridge space).
const uint8_t* ResolveRead(const TCPU& cpu, uint32_t address);
// The RAM byte a write of address reaches, or null when the write must go through its handler.
uint8_t* ResolveWrite(TCPU& cpu, uint32_t address);
// The host bytes behind the count addresses from first (first + count <= $10000) when a read of each
// reaches RAM, a ROM copy or the open bus: address first + i reads result[i], or, with *fixed set
// (the open bus), every address reads the one byte at result. Null when any of them needs its
// handler (the port, I/O, cartridge space) or the range leaves one ROM image.
const uint8_t* ResolveReadRange(const TCPU& cpu, uint32_t first, uint32_t count, bool* fixed);
// The RAM bytes behind the count addresses from first when a write of each stores into RAM (and not
// into the port); null otherwise.
uint8_t* ResolveWriteRange(TCPU& cpu, uint32_t first, uint32_t count);

// What the processor's memory holds where, for a configuration number; addresses are 0-$FFFF.
class TMemoryResolver {
  public:
    virtual const uint8_t* ResolveRead(uint32_t configuration, uint32_t address) const = 0;
    virtual uint8_t* ResolveWrite(uint32_t configuration, uint32_t address) const = 0;
    virtual const uint8_t* ResolveReadRange(uint32_t configuration, uint32_t first, uint32_t count,
                                            bool* fixed) const = 0;
    virtual uint8_t* ResolveWriteRange(uint32_t configuration, uint32_t first, uint32_t count) const = 0;

  protected:
    ~TMemoryResolver() = default;
};
