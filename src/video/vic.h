// VIC-II video chip (PAL 6569), line based. Placeholder interface: the full chip replaces it.
#pragma once
#include <cstdint>

class TVIC {
public:
    TVIC();
    ~TVIC();

    void Reset();
    // Produces the next raster line; returns the cycles granted to the processor for it.
    int32_t StepLine();
    uint8_t ReadRegister(uint32_t index);
    void WriteRegister(uint32_t index, uint8_t value);
    uint8_t ReadColorRAM(uint32_t offset);
    void WriteColorRAM(uint32_t offset, uint8_t value);
    void SetBank(uint32_t bank);
    void TriggerLightPen();

    uint8_t InterruptRequest = 0; // read and cleared by the machine when it delivers the IRQ
    uint8_t LastBusValue = 0;     // what unconnected I/O addresses read
    uint32_t Configuration = 0;   // memory configuration number, set by the processor side
};
