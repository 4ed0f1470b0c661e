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
// The 6581's: the cutoff at which this filter (in its 8-cycle steps) gives the ratio of high-pass
// to low-pass level that sidplayfp's reSID 1.0, a transistor-level model of a 6581, gives for a
// 220 Hz sawtooth at full level (measured with tools/tune_compare at these register values, high
// values extrapolated). That model sits far above the older measured curve at low register values
// and has no step at 1024.
constexpr Point kCutoffPoints6581[] = {{0, 625},     {0, 625},     {50, 679},    {100, 736},   {200, 983},
                                       {300, 1416},  {500, 2742},  {800, 4352},  {1000, 5278}, {1200, 5866},
                                       {1600, 6600}, {1800, 7000}, {2047, 7400}, {2047, 7400}};
// The 6581's band-pass level in the same measurement, relative to the filter's band-pass state
// (measured at resonance 0, it holds at the others within a dB or two): reSID's band-pass peaks
// near unity where this filter's peaks at Q.
constexpr Point kBandPoints6581[] = {{0, 1.73},    {0, 1.73},    {50, 1.84},  {100, 1.95},
                                     {200, 2.0},   {300, 2.1},   {500, 1.73}, {800, 1.57},
                                     {1000, 1.51}, {1200, 1.51}, {2047, 1.5}, {2047, 1.5}};

// The 6581's resonance in the same measurement: the bits raise the filter's output level and its
// Q only a little. Q and output gain at resonance 0, 4, 8, 12 and 15, linear in between.
struct ResonancePoint {
    int32_t r;
    double q, gain;
};
constexpr ResonancePoint kResonance6581[] = {
    {0, 0.50, 0.76}, {4, 0.53, 0.82}, {8, 0.57, 0.85}, {12, 0.66, 0.96}, {15, 0.74, 0.98}};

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

const CutoffCurve& BandCurve6581() {
    static const CutoffCurve curve(kBandPoints6581);
    return curve;
}

const CutoffCurve& Curve(int32_t model) {
    static const CutoffCurve curve6581(kCutoffPoints6581), curve8580(kCutoffPoints8580);
    return model == 8580 ? curve8580 : curve6581;
}

struct Coefficients {
    int32_t cutoff[2][2048]; // 6581, 8580
    int32_t resonance[2][16];
    int32_t gain[2][16];
    int32_t band[2][2048];
    Coefficients() {
        const double pi = 3.14159265358979323846;
        for (int m = 0; m < 2; m++) {
            const CutoffCurve& curve = Curve(m ? 8580 : 6581);
            const double limit = m ? 0.02550905 : double(kCutoffLimit6581) / 1048576.0;
            for (int fc = 0; fc < 2048; fc++) {
                double w = std::min(2 * pi * curve.hz[fc] / double(kClockHz), limit);
                cutoff[m][fc] = static_cast<int32_t>(std::lround(w * 1048576.0));
                band[m][fc] = m ? 1024 : static_cast<int32_t>(std::lround(BandCurve6581().hz[fc] * 1024.0));
            }
        }
        for (int r = 0; r < 16; r++) {
            resonance[1][r] = static_cast<int32_t>(std::lround(1024.0 / (0.707 + r / 15.0)));
            gain[1][r] = 1024;
            int i = 0;
            while (kResonance6581[i + 1].r < r)
                i++;
            const ResonancePoint &a = kResonance6581[i], &b = kResonance6581[i + 1];
            const double t = double(r - a.r) / double(b.r - a.r);
            resonance[0][r] = static_cast<int32_t>(std::lround(1024.0 / (a.q + t * (b.q - a.q))));
            gain[0][r] = static_cast<int32_t>(std::lround(1024.0 * (a.gain + t * (b.gain - a.gain))));
        }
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
const int32_t* ResonanceTable(int32_t model) {
    return Tables().resonance[model == 8580];
}
const int32_t* FilterGainTable(int32_t model) {
    return Tables().gain[model == 8580];
}
const int32_t* BandGainTable(int32_t model) {
    return Tables().band[model == 8580];
}
double CutoffCurveHz(int32_t fc, int32_t model) {
    return Curve(model).hz[fc & 2047];
}

} // namespace sid
