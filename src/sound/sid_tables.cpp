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
// so that the first and last segments use one-sided slopes. The 8580's mapping is nearly linear.
constexpr Point kCutoffPoints8580[] = {
    {0, 0},       {0, 0},       {128, 800},    {256, 1600},   {384, 2500},   {512, 3300},
    {640, 4100},  {768, 4800},  {896, 5600},   {1024, 6500},  {1152, 7500},  {1280, 8400},
    {1408, 9200}, {1536, 9800}, {1664, 10500}, {1792, 11700}, {2047, 12500}, {2047, 12500}};
// The 6581's has the shape of tanh from about 220 Hz, with a step down where bit 7 of the high byte
// sets. Values measured by Dag Lem on a C64 with a 6581 and 470 pF filter capacitors (the
// interpolation points of reSID 0.16's filter).
constexpr Point kCutoffPoints6581[] = {
    {0, 220},      {0, 220},      {128, 230},   {256, 250},    {384, 300},    {512, 420},    {640, 780},
    {768, 1600},   {832, 2300},   {896, 3200},  {960, 4300},   {992, 5000},   {1008, 5400},  {1016, 5700},
    {1023, 6000},  {1023, 6000},  {1024, 4600}, {1024, 4600},  {1032, 4800},  {1056, 5300},  {1088, 6000},
    {1120, 6600},  {1152, 7200},  {1280, 9500}, {1408, 12000}, {1536, 14500}, {1664, 16000}, {1792, 17100},
    {1920, 17700}, {2047, 18000}, {2047, 18000}};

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
    template <size_t N>
    explicit CutoffCurve(const Point (&points)[N]) {
        constexpr int kPointCount = int(N);
        for (int i = 1; i + 2 < kPointCount; i++) {
            const Point &p0 = points[i - 1], &p1 = points[i], &p2 = points[i + 1], &p3 = points[i + 2];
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

const CutoffCurve& Curve(int32_t model) {
    static const CutoffCurve curve6581(kCutoffPoints6581), curve8580(kCutoffPoints8580);
    return model == 8580 ? curve8580 : curve6581;
}

struct Coefficients {
    int32_t cutoff[2][2048]; // 6581, 8580
    int32_t resonance[16];
    Coefficients() {
        const double pi = 3.14159265358979323846;
        for (int m = 0; m < 2; m++) {
            const CutoffCurve& curve = Curve(m ? 8580 : 6581);
            for (int fc = 0; fc < 2048; fc++) {
                double w = std::min(2 * pi * curve.hz[fc] / double(kClockHz), 0.02550905);
                cutoff[m][fc] = static_cast<int32_t>(std::lround(w * 1048576.0));
            }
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

const int32_t* CutoffTable(int32_t model) {
    return Tables().cutoff[model == 8580];
}
const int32_t* ResonanceTable() {
    return Tables().resonance;
}
double CutoffCurveHz(int32_t fc, int32_t model) {
    return Curve(model).hz[fc & 2047];
}

} // namespace sid
