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

    sid.Voice[0].Noise = 0x7FFFFF;
    sid.Voice[0].Accumulator = 0xFFFFFF;
    sid.Voice[0].Waveform = 0xA; // noise + sawtooth
    EXPECT_EQ(sid::kWaveFunctions[0xA](sid.Voice[0]), 0xFF0);
    EXPECT_EQ(sid.Voice[0].Noise & sid::kNoiseOutputBits, 0u); // output bits pulled low for good
    EXPECT_EQ(sid::kWaveFunctions[0xA](sid.Voice[0]), 0);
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
