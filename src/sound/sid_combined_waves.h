// Tables of the four combined waveforms (two or three waveforms selected at once).
#pragma once
#include <cstdint>

namespace sid {

struct TCombinedWaves {
    // Top 8 bits of the 12-bit combined output. Sawtooth+triangle, pulse+sawtooth and
    // pulse+sawtooth+triangle are indexed by the 12-bit sawtooth value, pulse+triangle by the 12-bit
    // triangle value shifted right by 1. The pulse tables hold the output while the pulse is high.
    uint8_t SawTri[4096];
    uint8_t PulseTri[4096];
    uint8_t PulseSaw[4096];
    uint8_t PulseSawTri[4096];
};

// The tables of a chip model (6581 or 8580), built from the model in sid_combined_waves.cpp when
// first asked for.
const TCombinedWaves& CombinedWaves(int32_t model = 6581);

// What a voice of the model with the waveform bits (control register bits 4-7) reads its
// combinations from: the model's tables once the waveform combines two or three of triangle,
// sawtooth and pulse, otherwise tables of zeros that nothing reads. So a chip whose program never
// combines waveforms never builds the tables (a millisecond or two per model).
const TCombinedWaves* CombinedWavesFor(int32_t model, uint32_t waveform);

} // namespace sid
