// MOS 6581 SID, clocked lazily. Placeholder interface: the full chip replaces it.
#pragma once
#include <cstdint>

class TSID {
public:
    TSID();
    ~TSID();

    void Reset();
    void AddCycles(int32_t cycles); // cycles the processor just ran
    uint8_t ReadRegister(uint32_t index);
    void WriteRegister(uint32_t index, uint8_t value);
    void FinishFrame(); // catch up, hand the frame's samples to the output, pace
};
