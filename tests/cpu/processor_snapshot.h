// The processor's registers, cycle count and RAM after a run, to compare two ways of running the same code.
#pragma once
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "cpu/cpu.h"

struct TProcessorSnapshot {
    uint8_t A, X, Y, S, P;
    uint16_t PC;
    int32_t Halted;
    int64_t Cycles; // executed since the processor's counter was last cleared
    std::vector<uint8_t> Ram;
};

inline TProcessorSnapshot TakeSnapshot(const TCPU& c) {
    return {
        c.A, c.X, c.Y, c.S, c.P, c.PC, c.Halted, c.CycleCounter, std::vector<uint8_t>(c.Ram, c.Ram + 65536)};
}

// Fails for every register that differs and for the first RAM byte that does.
inline void ExpectSameState(const TProcessorSnapshot& a, const TProcessorSnapshot& b) {
    EXPECT_EQ(a.A, b.A);
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.Y, b.Y);
    EXPECT_EQ(a.S, b.S);
    EXPECT_EQ(a.P, b.P);
    EXPECT_EQ(a.PC, b.PC);
    EXPECT_EQ(a.Cycles, b.Cycles);
    for (uint32_t i = 0; i < 65536; i++)
        if (a.Ram[i] != b.Ram[i]) {
            ADD_FAILURE() << "RAM differs first at $" << std::hex << i << ": " << int(a.Ram[i]) << " vs "
                          << int(b.Ram[i]);
            break;
        }
}
