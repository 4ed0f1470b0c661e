// Combined waveforms of the 6581 and the 8580.
//
// When more than one waveform is selected, the chip connects the outputs of the selected waveform
// generators to the same 12 DAC input lines. The result is not simply the AND of the bit patterns:
// an output line that one generator drives high is pulled down by the neighbouring lines that are
// low, more strongly the closer they are, and a high pulse output weighs on every line. Lines that
// stay above a threshold read as 1.
//
// Model, per output bit b of the digital AND of the selected waveforms:
//   pull(b)  = (sum over other bits c of (1 - bit c) * weight(b - c) - pulse strength)
//              / (sum over other bits c of weight(b - c))
//   level(b) = bit b ? 1 - pull(b) : 0   (a high bit 11 counts with the top-bit factor among the
//                                         neighbours of the other bits)
//   output bit b = level(b) > threshold
// weight(d) falls with the distance |d|, with separate distance constants towards higher (d < 0)
// and lower (d > 0) bits, as 1 / (1 + |d| * k), 1 / (1 + d^2 * k) or k^-|d|.
//
// The parameters below were fitted by the libsidplayfp project (its combined-waveforms repository)
// to tables sampled from real chips with Dag Lem's sampling program: a 6581 R3 0486S (sampled by
// Trurl) and an 8580 R5 1088 (sampled by reFX-Mike). They reproduce the sampled tables to within a
// few hundred wrong bits out of 32,768. Against reSID's older samplings of other chips (Dag Lem's)
// they agree in 64-98 % of the points (the OSC3 test names the tolerance). On the 6581 the upper
// half of a sawtooth combination counts only where it keeps bit 11 high: elsewhere the chip pulls
// its accumulator's top bit down (WriteBackMSB), so samplings of that half are not the table.
#include "sound/sid_combined_waves.h"

#include <cmath>

namespace sid {

namespace {

enum class TFalloff { Linear, Quadratic, Exponential };

struct WaveModel {
    TFalloff falloff;
    float threshold;
    float topBit;        // weight of bit 11
    float pulseStrength; // pull of a high pulse on every line
    float towardsHigher; // distance constant for bits above
    float towardsLower;  // distance constant for bits below
};

struct ChipWaves {
    WaveModel sawTri, pulseTri, pulseSaw, pulseSawTri;
};

constexpr ChipWaves k6581 = {
    {TFalloff::Exponential, 0.877322257f, 1.11349654f, 0.f, 2.14537621f, 9.08618164f},
    {TFalloff::Linear, 0.940469623f, 1.f, 1.7949537f, 0.0329838842f, 0.232237294f},
    {TFalloff::Linear, 1.66494179f, 1.03760982f, 5.62705326f, 0.291590303f, 0.283631504f},
    {TFalloff::Linear, 1.09762526f, 0.975265801f, 1.52196741f, 0.151528224f, 0.841949463f}};

constexpr ChipWaves k8580 = {
    {TFalloff::Exponential, 0.841851234f, 1.09233654f, 0.f, 1.85262764f, 6.22224379f},
    {TFalloff::Exponential, 0.929835618f, 1.f, 1.12836814f, 1.10453653f, 1.48065746f},
    {TFalloff::Quadratic, 0.911938608f, 0.996440411f, 1.2278074f, 0.000117214302f, 0.18948476f},
    {TFalloff::Exponential, 0.93879205f, 1.04797339f, 1.19729173f, 0.883134544f, 1.43160987f}};

float Weight(TFalloff falloff, float k, int distance) {
    if (falloff == TFalloff::Linear) return 1.f / (1.f + distance * k);
    if (falloff == TFalloff::Quadratic) return 1.f / (1.f + distance * distance * k);
    return std::pow(k, -static_cast<float>(distance));
}

// The weights between the output lines, and their sums per line, as Combine adds them up.
struct Weights {
    float Between[12][12]; // [b][c]: how much line c pulls on line b
    float Total[12];       // the sum over c != b, in the order of c
    explicit Weights(const WaveModel& m) {
        for (int b = 0; b < 12; b++) {
            Total[b] = 0.f;
            for (int c = 0; c < 12; c++) {
                if (c == b) continue;
                Between[b][c] = c > b ? Weight(m.falloff, m.towardsHigher, c - b)
                                      : Weight(m.falloff, m.towardsLower, b - c);
                Total[b] += Between[b][c];
            }
        }
    }
};

// Output of the combined waveform for the digitally combined 12-bit pattern.
uint32_t Combine(const WaveModel& m, const Weights& w, uint32_t pattern) {
    float level[12];
    for (int b = 0; b < 12; b++)
        level[b] = (pattern >> b) & 1 ? 1.f : 0.f;
    level[11] *= m.topBit;

    uint32_t out = 0;
    for (int b = 0; b < 12; b++) {
        if (level[b] <= 0.f) continue;
        float pull = 0.f;
        for (int c = 0; c < 12; c++)
            if (c != b) pull += (1.f - level[c]) * w.Between[b][c];
        float pulled = (pull - m.pulseStrength) / w.Total[b];
        if (1.f - pulled > m.threshold) out |= 1u << b;
    }
    return out;
}

// The triangle generator's lines carry the accumulator shifted up by one bit. Alone (and with the
// pulse) it folds them on bit 23; with the sawtooth selected the folding is off, so the lines
// hold saw << 1.
uint32_t FoldedTriangle(uint32_t saw) {
    return ((saw & 0x800 ? saw ^ 0xFFF : saw) << 1) & 0xFFF;
}
uint32_t UnfoldedTriangle(uint32_t saw) {
    return (saw << 1) & 0xFFF;
}

struct Tables {
    TCombinedWaves waves;
    explicit Tables(const ChipWaves& chip) {
        const Weights sawTri(chip.sawTri), pulseSaw(chip.pulseSaw), pulseSawTri(chip.pulseSawTri);
        const Weights pulseTri(chip.pulseTri);
        for (uint32_t saw = 0; saw < 4096; saw++) {
            uint32_t tri = UnfoldedTriangle(saw);
            waves.SawTri[saw] = static_cast<uint8_t>(Combine(chip.sawTri, sawTri, saw & tri) >> 4);
            waves.PulseSaw[saw] = static_cast<uint8_t>(Combine(chip.pulseSaw, pulseSaw, saw) >> 4);
            waves.PulseSawTri[saw] =
                static_cast<uint8_t>(Combine(chip.pulseSawTri, pulseSawTri, saw & tri) >> 4);
        }
        // Indexed by triangle / 2: index i stands for the triangle value 2i of the rising half;
        // the upper half mirrors it so any index gives a sensible value.
        for (uint32_t i = 0; i < 2048; i++) {
            uint8_t v = static_cast<uint8_t>(Combine(chip.pulseTri, pulseTri, FoldedTriangle(i)) >> 4);
            waves.PulseTri[i] = v;
            waves.PulseTri[4095 - i] = v;
        }
    }
};

} // namespace

// Each model's tables are built when the model is first used.
const TCombinedWaves& CombinedWaves(int32_t model) {
    if (model == 8580) {
        static const Tables tables8580(k8580);
        return tables8580.waves;
    }
    static const Tables tables6581(k6581);
    return tables6581.waves;
}

const TCombinedWaves* CombinedWavesFor(int32_t model, uint32_t waveform) {
    static const TCombinedWaves unbuilt{};
    const uint32_t w = waveform & 7;
    return w == 3 || w >= 5 ? &CombinedWaves(model) : &unbuilt;
}

} // namespace sid
