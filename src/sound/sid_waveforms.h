// The 16 waveform selections of a voice: value 0-4095 from the oscillator's current state.
#pragma once
#include <cstdint>

#include "sound/sid_combined_waves.h"
#include "sound/sid_voice.h"

namespace sid {

using TWaveFunction = int32_t (*)(TSIDVoice& voice);

// Indexed by the control register's high nibble. Waveform 0 returns the held output, faded by the
// voice's ClockCycles; waveforms 9-15 (noise with others) also clear the noise output bits.
extern const TWaveFunction kWaveFunctions[16];

// The triangle folds down when bit 23 of `fold` is set: the voice's own accumulator, or with ring
// modulation the accumulator XOR the source voice's.
inline int32_t TriangleOf(uint32_t accumulator, uint32_t fold) {
    uint32_t acc = fold & 0x800000 ? ~accumulator : accumulator;
    return static_cast<int32_t>((acc >> 11) & 0xFFF);
}
inline uint32_t TriangleFold(const TSIDVoice& v) {
    return v.Ring ? v.Accumulator ^ v.Source->Accumulator : v.Accumulator;
}
inline int32_t Triangle(const TSIDVoice& v) {
    return TriangleOf(v.Accumulator, TriangleFold(v));
}
inline int32_t Sawtooth(const TSIDVoice& v) {
    return static_cast<int32_t>(v.Accumulator >> 12);
}
inline int32_t Pulse(const TSIDVoice& v) {
    return v.Test || v.Accumulator >= v.PulseCompare ? 0xFFF : 0;
}
inline int32_t Noise(const TSIDVoice& v) {
    uint32_t n = v.Noise;
    return static_cast<int32_t>(((n >> 11) & 0x800) | ((n >> 10) & 0x400) | ((n >> 7) & 0x200) |
                                ((n >> 5) & 0x100) | ((n >> 4) & 0x080) | ((n >> 1) & 0x040) |
                                ((n << 1) & 0x020) | ((n << 2) & 0x010));
}

// Waveforms 1-15, for code that picks one per run of samples rather than per call; `fold` as for
// TriangleOf.
template <uint32_t W>
inline int32_t WaveValue(TSIDVoice& v, const TCombinedWaves& waves, uint32_t fold) {
    static_assert(W >= 1 && W <= 15, "waveform 0 fades with the call's cycles");
    if constexpr (W >= 9) {
        // Noise combined with another waveform: the other waveform pulls the shift register's
        // output bits low, and they stay low (the register locks up until the test bit refills it).
        int32_t value = Noise(v) & WaveValue<W - 8>(v, waves, fold);
        v.Noise &= ~kNoiseOutputBits;
        return value;
    } else if constexpr (W == 1) {
        return TriangleOf(v.Accumulator, fold);
    } else if constexpr (W == 2) {
        return Sawtooth(v);
    } else if constexpr (W == 3) {
        return waves.SawTri[Sawtooth(v)] << 4;
    } else if constexpr (W == 4) {
        return Pulse(v);
    } else if constexpr (W == 5) {
        return (waves.PulseTri[TriangleOf(v.Accumulator, fold) >> 1] << 4) & Pulse(v);
    } else if constexpr (W == 6) {
        return (waves.PulseSaw[Sawtooth(v)] << 4) & Pulse(v);
    } else if constexpr (W == 7) {
        return (waves.PulseSawTri[Sawtooth(v)] << 4) & Pulse(v);
    } else {
        return Noise(v);
    }
}

} // namespace sid
