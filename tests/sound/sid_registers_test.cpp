#include <gtest/gtest.h>

#include "sid_test_util.h"
#include "sound/sid_tables.h"

TEST(SidRegisters, ReadsOfOscillator3EnvelopeAndTheBusValue) {
    TSID sid;
    sid.SoundGeneration = true; // reads catch up on the cycles the processor reported
    WriteAll(sid, {{0x0E, 0x00}, {0x0F, 0x01}, {0x13, 0x00}, {0x14, 0xF0}, {0x12, 0x21}}); // saw, gate
    sid.AddCycles(255 * 9 + 1000);
    uint8_t osc3 = sid.ReadRegister(0x1B);
    EXPECT_EQ(osc3, static_cast<uint8_t>(sid.Voice[2].Output >> 4)); // the value at the read's cycle
    EXPECT_EQ(sid.ReadRegister(0x1C), 255);
    EXPECT_EQ(sid.ReadRegister(0xD43C), 255); // mirrored every 32 bytes
    // The sawtooth moves: oscillator 3 reads rise with time.
    sid.AddCycles(4096);
    uint8_t later = sid.ReadRegister(0x1B);
    EXPECT_NE(later, osc3);
}

// Write-only registers read the last byte on the chip's bus, put there by a write or by a read of
// a readable register, until it fades: after $1D00 cycles on the 6581, $A2000 on the 8580.
TEST(SidRegisters, WriteOnlyRegistersReadTheFadingBusValue) {
    for (auto [model, lifetime] : {std::pair{6581, 0x1D00}, {8580, 0xA2000}}) {
        TSID sid;
        sid.Model = model;
        sid.WriteRegister(0x00, 0x5A);
        EXPECT_EQ(sid.ReadRegister(0x00), 0x5A) << model;
        EXPECT_EQ(sid.ReadRegister(0x18), 0x5A) << model;
        sid.AddCycles(lifetime - 1);
        EXPECT_EQ(sid.ReadRegister(0x1F), 0x5A) << model;
        sid.AddCycles(1);
        EXPECT_EQ(sid.ReadRegister(0x00), 0x00) << model;

        // POTX and POTY without paddles read $FF, which stays on the bus; so do oscillator 3 and
        // envelope 3.
        EXPECT_EQ(sid.ReadRegister(0x19), 0xFF) << model;
        EXPECT_EQ(sid.ReadRegister(0x1A), 0xFF) << model;
        EXPECT_EQ(sid.ReadRegister(0x05), 0xFF) << model;
        EXPECT_EQ(sid.ReadRegister(0x1C), 0x00) << model;
        EXPECT_EQ(sid.ReadRegister(0x05), 0x00) << model;
        sid.AddCycles(lifetime / 2);
        sid.WriteRegister(0x05, 0x21);
        sid.AddCycles(lifetime - 1);
        EXPECT_EQ(sid.ReadRegister(0x05), 0x21) << "a write starts the lifetime afresh";
    }
}

TEST(SidRegisters, SoundGenerationOffAdvancesTheChipButMakesNoSamples) {
    TSID sid;
    WriteAll(sid, {{0x0E, 0x00}, {0x0F, 0x10}, {0x13, 0x00}, {0x12, 0x21}}); // saw, gate, attack 0
    sid.AddCycles(100000);
    // Attack 0 reaches 255 after 255 x 9 cycles; sustain 0 then decays all the way.
    const uint8_t envelope = sid.ReadRegister(0x1C);
    EXPECT_LT(envelope, 255);
    const uint32_t accumulator = (sid::kAccumulatorAtPowerOn + 100000u * 0x1000u) & 0xFFFFFF;
    EXPECT_EQ(sid.Voice[2].Accumulator, accumulator);
    EXPECT_EQ(sid.ReadRegister(0x1B), accumulator >> 16); // the sawtooth's top bits
    EXPECT_EQ(sid.Voice[2].EnvelopeState, sid::kDecaySustain);
    EXPECT_EQ(sid.SamplesProduced, 0u);

    // The bus value fades with the clocked cycles as with sound on.
    sid.WriteRegister(0x00, 0x5A);
    sid.AddCycles(0x1D00 - 1);
    EXPECT_EQ(sid.ReadRegister(0x00), 0x5A);
    sid.AddCycles(1);
    EXPECT_EQ(sid.ReadRegister(0x00), 0x00);

    // The same writes and cycles with sound on leave the voice in the same state.
    TSID loud;
    loud.SoundGeneration = true;
    WriteAll(loud, {{0x0E, 0x00}, {0x0F, 0x10}, {0x13, 0x00}, {0x12, 0x21}});
    loud.AddCycles(100000);
    EXPECT_EQ(loud.ReadRegister(0x1C), envelope);
    EXPECT_EQ(loud.Voice[2].Accumulator, accumulator);
}

