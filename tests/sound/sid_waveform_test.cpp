#include <gtest/gtest.h>

#include "sid_test_util.h"
#include "sound/sid_combined_waves.h"
#include "sound/sid_waveforms.h"

// Waveform value of voice 1 with its accumulator (and voice 3's, its ring source) set directly.
static int32_t Value(uint8_t control, uint32_t acc, uint32_t sourceAcc = 0, uint16_t pulseWidth = 0x800) {
    TSID sid;
    WriteAll(sid, {{0x02, uint8_t(pulseWidth)}, {0x03, uint8_t(pulseWidth >> 8)}, {0x04, control}});
    sid.Voice[0].Accumulator = acc;
    sid.Voice[2].Accumulator = sourceAcc;
    return sid::kWaveFunctions[control >> 4](sid.Voice[0]);
}

TEST(SidWaveform, BasicWaveformsAndRingModulation) {
    struct Case {
        uint8_t control;
        uint32_t acc, sourceAcc;
        int32_t value;
    } cases[] = {
        {0x20, 0x123456, 0, 0x123},        // sawtooth: top 12 bits
        {0x10, 0x123456, 0, 0x246},        // triangle rising: bits 11-22
        {0x10, 0x923456, 0, 0xDB9},        // triangle falling: inverted
        {0x14, 0x123456, 0x800000, 0xDB9}, // ring: the source's bit 23 folds instead
        {0x14, 0x923456, 0x800000, 0x246},
        {0x40, 0x7FFFFF, 0, 0x000}, // pulse below the compare value (width $800)
        {0x40, 0x800000, 0, 0xFFF},
        {0x48, 0x000000, 0, 0xFFF}, // test holds the pulse high
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value(c.control, c.acc, c.sourceAcc), c.value)
            << std::hex << int(c.control) << " " << c.acc;
}

TEST(SidWaveform, NoiseTakesEightRegisterBitsAndCombinedNoiseLocksUp) {
    TSID sid;
    sid.WriteRegister(0x04, 0x80);
    sid.Voice[0].Noise = sid::kNoiseOutputBits;
    EXPECT_EQ(sid::kWaveFunctions[8](sid.Voice[0]), 0xFF0);
    sid.Voice[0].Noise = 0x7FFFFF & ~sid::kNoiseOutputBits;
    EXPECT_EQ(sid::kWaveFunctions[8](sid.Voice[0]), 0);

    // Combined with a sawtooth at its top the noise passes and the register keeps its bits.
    sid.Voice[0].Noise = 0x7FFFFF;
    sid.Voice[0].Accumulator = 0xFFFFFF;
    sid.Voice[0].Waveform = 0xA; // noise + sawtooth
    EXPECT_EQ(sid::kWaveFunctions[0xA](sid.Voice[0]), 0xFF0);
    EXPECT_EQ(sid.Voice[0].Noise, 0x7FFFFFu);
    // A sawtooth of $A50 writes its low bits into the register: they stay low for good.
    sid.Voice[0].Accumulator = 0xA50000;
    EXPECT_EQ(sid::kWaveFunctions[0xA](sid.Voice[0]), 0xA50);
    EXPECT_EQ(sid.Voice[0].Noise, 0x7FFFFFu & ~sid::NoiseBitsOf(0x5A0));
    sid.Voice[0].Accumulator = 0xFFFFFF;
    EXPECT_EQ(sid::kWaveFunctions[0xA](sid.Voice[0]), 0xA50);
    sid.Voice[0].Accumulator = 0x000000;
    EXPECT_EQ(sid::kWaveFunctions[0xA](sid.Voice[0]), 0);
    EXPECT_EQ(sid.Voice[0].Noise & sid::kNoiseOutputBits, 0u); // output bits pulled low for good
    sid.Voice[0].Accumulator = 0xFFFFFF;
    EXPECT_EQ(sid::kWaveFunctions[0xA](sid.Voice[0]), 0);
    // Noise with the pulse: a high pulse leaves the noise alone, a low one locks it.
    sid.Voice[0].Noise = 0x7FFFFF;
    sid.Voice[0].Waveform = 0xC;
    sid.Voice[0].PulseCompare = 0x800000;                     // pulse width $800
    EXPECT_EQ(sid::kWaveFunctions[0xC](sid.Voice[0]), 0xFF0); // accumulator above it
    EXPECT_EQ(sid.Voice[0].Noise, 0x7FFFFFu);
    sid.Voice[0].Accumulator = 0x100000;
    EXPECT_EQ(sid::kWaveFunctions[0xC](sid.Voice[0]), 0);
    EXPECT_EQ(sid.Voice[0].Noise & sid::kNoiseOutputBits, 0u);
}

