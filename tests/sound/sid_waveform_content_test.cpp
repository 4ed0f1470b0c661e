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
    EXPECT_LT(peak, 5 * mid / 20); // nothing stands out like a tone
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
