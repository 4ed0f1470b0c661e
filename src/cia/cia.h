// MOS 6526 CIA: the shared base and the two instances. Placeholder interface: the full chips replace it.
#pragma once
#include <cstdint>

class TCIA {
public:
    TCIA();
    virtual ~TCIA();

    virtual uint8_t ReadRegister(uint32_t index) { return 0; }
    virtual void WriteRegister(uint32_t index, uint8_t value) {}
    virtual void RaiseInterrupt(uint8_t bits) {}

    void Reset();
    void Step(int32_t cycles); // once per raster line with the cycles granted for it
    void StepClock();          // once per frame: time of day

    uint8_t InterruptRequest = 0; // read and cleared by the machine when it delivers the interrupt
};

class TCIA1 : public TCIA {};
class TCIA2 : public TCIA {};
