// The state-variable filter and the output stage, in integer arithmetic, stepped in chunks of
// 8 cycles with the input held constant over a clock call.
#pragma once
#include <cstdint>

namespace sid {

struct TSIDFilter {
    int32_t CutoffCoefficient = 0;    // 2*pi*f/clock in 1/2^20 (0 until the cutoff is written)
    int32_t ResonanceCoefficient = 0; // 1/Q in 1/1024
    int32_t BandPass = 0, LowPass = 0, HighPass = 0;

    void Clock(int32_t input, int32_t cycles) {
        if (CutoffCoefficient == 0) {
            // Nothing integrates: only the high-pass output follows the input.
            if (cycles > 0) HighPass = HighPassOf(input);
            return;
        }
        int64_t w8 = (static_cast<int64_t>(CutoffCoefficient) * 8) >> 6;
        for (; cycles >= 8; cycles -= 8)
            Step(input, w8);
        if (cycles > 0) Step(input, (static_cast<int64_t>(CutoffCoefficient) * cycles) >> 6);
    }

  private:
    int32_t HighPassOf(int32_t input) const {
        return static_cast<int32_t>(((-static_cast<int64_t>(BandPass) * ResonanceCoefficient) >> 10) + input -
                                    LowPass);
    }
    void Step(int32_t input, int64_t w) {
        HighPass = HighPassOf(input);
        LowPass += static_cast<int32_t>((w * BandPass) >> 14);
        BandPass += static_cast<int32_t>((w * HighPass) >> 14);
    }
};

// The C64's audio output: a low-pass near 16 kHz and a DC-blocking high-pass near 16 Hz.
struct TSIDOutputStage {
    static constexpr int64_t kLowPass = 106428; // 0.10149796 * 2^20 per cycle
    static constexpr int64_t kHighPass = 106;   // 0.00010149729 * 2^20 per cycle
    int32_t LowPass = 0, HighPass = 0;

    void Clock(int32_t input, int32_t cycles) {
        for (; cycles >= 8; cycles -= 8)
            Step(input, (kLowPass * 8) >> 8, kHighPass * 8);
        if (cycles > 0) Step(input, (kLowPass * cycles) >> 8, kHighPass * cycles);
    }

    void Step(int32_t input, int64_t lowPass, int64_t highPass) {
        int64_t d1 = (lowPass * (static_cast<int64_t>(input) - LowPass)) >> 12;
        int64_t d2 = ((static_cast<int64_t>(LowPass) - HighPass) * highPass) >> 20;
        LowPass += static_cast<int32_t>(d1);
        HighPass += static_cast<int32_t>(d2);
    }

    // Signed 16-bit sample.
    int32_t Sample() const {
        int32_t s = (LowPass - HighPass) / 22;
        return s < -32768 ? -32768 : s > 32767 ? 32767 : s;
    }
};

} // namespace sid
