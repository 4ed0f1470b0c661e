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

// The waveform value after a clock call of `cycles`, held as the last value any waveform produced;
// it becomes the voice's contribution in the next call.
inline int32_t NextWaveformValue(TSIDVoice& v, int32_t cycles) {
    v.ClockCycles = cycles;
    int32_t value = kWaveFunctions[v.Waveform](v);
    if (v.Waveform != 0) v.HeldOutput = value;
    v.LastWaveform = static_cast<int32_t>(v.Waveform);
    return value;
}

// The triangle folds down when bit 23 of `fold` is set: the voice's own accumulator, or with ring
// modulation the accumulator XOR the source voice's.
inline int32_t TriangleOf(uint32_t accumulator, uint32_t fold) {
    uint32_t acc = fold & 0x800000 ? ~accumulator : accumulator;
    return static_cast<int32_t>((acc >> 11) & 0xFFF);
}
inline uint32_t TriangleFold(const TSIDVoice& v) {
    return v.Ring ? v.Accumulator ^ v.Source->Accumulator : v.Accumulator;
}
inline int32_t SawtoothOf(uint32_t accumulator) {
    return static_cast<int32_t>(accumulator >> 12);
}
inline int32_t PulseOf(const TSIDVoice& v, uint32_t accumulator) {
    return v.Test || accumulator >= v.PulseCompare ? 0xFFF : 0;
}
inline int32_t NoiseOf(uint32_t n) {
    return static_cast<int32_t>(((n >> 11) & 0x800) | ((n >> 10) & 0x400) | ((n >> 7) & 0x200) |
                                ((n >> 5) & 0x100) | ((n >> 4) & 0x080) | ((n >> 1) & 0x040) |
                                ((n << 1) & 0x020) | ((n << 2) & 0x010));
}

// The shift register bits behind the noise output bits set in a waveform value (NoiseOf reversed).
inline uint32_t NoiseBitsOf(int32_t value) {
    uint32_t b = static_cast<uint32_t>(value);
    return ((b & 0x800) << 11) | ((b & 0x400) << 10) | ((b & 0x200) << 7) | ((b & 0x100) << 5) |
           ((b & 0x080) << 4) | ((b & 0x040) << 1) | ((b & 0x020) >> 1) | ((b & 0x010) >> 2);
}

// With noise combined with another waveform, the output lines drive the shift register's output
// bits: a bit the other waveform holds low is written back as 0. The mask of the bits that survive.
inline uint32_t NoiseWriteBack(int32_t other) {
    return NoiseBitsOf(other) | ~kNoiseOutputBits;
}

// Waveforms 1-8 of an oscillator state (accumulator, noise register, triangle fold as for
// TriangleOf), for code that picks the waveform once per run of samples.
template <uint32_t W>
inline int32_t WaveValue(const TSIDVoice& v, uint32_t acc, uint32_t noise, uint32_t fold,
                         const TCombinedWaves& waves) {
    static_assert(W >= 1 && W <= 8, "waveform 0 fades with the call's cycles, 9-15 change the noise");
    if constexpr (W == 1) {
        return TriangleOf(acc, fold);
    } else if constexpr (W == 2) {
        return SawtoothOf(acc);
    } else if constexpr (W == 3) {
        return waves.SawTri[SawtoothOf(acc)] << 4;
    } else if constexpr (W == 4) {
        return PulseOf(v, acc);
    } else if constexpr (W == 5) {
        return (waves.PulseTri[TriangleOf(acc, fold) >> 1] << 4) & PulseOf(v, acc);
    } else if constexpr (W == 6) {
        return (waves.PulseSaw[SawtoothOf(acc)] << 4) & PulseOf(v, acc);
    } else if constexpr (W == 7) {
        return (waves.PulseSawTri[SawtoothOf(acc)] << 4) & PulseOf(v, acc);
    } else {
        return NoiseOf(noise);
    }
}

// Noise alone as the sound output hears it: averaged over the call where it shifted.
inline int32_t HeardNoise(int32_t level, uint32_t noise) {
    return level >= 0 ? level : NoiseOf(noise);
}

// The 6581's sawtooth combined with other waveforms: the output's bit 11 drives the accumulator's
// bit 23, so where the combination reads low at the top of the ramp the bit drops and the second
// half of the ramp never comes (the waveform plays an octave up). Checked once per clock call.
inline void WriteBackMSB(TSIDVoice& v) {
    const uint32_t acc = v.Accumulator;
    if (!(acc & 0x800000)) return;
    const TCombinedWaves& waves = *v.Waves;
    const uint32_t saw = acc >> 12;
    int32_t value;
    switch (v.Waveform & 7) {
    case 2: value = 0xFFF; break; // noise and sawtooth: the sawtooth's top bit is high here
    case 3: value = waves.SawTri[saw] << 4; break;
    case 6: value = (waves.PulseSaw[saw] << 4) & PulseOf(v, acc); break;
    default: value = (waves.PulseSawTri[saw] << 4) & PulseOf(v, acc); break;
    }
    if (v.Waveform & 8) value &= NoiseOf(v.Noise);
    if (!(value & 0x800)) v.Accumulator = acc & 0x7FFFFF;
}

} // namespace sid