// Peak-to-peak of the samples after the first half second (once the output stage settled).
static int32_t Swing(const std::vector<int16_t>& s) {
    int32_t lo = 32767, hi = -32768;
    for (size_t i = s.size() / 2; i < s.size(); i++)
        lo = std::min<int32_t>(lo, s[i]), hi = std::max<int32_t>(hi, s[i]);
    return hi - lo;
}

TEST(SidRegisters, Voice3OffSilencesItOnlyWhenNotFiltered) {
    struct Case {
        uint8_t route, modeVolume;
        bool audible;
    } cases[] = {
        {0x00, 0x0F, true},  // direct, on
        {0x00, 0x8F, false}, // direct, off
        {0x04, 0x9F, true},  // filtered (low-pass), off has no effect
        {0x04, 0x1F, true},
    };
    for (const Case& c : cases) {
        TSID sid;
        WriteAll(sid, {{0x0E, 0x00},
                       {0x0F, 0x08},
                       {0x13, 0x00},
                       {0x14, 0xF0},
                       {0x12, 0x21},
                       {0x15, 0x07},
                       {0x16, 0xFF},
                       {0x17, c.route},
                       {0x18, c.modeVolume}});
        int32_t swing = Swing(Render(sid, 50));
        if (c.audible)
            EXPECT_GT(swing, 1000) << int(c.route) << " " << int(c.modeVolume);
        else
            EXPECT_LT(swing, 50) << int(c.route) << " " << int(c.modeVolume);
    }
}

TEST(SidTables, CutoffCurveAndCoefficients) {
    const int32_t* cutoff = sid::CutoffTable(8580);
    // The curve passes through its measured points.
    for (auto [fc, hz] : {std::pair{128, 800.0}, {1024, 6500.0}, {1792, 11700.0}, {2047, 12500.0}})
        EXPECT_NEAR(sid::CutoffCurveHz(fc, 8580), hz, 1e-6);
    EXPECT_EQ(cutoff[0], 0);
    // 800 Hz at 128: 2*pi*800/985248 * 2^20
    EXPECT_EQ(cutoff[128], 5350);
    // Every value whose curve lies above 4,000 Hz shares the limit; the curve rises monotonically
    // here, so the knee is one index.
    int knee = -1;
    for (int fc = 0; fc < 2048; fc++) {
        if (sid::CutoffCurveHz(fc, 8580) * 2 * 3.14159265358979 / 985248.0 >= 0.02550905) {
            if (knee < 0) knee = fc;
            EXPECT_EQ(cutoff[fc], sid::kCutoffLimit) << fc;
        } else {
            EXPECT_LT(cutoff[fc], sid::kCutoffLimit) << fc;
        }
    }
    EXPECT_GT(knee, 600);
    EXPECT_LT(knee, 640);

    const int32_t* resonance = sid::ResonanceTable(8580);
    EXPECT_EQ(resonance[0], 1448);
    EXPECT_EQ(resonance[15], 600);
}

// POTX and POTY take what the pins see only when a 512-cycle measuring period ends; with nothing
// connected they read $FF.
TEST(SidRegisters, PotRegistersChangeAtTheEndOfAMeasuringPeriod) {
    TSID sid;
    EXPECT_EQ(sid.ReadRegister(0x19), 0xFF);
    EXPECT_EQ(sid.ReadRegister(0x1A), 0xFF);
    sid.AddCycles(100);
    sid.ReadRegister(0x19);
    sid.PotLine[0] = 0x42;
    sid.PotLine[1] = 0x17;
    sid.AddCycles(411); // the period that began at the reset runs to cycle 512
    EXPECT_EQ(sid.ReadRegister(0x19), 0xFF);
    sid.AddCycles(1);
    EXPECT_EQ(sid.ReadRegister(0x19), 0x42);
    EXPECT_EQ(sid.ReadRegister(0x1A), 0x17);
    sid.PotLine[0] = 0xFF;
    sid.AddCycles(100000); // a long burst with sound off
    EXPECT_EQ(sid.ReadRegister(0x19), 0xFF);
}
