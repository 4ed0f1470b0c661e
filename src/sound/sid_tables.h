// Constant tables of the SID model: envelope rates, the exponential decay steps, and the filter's
// cutoff and resonance coefficients.
#pragma once
#include <array>
#include <cstdint>

namespace sid {

// Cycles per envelope step for each rate nibble.
extern const int32_t kRatePeriods[16];

// New exponential period when the envelope counter reaches a value; 0 where the period stays.
// Below these values only every 2nd, 4th, ... envelope step counts during decay and release, which
// approximates an exponential curve.
constexpr std::array<uint8_t, 256> kExpPeriodAt = [] {
    std::array<uint8_t, 256> t{};
    t[255] = 1;
    t[93] = 2;
    t[54] = 4;
    t[26] = 8;
    t[14] = 16;
    t[6] = 30;
    t[0] = 1;
    return t;
}();

constexpr int32_t kCutoffLimit = 26748; // 0.02550905 * 2^20: the coefficient of 4,000 Hz
// The 6581's filter is damped enough (1/Q of 1.35 and more) to stay stable and monotonic in its
// 8-cycle steps higher up: 53,495 is the coefficient of 8,000 Hz.
constexpr int32_t kCutoffLimit6581 = 53495;

// Cutoff coefficient per 11-bit cutoff value of a chip model (6581 or 8580): 2*pi*f/clock in
// 1/2^20, f from a spline through measured points, limited to 4,000 Hz (8580) or 8,000 Hz (6581).
const int32_t* CutoffTable(int32_t model);
// Resonance coefficient (1024 / Q) per 4-bit resonance: 8580 1024 / (0.707 + r/15), 6581 from
// its measured points.
const int32_t* ResonanceTable(int32_t model);
// Gain of the filter's outputs per resonance, in 1/1024 (1024 on the 8580).
const int32_t* FilterGainTable(int32_t model);
// Band-pass output level per cutoff value, in 1/1024 (1024 on the 8580).
const int32_t* BandGainTable(int32_t model);

// Evaluates the interpolating curve through the cutoff points at every integer x (0-2047).
// Exposed for tests.
double CutoffCurveHz(int32_t fc, int32_t model);

} // namespace sid
