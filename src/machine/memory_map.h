// TMemoryMap: what the processor sees at each address, and the processor port that selects it.
//
// For every memory configuration and 256-byte page the map holds one read and one write handler,
// derived from the PLA's processor rows: RAM, the machine's ROM copies, the chips of the I/O area
// ($D000-$D3FF video chip, $D400-$D7FF sound chip, $D800-$DBFF colour RAM, $DC00 CIA 1, $DD00 CIA 2,
// $DE00-$DFFF the cartridge's I/O 1 and I/O 2, or open bus), the cartridge's ROML and ROMH and, on page 0,
// the processor port at $00/$01. Configurations whose rows agree share one handler row. The processor
// executes through the row of the current configuration (TCPU::CurrentRead, CurrentWrite), which the port
// update selects.
//
// The port's state lives in TCPU, where translated code, the execution loop (fade counters, RAM
// mirror) and the script natives read it; the port's logic lives here: a port write changes the
// configuration, and with it the processor's rows, the translations' stamp and the video chip's view.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/memory_resolve.h"

class TC64Core;

class TMemoryMap final : public TMemoryResolver {
  public:
    explicit TMemoryMap(TC64Core& machine);
    TMemoryMap(const TMemoryMap&) = delete;
    TMemoryMap& operator=(const TMemoryMap&) = delete;

    // Handler rows of all configurations and the port's power-on state; ends with a port update.
    void BuildMemoryHandlers();
    // After a change of the port's direction or data: configuration key, stamp, configuration
    // number (processor and video chip), the processor's rows and the RAM mirror of $00/$01.
    void PortUpdate();
    // After the cartridge changed its lines or banks (Changed) or pulled the NMI line: the
    // configuration, the translations and the video chip's view follow, the NMI goes to the machine.
    void CartridgeChanged();

    // Translation-time resolution (the recompiler's direct reads and writes): the host byte behind
    // an address, or null where only the handler gives the right result.
    const uint8_t* ResolveRead(uint32_t configuration, uint32_t address) const override;
    uint8_t* ResolveWrite(uint32_t configuration, uint32_t address) const override;
    const uint8_t* ResolveReadRange(uint32_t configuration, uint32_t first, uint32_t count,
                                    bool* fixed) const override;
    uint8_t* ResolveWriteRange(uint32_t configuration, uint32_t first, uint32_t count) const override;

    // Every handler row, for the monitor's watchpoints, which wrap single entries and put them back.
    // BuildMemoryHandlers makes them anew.
    std::vector<std::array<TReadEntry, kHandlerPages>>& AllReadRows() { return ReadRows; }
    std::vector<std::array<TWriteEntry, kHandlerPages>>& AllWriteRows() { return WriteRows; }

  private:
    static uint8_t ReadPort(void* map, uint32_t address, uint32_t page);
    static void WritePort(void* map, uint32_t address, uint8_t value);
    static uint8_t ReadCartridgeIO(void* map, uint32_t address, uint32_t page);
    static void WriteCartridgeIO(void* map, uint32_t address, uint8_t value);
    TReadEntry IORead(uint32_t page) const;
    TWriteEntry IOWrite(uint32_t page) const;

    TC64Core& Machine;
    TCPU& Cpu;
    // Handler rows of 257 pages (the last repeats page 0) and, per configuration, its row.
    std::vector<std::array<TReadEntry, kHandlerPages>> ReadRows;
    std::vector<std::array<TWriteEntry, kHandlerPages>> WriteRows;
    TReadEntry* ReadRowOf[2048] = {};
    TWriteEntry* WriteRowOf[2048] = {};
};
