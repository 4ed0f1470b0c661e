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

// Points of the published sampled tables: OSC3 of the four combined waveforms sampled by Dag Lem on
// a 6581 and an 8580, as reSID distributes them (wave6581__ST, wave6581_P_T, wave6581_PS_,
// wave6581_PST and the wave8580 set), here the value at every accumulator index 16k + 15, where
// the runs of the tables end.
// The 6581's sawtooth combinations count over the lower half of the ramp only: above it the chip's
// top output bit had pulled the accumulator's bit 23 down, so its samples there are not the table.
// Our tables come from a model fitted to two other chips, so they agree with these in most points,
// not all: at least 60 % of the points read the same value and the mean difference stays below
// 16 (of 255).
TEST(SidWaveform, Oscillator3AgreesWithThePublishedSampledTables) {
    struct Sampled {
        int32_t model;
        uint8_t control;
        const char* points;
    } tables[] = {
        {6581, 0x30,
         "000000000000000300000001000000070000000100000003000000010000000F00000000000000030000000100000007"
         "0000000100000003000000010000003F000000000000000300000001000000070000000100000003000000010000001F"
         "000000000000000300000001000000070000000100000003000000010000387F"},
        {6581, 0x50,
         "000000000000000000000000000000000000000000000000000000000000003F0000000000000000000000000000005F"
         "000000000000406F00406077607B7D7F0000000000000080000000800080809F00000080008080AF008080B7A0BBBDBF"
         "000000C000C0C0CF80C0C0D7C0DBDDDF80E0E0E7E0EBEDEFF0F3F5F7F9FBFDFFF8E0E0C0E0808000C080000000000000"
         "C00000000000000000000000000000008000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000"},
        {6581, 0x60,
         "000000000000000000000000000000070000000000000003000000030000001F0000000000000003000000010000002F"
         "00000000000000370000003B003D3E3F0000000000000003000000000000004F00000000000000570000005B005D5E5F"
         "00000000000000670000006B006D6E6F004040734075767760797A7B7C7D7E7F"},
        {6581, 0x70,
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000003F0000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000207F"},
        {8580, 0x30,
         "000000000000000300000000000000070000000000000003000000000000000F00000000000000030000000000000007"
         "0000000000000003000000010000001F000000000000000300000000000000070000000000000003000000000000001F"
         "000000000000000300000000000000070000000000000003000000010000387F00000000000000030000000000000007"
         "0000000000000003000000000000000F000000000000000300000000000000070000000000000003000000010000003F"
         "000000000000000300000000000000070000000000000003000000010000001F0000000000000083808080808080808F"
         "C0C0E0E0E0E0E0E3F0F0F0F1F8F8FCFF"},
        {8580, 0x50,
         "000000000000000000000000000000070000000000000000000000000000003F0000000000000000000000000000005F"
         "000000000000006F00404077607B7C7F0000000000000080000000808080809F00808080808080AF808080B7A0BBBCBF"
         "808080C080C0C0CFC0C0C0D7C0D9DCDFC0E0E0E7E0E8ECEFF0F0F4F7F8FBFDFFFCF8F8F0F0F0E0E0E0E0E0E0E0C0C0C0"
         "D0C0C0C0C0C0C080C080808080808080B0A0808080808080808080000000000080000000000000000000000000000000"
         "786040000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000"},
        {8580, 0x60,
         "0000000000000003000000010000000F0000000000000007000000030001001F0000000000000003000000030001000F"
         "00000001000000170000003B003D3E3F0000000000000003000000010000000F00000001000000070000000B000A5E5F"
         "00000001000000470000004300656E6F00000063006170774079787B7C7D7EFF0000000000000003000000010000008F"
         "000000010000008700000083008D8E9F000000010000808700808083808184AF808080838081A0B780B1B0BBB8BDBEBF"
         "80808081808080C7808080C3C0C1C0CF80C0C0C3C0C1C0D7C0C0D0DBD8DDDEDFC0C0C0E3C0E1E0E7E0E0E0EBE0EDEEEF"
         "E0F0F0F3F0F5F6F7F8F9FAFBFCFDFEFF"},
        {8580, 0x70,
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000001F0000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000707F00000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000003F"
         "000000000000000000000000000000000000000000000000000000000000009F0000008000808080808080808080C0CF"
         "C0C0C0C0C0C0E0E3E0E0E0F0F0F8FCFF"},
    };
    for (const Sampled& t : tables) {
        TSID sid;
        sid.Model = t.model;
        WriteAll(sid, {{0x10, 0x00}, {0x11, 0x00}, {0x12, t.control}}); // pulse width 0: always high
        const std::string points = t.points;
        const int32_t count = static_cast<int32_t>(points.size() / 2);
        int32_t same = 0, difference = 0;
        for (int32_t k = 0; k < count; k++) {
            const uint32_t index = 16 * uint32_t(k) + 15;
            const int32_t expected = std::stoi(points.substr(2 * size_t(k), 2), nullptr, 16);
            sid.Voice[2].Accumulator = index << 12 | 0x800; // frequency 0: the oscillator stands
            sid.AddCycles(10);
            const int32_t got = sid.ReadRegister(0x1B);
            same += got == expected;
            difference += std::abs(got - expected);
        }
        EXPECT_GE(same * 100, count * 60) << t.model << " control " << int(t.control);
        EXPECT_LT(difference, 16 * count) << t.model << " control " << int(t.control);
    }
}

// On the 6581 the sawtooth combined with another waveform pulls the accumulator's bit 23 low where
// the combination's bit 11 is low, so the ramp restarts halfway (an octave up); the 8580 and the
// plain sawtooth run the whole ramp.
TEST(SidWaveform, SawtoothCombinationsPullTheTopBitDownOnThe6581) {
    struct Case {
        int32_t model;
        uint8_t control;
        bool wholeRamp;
    } cases[] = {{6581, 0x30, false}, {6581, 0x60, false}, {6581, 0x70, false}, {6581, 0xA0, false},
                 {6581, 0x20, true},  {6581, 0x50, true},  {8580, 0x30, true},  {8580, 0x60, true}};
    for (const Case& c : cases) {
        TSID sid;
        sid.Model = c.model;
        WriteAll(sid, {{0x10, 0x00}, {0x11, 0x00}, {0x0E, 0x00}, {0x0F, 0x10}, {0x12, c.control}});
        uint32_t highest = 0;
        for (int i = 0; i < 20000; i++) {
            sid.AddCycles(7);
            sid.ReadRegister(0x1B);
            highest = std::max(highest, sid.Voice[2].Accumulator);
        }
        const sid::TCombinedWaves& w = sid::CombinedWaves(c.model);
        if (c.wholeRamp)
            EXPECT_GE(highest, 0xFF0000u) << c.model << " " << int(c.control);
        else if (c.control == 0x30)
            EXPECT_TRUE(highest < 0x800000 || (w.SawTri[highest >> 12] & 0x80)) << std::hex << highest;
        else
            EXPECT_LT(highest, 0x800000u + 0x1000u * 7) << c.model << " " << int(c.control);
    }
}

// The 6581's waveform DAC makes no signal at $380, not at the middle: a note's average level moves
// with its envelope (the thump of a gate); the 8580's voices swing around zero.
TEST(SidWaveform, The6581sVoiceLevelFollowsTheEnvelope) {
    for (int32_t model : {6581, 8580}) {
        TSID sid;
        sid.Model = model;
        WriteAll(sid, {{0x00, 0x00}, {0x01, 0x40}, {0x05, 0x00}, {0x06, 0xF0}, {0x18, 0x0F}});
        TSampleRecorder recorder;
        recorder.Start(sid);
        sid.AddCycles(500000); // the output stage settles on the silent chip
        sid.FinishFrame();
        const size_t gate = recorder.Samples.size();
        sid.WriteRegister(0x04, 0x11); // triangle, gate on
        sid.AddCycles(10000);
        sid.FinishFrame();
        const std::vector<int16_t> s = recorder.Stop(sid);
        double mean = 0;
        for (size_t i = gate + 200; i < s.size(); i++) // from 4.5 ms after the gate
            mean += s[i];
        mean /= double(s.size() - gate - 200);
        if (model == 6581)
            EXPECT_GT(mean, 500.0);
        else
            EXPECT_LT(std::abs(mean), 100.0);
    }
}
