// The waveforms heard through the whole output path: pitch and harmonic content.
#include <gtest/gtest.h>

#include "sid_test_util.h"

// One second of voice 1 at full sustain, through the direct path; the first quarter is dropped.
static std::vector<int16_t> Tone(uint8_t control, double hz, uint16_t pulseWidth = 0x800) {
    TSID sid;
    uint16_t f = FrequencyRegister(hz);
    WriteAll(sid, {{0x00, uint8_t(f)},
                   {0x01, uint8_t(f >> 8)},
                   {0x02, uint8_t(pulseWidth)},
                   {0x03, uint8_t(pulseWidth >> 8)},
                   {0x05, 0x00},
                   {0x06, 0xF0},
                   {0x18, 0x0F},
                   {0x04, uint8_t(control | 1)}});
    std::vector<int16_t> s = Render(sid, 50);
    return std::vector<int16_t>(s.begin() + static_cast<long>(s.size() / 4), s.end());
}

TEST(SidSpectrum, SawtoothAt440HzHasItsPitchAndAllHarmonics) {
    std::vector<int16_t> s = Tone(0x20, 440.0);
    ASSERT_GT(s.size(), 30000u);
    double f0 = StrongestFrequency(s, 300, 600);
    EXPECT_NEAR(f0, 440.0, 440.0 * 0.005);
    double h1 = Magnitude(s, f0), h2 = Magnitude(s, 2 * f0), h3 = Magnitude(s, 3 * f0);
    EXPECT_GT(h1, 500.0);
    EXPECT_NEAR(h2 / h1, 1.0 / 2, 0.1); // 1/n
    EXPECT_NEAR(h3 / h1, 1.0 / 3, 0.1);
}

TEST(SidSpectrum, TriangleAndSquareHaveOddHarmonicsOnly) {
    struct Case {
        uint8_t control;
        double third; // third harmonic relative to the fundamental
    } cases[] = {{0x10, 1.0 / 9}, {0x40, 1.0 / 3}};
    for (const Case& c : cases) {
        std::vector<int16_t> s = Tone(c.control, 300.0);
        double f0 = StrongestFrequency(s, 200, 400);
        EXPECT_NEAR(f0, 300.0, 1.5);
        double h1 = Magnitude(s, f0), h2 = Magnitude(s, 2 * f0), h3 = Magnitude(s, 3 * f0);
        EXPECT_GT(h1, 500.0) << int(c.control);
        EXPECT_LT(h2 / h1, 0.02) << int(c.control);
        EXPECT_NEAR(h3 / h1, c.third, 0.05) << int(c.control);
    }
}

TEST(SidSpectrum, NarrowPulseHasEvenHarmonicsToo) {
    std::vector<int16_t> s = Tone(0x40, 300.0, 0x400); // 25 % duty cycle: every 4th harmonic missing
    double h1 = Magnitude(s, 300.0), h2 = Magnitude(s, 600.0), h4 = Magnitude(s, 1200.0);
    EXPECT_NEAR(h2 / h1, 0.707, 0.1); // sin(2*pi/4)/2 / sin(pi/4)
    EXPECT_LT(h4 / h1, 0.05);
}

TEST(SidSpectrum, NoiseIsBroadband) {
    // The register clocked at about 62 kHz. (Clocked slower, the noise falls off towards a quarter
    // of its clock: the output taps move through the register together.)
    std::vector<int16_t> s = Tone(0x80, 3800.0);
    // No dominant line: the energy in bands across the spectrum is of similar size.
    double lo = 0, mid = 0, hi = 0;
    for (int i = 0; i < 20; i++) {
        lo += Magnitude(s, 500 + 37.3 * i);
        mid += Magnitude(s, 3000 + 37.3 * i);
        hi += Magnitude(s, 8000 + 37.3 * i);
    }
    EXPECT_GT(lo, 0.0);
    EXPECT_LT(std::max({lo, mid, hi}) / std::min({lo, mid, hi}), 4.0);
    double f0 = StrongestFrequency(s, 100, 10000);
    double peak = Magnitude(s, f0);
    // Nothing stands out like a tone (which would stand a hundred times above the bands' mean; the
    // strongest of a noise spectrum's thousands of lines lies a few times above it).
    EXPECT_LT(peak, 8 * (lo + mid + hi) / 60);
}

TEST(SidSpectrum, VolumeWritesPlaySamples) {
    // Silent voices still put a DC level into the mix, so writing the volume register plays a
    // sample: toggling it every 493 cycles gives a square wave near 1 kHz.
    TSID sid;
    TSampleRecorder recorder;
    recorder.Start(sid);
    for (int i = 0; i < 2000; i++) {
        sid.WriteRegister(0x18, i & 1 ? 0x0F : 0x00);
        sid.AddCycles(493);
    }
    sid.FinishFrame();
    std::vector<int16_t> s = recorder.Stop(sid);
    std::vector<int16_t> tail(s.begin() + static_cast<long>(s.size() / 4), s.end());
    double f0 = StrongestFrequency(tail, 500, 2000);
    EXPECT_NEAR(f0, 985248.0 / 986, 2.0);
    EXPECT_GT(Magnitude(tail, f0), 500.0);
}

// The 6581's filter modes against sidplayfp's reSID 1.0: a 220 Hz sawtooth at full level through
// low-, band- and high-pass at three cutoffs and two resonances, each level relative to the
// unfiltered voice's as reSID gives it (RMS over the second second, 44.1 kHz), within 1.5 dB
// (2 dB at resonance 15, where reSID's transistor model strays furthest from a linear filter).
TEST(SidSpectrum, The6581FilterModesHaveReSIDsLevels) {
    auto level = [](uint8_t route, uint8_t mode, int32_t cutoff, uint8_t resonance) {
        TSID sid;
        uint16_t f = FrequencyRegister(220.0);
        WriteAll(sid, {{0x00, uint8_t(f)},
                       {0x01, uint8_t(f >> 8)},
                       {0x05, 0x00},
                       {0x06, 0xF0},
                       {0x15, uint8_t(cutoff & 7)},
                       {0x16, uint8_t(cutoff >> 3)},
                       {0x17, uint8_t(resonance << 4 | route)},
                       {0x18, uint8_t(mode << 4 | 0x0F)},
                       {0x04, 0x21}});
        std::vector<int16_t> s = Render(sid, 100);
        s.erase(s.begin(), s.begin() + 44100);
        double mean = 0, power = 0;
        for (int16_t v : s)
            mean += v;
        mean /= double(s.size());
        for (int16_t v : s)
            power += (v - mean) * (v - mean);
        return std::sqrt(power / double(s.size()));
    };
    const double direct = level(0, 0, 0, 0);
    struct Case {
        uint8_t mode;
        int32_t cutoff;
        uint8_t resonance;
        double reference; // reSID's level over its unfiltered level of 1769
    } cases[] = {{1, 200, 0, 1189}, {2, 200, 0, 861},   {4, 200, 0, 423},   {1, 500, 8, 1453},
                 {2, 500, 8, 560},  {4, 500, 8, 284},   {1, 1000, 0, 1302}, {2, 1000, 0, 300},
                 {4, 1000, 0, 98},  {2, 1000, 15, 524}, {4, 1000, 15, 276}};
    for (const Case& c : cases) {
        const double ours = level(1, c.mode, c.cutoff, c.resonance) / direct;
        EXPECT_NEAR(20 * std::log10(ours / (c.reference / 1769.0)), 0.0, c.resonance == 15 ? 2.0 : 1.5)
            << "mode " << int(c.mode) << " cutoff " << c.cutoff << " resonance " << int(c.resonance);
    }
}
