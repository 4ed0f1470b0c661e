#include "sound/sid_tables.h"
#include "sound/sid_voice.h"

#include <algorithm>
#include <cmath>

namespace sid {

const int32_t kRatePeriods[16] = {9,   32,  63,   95,   149,  220,   267,   313,
                                  393, 977, 1954, 3126, 3906, 11720, 19531, 31251};

namespace {

struct Point {
    double x, y;
};

// Measured cutoff frequency (Hz) against the 11-bit cutoff register. The end points are doubled
// so that the first and last segments use one-sided slopes.
constexpr Point kCutoffPoints[] = {{0, 0},        {0, 0},        {128, 800},   {256, 1600},  {384, 2500},
                                   {512, 3300},   {640, 4100},   {768, 4800},  {896, 5600},  {1024, 6500},
                                   {1152, 7500},  {1280, 8400},  {1408, 9200}, {1536, 9800}, {1664, 10500},
                                   {1792, 11700}, {2047, 12500}, {2047, 12500}};
constexpr int kPointCount = sizeof kCutoffPoints / sizeof kCutoffPoints[0];

// Cubic through (x1,y1) and (x2,y2) with end slopes k1, k2, evaluated at every integer x between.
void DrawCubic(double x1, double y1, double x2, double y2, double k1, double k2, double* out) {
    double h = x2 - x1;
    for (int x = static_cast<int>(x1); x <= static_cast<int>(x2); x++) {
        double t = (x - x1) / h, t2 = t * t, t3 = t2 * t;
        out[x] = (2 * t3 - 3 * t2 + 1) * y1 + (t3 - 2 * t2 + t) * h * k1 + (-2 * t3 + 3 * t2) * y2 +
                 (t3 - t2) * h * k2;
    }
}

struct CutoffCurve {
    double hz[2048];
    CutoffCurve() {
        for (int i = 1; i + 2 < kPointCount; i++) {
            const Point &p0 = kCutoffPoints[i - 1], &p1 = kCutoffPoints[i], &p2 = kCutoffPoints[i + 1],
                        &p3 = kCutoffPoints[i + 2];
            if (p1.x == p2.x) continue;
            double k1, k2, secant = (p2.y - p1.y) / (p2.x - p1.x);
            if (p0.x == p1.x && p2.x == p3.x) {
                k1 = k2 = secant;
            } else if (p0.x == p1.x) {
                k2 = (p3.y - p1.y) / (p3.x - p1.x);
                k1 = (3 * secant - k2) / 2;
            } else if (p2.x == p3.x) {
                k1 = (p2.y - p0.y) / (p2.x - p0.x);
                k2 = (3 * secant - k1) / 2;
            } else {
                k1 = (p2.y - p0.y) / (p2.x - p0.x);
                k2 = (p3.y - p1.y) / (p3.x - p1.x);
            }
            DrawCubic(p1.x, p1.y, p2.x, p2.y, k1, k2, hz);
        }
    }
};

const CutoffCurve& Curve() {
    static const CutoffCurve curve;
    return curve;
}

struct Coefficients {
    int32_t cutoff[2048];
    int32_t resonance[16];
    Coefficients() {
        const double pi = 3.14159265358979323846;
        for (int fc = 0; fc < 2048; fc++) {
            double w = std::min(2 * pi * Curve().hz[fc] / double(kClockHz), 0.02550905);
            cutoff[fc] = static_cast<int32_t>(std::lround(w * 1048576.0));
        }
        for (int r = 0; r < 16; r++)
            resonance[r] = static_cast<int32_t>(std::lround(1024.0 / (0.707 + r / 15.0)));
    }
};

const Coefficients& Tables() {
    static const Coefficients tables;
    return tables;
}

} // namespace

const int32_t* CutoffTable() {
    return Tables().cutoff;
}
const int32_t* ResonanceTable() {
    return Tables().resonance;
}
double CutoffCurveHz(int32_t fc) {
    return Curve().hz[fc & 2047];
}

} // namespace sid
