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

// Cutoff coefficient per 11-bit cutoff value of a chip model (6581 or 8580): 2*pi*f/clock in
// 1/2^20, f from a spline through measured points, limited to 4,000 Hz.
const int32_t* CutoffTable(int32_t model);
// Resonance coefficient per 4-bit resonance: 1024 / (0.707 + r/15).
const int32_t* ResonanceTable();

// Evaluates the interpolating curve through the cutoff points at every integer x (0-2047).
// Exposed for tests.
double CutoffCurveHz(int32_t fc, int32_t model);

} // namespace sid
