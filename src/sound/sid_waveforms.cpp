#include "sound/sid_waveforms.h"

namespace sid {

namespace {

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

template <uint32_t W>
int32_t Wave(TSIDVoice& v) {
    if constexpr (W >= 9) {
        // Noise combined with another waveform: where the other waveform is low it pulls the
        // shift register's output bits low, and they stay low as the register shifts on (it locks
        // up until the test bit refills it).
        const int32_t other = Wave<W - 8>(v);
        const int32_t value = NoiseOf(v.Noise) & other;
        v.NoiseKeep = NoiseWriteBack(other);
        v.Noise &= v.NoiseKeep;
        return value;
    } else if constexpr (W == 8) {
        return HeardNoise(v.NoiseLevel, v.Noise);
    } else {
        return WaveValue<W>(v, v.Accumulator, v.Noise, TriangleFold(v), *v.Waves);
    }
}

} // namespace

const TWaveFunction kWaveFunctions[16] = {Held,     Wave<1>,  Wave<2>,  Wave<3>, Wave<4>,  Wave<5>,
                                          Wave<6>,  Wave<7>,  Wave<8>,  Wave<9>, Wave<10>, Wave<11>,
                                          Wave<12>, Wave<13>, Wave<14>, Wave<15>};

} // namespace sid
