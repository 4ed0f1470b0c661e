#include "sound/sid_waveforms.h"

#include "sound/sid_combined_waves.h"

namespace sid {

namespace {

const TCombinedWaves& waves = CombinedWaves();

// With ring modulation the triangle folds on the source's bit 23 instead of its own.
inline int32_t Triangle(const TSIDVoice& v) {
    uint32_t fold = v.Ring ? v.Accumulator ^ v.Source->Accumulator : v.Accumulator;
    uint32_t acc = fold & 0x800000 ? ~v.Accumulator : v.Accumulator;
    return static_cast<int32_t>((acc >> 11) & 0xFFF);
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

// No waveform: the DAC input keeps its last level and leaks away one bit at a time, top first.
int32_t Held(TSIDVoice& v) {
    if (v.LastWaveform != 0) {
        v.FadeMask = 0x1000;
        v.FadeCountdown = kFadeBitCycles;
    }
    if (v.FadeMask != 0) {
        v.FadeCountdown -= v.ClockCycles;
        while (v.FadeCountdown <= 0 && v.FadeMask != 0) {
            v.HeldOutput &= ~v.FadeMask;
            v.FadeMask >>= 1;
            v.FadeCountdown += kFadeBitCycles;
        }
    }
    return v.HeldOutput;
}

int32_t Tri(TSIDVoice& v) {
    return Triangle(v);
}
int32_t Saw(TSIDVoice& v) {
    return Sawtooth(v);
}
int32_t SawTri(TSIDVoice& v) {
    return waves.SawTri[Sawtooth(v)] << 4;
}
int32_t Pul(TSIDVoice& v) {
    return Pulse(v);
}
int32_t PulTri(TSIDVoice& v) {
    return (waves.PulseTri[Triangle(v) >> 1] << 4) & Pulse(v);
}
int32_t PulSaw(TSIDVoice& v) {
    return (waves.PulseSaw[Sawtooth(v)] << 4) & Pulse(v);
}
int32_t PulSawTri(TSIDVoice& v) {
    return (waves.PulseSawTri[Sawtooth(v)] << 4) & Pulse(v);
}
int32_t Noi(TSIDVoice& v) {
    return Noise(v);
}

// Noise combined with another waveform: the other waveform pulls the shift register's output bits
// low, and they stay low (the register locks up until the test bit refills it).
template <TWaveFunction other>
int32_t NoiseWith(TSIDVoice& v) {
    int32_t value = Noise(v) & other(v);
    v.Noise &= ~kNoiseOutputBits;
    return value;
}

} // namespace

const TWaveFunction kWaveFunctions[16] = {Held,
                                          Tri,
                                          Saw,
                                          SawTri,
                                          Pul,
                                          PulTri,
                                          PulSaw,
                                          PulSawTri,
                                          Noi,
                                          NoiseWith<Tri>,
                                          NoiseWith<Saw>,
                                          NoiseWith<SawTri>,
                                          NoiseWith<Pul>,
                                          NoiseWith<PulTri>,
                                          NoiseWith<PulSaw>,
                                          NoiseWith<PulSawTri>};

} // namespace sid