TEST(SidWaveform, CombinedTablesOnlyClearBitsOfTheDigitalCombination) {
    const sid::TCombinedWaves& w = sid::CombinedWaves();
    for (uint32_t saw = 0; saw < 4096; saw++) {
        uint32_t top = saw >> 4, shifted = ((saw << 1) & 0xFFF) >> 4;
        ASSERT_EQ(w.SawTri[saw] & ~(top & shifted), 0) << saw;
        ASSERT_EQ(w.PulseSaw[saw] & ~top, 0) << saw;
        ASSERT_EQ(w.PulseSawTri[saw] & ~(top & shifted), 0) << saw;
    }
    // Full scale survives at the top of the sawtooth and the triangle's peak.
    EXPECT_EQ(w.SawTri[0xFFF], 0xFF);
    EXPECT_EQ(w.PulseSaw[0xFFF], 0xFF);
    EXPECT_EQ(w.PulseSawTri[0xFFF], 0xFF);
    EXPECT_EQ(w.PulseTri[0x7FF], 0xFF);
    // Low bits are pulled away: the combinations are much quieter than their components.
    int nonzero = 0;
    for (uint32_t i = 0; i < 4096; i++)
        nonzero += w.SawTri[i] != 0;
    EXPECT_LT(nonzero, 1024);
    // Waveform 6 reads the pulse+sawtooth table while the pulse is high, 0 while low.
    EXPECT_EQ(Value(0x60, 0xFFF000), w.PulseSaw[0xFFF] << 4);
    EXPECT_EQ(Value(0x60, 0x7FF000), 0);
    EXPECT_EQ(Value(0x50, 0x7FF800), 0); // below the pulse compare value
    EXPECT_EQ(Value(0x50, 0x7FF800, 0, 0x000), w.PulseTri[0x7FF] << 4);
}

// Oscillator 3 of every combined waveform on both models reads the top 8 bits of that model's
// table (as sampled from real chips), with the pulse ANDed in; the 8580's combinations with the
// pulse are the stronger ones, keeping more bits high.
TEST(SidWaveform, Oscillator3ReadsTheCombinedWaveformsOfEachModel) {
    for (int32_t model : {6581, 8580}) {
        const sid::TCombinedWaves& w = sid::CombinedWaves(model);
        TSID sid;
        sid.Model = model;
        sid.SoundGeneration = true;
        WriteAll(sid, {{0x10, 0x00}, {0x11, 0x08}}); // pulse width $800
        struct Case {
            uint8_t control;
            const uint8_t* table;
            bool pulse, triangleIndex;
        } cases[] = {{0x30, w.SawTri, false, false},
                     {0x50, w.PulseTri, true, true},
                     {0x60, w.PulseSaw, true, false},
                     {0x70, w.PulseSawTri, true, false}};
        for (const Case& c : cases) {
            sid.WriteRegister(0x12, c.control);
            for (uint32_t acc = 0x000123; acc < 0x1000000; acc += 0x0F1357) {
                sid.Voice[2].Accumulator = acc; // frequency 0: the oscillator stands
                sid.AddCycles(30);
                sid.ReadRegister(0x1B);
                sid.AddCycles(30);
                const uint32_t saw = acc >> 12;
                const uint32_t tri = ((acc & 0x800000 ? ~acc : acc) >> 11) & 0xFFF;
                uint8_t expected = c.table[c.triangleIndex ? tri >> 1 : saw];
                if (c.pulse && acc < 0x800000) expected = 0;
                EXPECT_EQ(sid.ReadRegister(0x1B), expected)
                    << model << " control " << int(c.control) << " acc " << acc;
            }
        }
    }
    auto bits = [](const uint8_t* t) {
        int n = 0;
        for (int i = 0; i < 4096; i++)
            n += __builtin_popcount(t[i]);
        return n;
    };
    const sid::TCombinedWaves &a = sid::CombinedWaves(6581), &b = sid::CombinedWaves(8580);
    EXPECT_GT(bits(b.PulseSaw), bits(a.PulseSaw));
    EXPECT_GT(bits(b.PulseSawTri), bits(a.PulseSawTri));
}

// The 6581's voices carry a DC offset that the volume register scales: writing the volume alone
// moves its output (how sample players make digis); on the 8580 it hardly does.
TEST(SidWaveform, VolumeWritesMakeDigisOnThe6581Only) {
    for (int32_t model : {6581, 8580}) {
        TSID sid;
        sid.Model = model;
        TSampleRecorder recorder;
        recorder.Start(sid);
        int32_t lo = 32767, hi = -32768;
        for (int i = 0; i < 4000; i++) {
            sid.WriteRegister(0x18, (i / 20) % 2 ? 0x0F : 0x00);
            sid.AddCycles(23);
            sid.ReadRegister(0x1B);
            if (i > 2000) lo = std::min(lo, sid.OutputSample), hi = std::max(hi, sid.OutputSample);
        }
        recorder.Stop(sid);
        if (model == 6581)
            EXPECT_GT(hi - lo, 500) << model;
        else
            EXPECT_LT(hi - lo, 50) << model;
    }
}
