// The state-variable filter and the output stage, in integer arithmetic, stepped in chunks of
// 8 cycles with the input held constant over a clock call.
//
// Both are deterministic functions of (state, input, cycles). Once a clock call leaves the state
// as it was, every further call with the same input and cycle count would too, so such calls are
// skipped: a silent chip (every envelope at 0) costs almost nothing.
#pragma once
#include <cstdint>

namespace sid {

// Remembers for which burst lengths (below 32 cycles) the state is a fixed point of the input.
struct TSettledState {
    int32_t Input = 0;
    uint32_t Cycles = 0; // bit n: a burst of n cycles leaves the state unchanged

    bool Skips(int32_t input, int32_t cycles) const {
        return input == Input && cycles < 32 && ((Cycles >> cycles) & 1);
    }
    void Record(int32_t input, int32_t cycles, bool unchanged) {
        if (!unchanged || input != Input) {
            Input = input;
            Cycles = 0;
        }
        if (unchanged && cycles < 32) Cycles |= 1u << cycles;
    }
};

struct TSIDFilter {
    int32_t CutoffCoefficient = 0;    // 2*pi*f/clock in 1/2^20 (0 until the cutoff is written)
    int32_t ResonanceCoefficient = 0; // 1/Q in 1/1024
    int32_t BandPass = 0, LowPass = 0, HighPass = 0;
    TSettledState Settled;

    void SetCoefficients(int32_t cutoff, int32_t resonance) {
        CutoffCoefficient = cutoff;
        ResonanceCoefficient = resonance;
        Settled = {};
    }

    void Clock(int32_t input, int32_t cycles) {
        if (cycles <= 0 || Settled.Skips(input, cycles)) return;
        int32_t bp = BandPass, lp = LowPass, hp = HighPass;
        if (CutoffCoefficient == 0) {
            // Nothing integrates: only the high-pass output follows the input.
            HighPass = HighPassOf(input);
        } else {
            int64_t w8 = (static_cast<int64_t>(CutoffCoefficient) * 8) >> 6;
            int32_t n = cycles;
            for (; n >= 8; n -= 8)
                Step(input, w8);
            if (n > 0) Step(input, (static_cast<int64_t>(CutoffCoefficient) * n) >> 6);
        }
        Settled.Record(input, cycles, bp == BandPass && lp == LowPass && hp == HighPass);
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
    TSettledState Settled;

    void Clock(int32_t input, int32_t cycles) {
        if (cycles <= 0 || Settled.Skips(input, cycles)) return;
        int32_t lp = LowPass, hp = HighPass;
        int32_t n = cycles;
        for (; n >= 8; n -= 8)
            Step(input, (kLowPass * 8) >> 8, kHighPass * 8);
        if (n > 0) Step(input, (kLowPass * n) >> 8, kHighPass * n);
        Settled.Record(input, cycles, lp == LowPass && hp == HighPass);
    }

    // Signed 16-bit sample.
    int32_t Sample() const {
        int32_t s = (LowPass - HighPass) / 22;
        return s < -32768 ? -32768 : s > 32767 ? 32767 : s;
    }

  private:
    void Step(int32_t input, int64_t lowPass, int64_t highPass) {
        int64_t d1 = (lowPass * (static_cast<int64_t>(input) - LowPass)) >> 12;
        int64_t d2 = ((static_cast<int64_t>(LowPass) - HighPass) * highPass) >> 20;
        LowPass += static_cast<int32_t>(d1);
        HighPass += static_cast<int32_t>(d2);
    }
};

} // namespace sid
