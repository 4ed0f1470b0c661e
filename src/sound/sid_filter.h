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
    int64_t Weight[9] = {}; // (cutoff coefficient x chunk) >> 6 for chunks of 0-8 cycles
    TSettledState Settled;

    void SetCoefficients(int32_t cutoff, int32_t resonance) {
        CutoffCoefficient = cutoff;
        ResonanceCoefficient = resonance;
        for (int32_t n = 0; n <= 8; n++)
            Weight[n] = (static_cast<int64_t>(cutoff) * n) >> 6;
        Settled = {};
    }

    void Clock(int32_t input, int32_t cycles) {
        if (cycles <= 0 || Settled.Skips(input, cycles)) return;
        int32_t bp = BandPass, lp = LowPass, hp = HighPass;
        Run(input, cycles);
        Settled.Record(input, cycles, bp == BandPass && lp == LowPass && hp == HighPass);
    }

    // True when a clock call of `cycles` with this input leaves the state as it is.
    bool RestsAt(int32_t input, int32_t cycles) const {
        TSIDFilter probe = *this;
        probe.Run(input, cycles);
        return probe.BandPass == BandPass && probe.LowPass == LowPass && probe.HighPass == HighPass;
    }

    // One step of a chunk of up to 8 cycles, on state held by the caller.
    static void Step(int32_t& bp, int32_t& lp, int32_t& hp, int32_t input, int64_t w, int32_t resonance) {
        hp = static_cast<int32_t>(((-static_cast<int64_t>(bp) * resonance) >> 10) + input - lp);
        lp += static_cast<int32_t>((w * bp) >> 14);
        bp += static_cast<int32_t>((w * hp) >> 14);
    }

  private:
    void Run(int32_t input, int32_t cycles) {
        int32_t n = cycles;
        for (; n >= 8; n -= 8)
            Step(BandPass, LowPass, HighPass, input, Weight[8], ResonanceCoefficient);
        if (n > 0) Step(BandPass, LowPass, HighPass, input, Weight[n], ResonanceCoefficient);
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
        Run(input, cycles);
        Settled.Record(input, cycles, lp == LowPass && hp == HighPass);
    }

    bool RestsAt(int32_t input, int32_t cycles) const {
        TSIDOutputStage probe = *this;
        probe.Run(input, cycles);
        return probe.LowPass == LowPass && probe.HighPass == HighPass;
    }

    // Signed 16-bit sample: the stage's output times gain / 65,536.
    int32_t Sample(int32_t gain) const { return SampleOf(LowPass, HighPass, gain); }
    static int32_t SampleOf(int64_t lp, int64_t hp, int32_t gain) {
        const int64_t s = ((lp - hp) * gain) >> 16;
        return s < -32768 ? -32768 : s > 32767 ? 32767 : static_cast<int32_t>(s);
    }

    // One step of a chunk of n (1-8) cycles, on state held by the caller. The low-pass pole moves
    // by floor(k x (input - lp)), written as the floor of a weighted sum of lp and input, which
    // leaves a product and a shift on the chain from one step to the next.
    static void Step(int64_t& lp, int64_t& hp, int64_t input, int32_t n) {
        StepBy(lp, hp, input, LowPassWeight(n), HighPassWeight(n));
    }
    static constexpr int64_t LowPassWeight(int32_t n) { return (kLowPass * n) >> 8; }
    static constexpr int64_t HighPassWeight(int32_t n) { return kHighPass * n; }
    static void StepBy(int64_t& lp, int64_t& hp, int64_t input, int64_t k, int64_t h) {
        const int64_t oldLp = lp;
        lp = ((4096 - k) * oldLp + k * input) >> 12;
        hp += ((oldLp - hp) * h) >> 20;
    }

  private:
    void Run(int32_t input, int32_t cycles) {
        int64_t lp = LowPass, hp = HighPass;
        int32_t n = cycles;
        for (; n >= 8; n -= 8)
            Step(lp, hp, input, 8);
        if (n > 0) Step(lp, hp, input, n);
        LowPass = int32_t(lp), HighPass = int32_t(hp);
    }
};

} // namespace sid
