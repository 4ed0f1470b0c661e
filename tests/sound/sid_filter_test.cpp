#include <gtest/gtest.h>

#include "sound/sid_filter.h"

// Straight from the definition: 8-cycle chunks, no shortcuts.
struct ReferenceFilter {
    int64_t cutoff, resonance, bp = 0, lp = 0, hp = 0, olp = 0, ohp = 0;
    void Clock(int32_t input, int32_t cycles) {
        for (int32_t left = cycles; left > 0; left -= 8) {
            int64_t c = std::min(left, 8), w = (cutoff * c) >> 6;
            hp = ((-bp * resonance) >> 10) + input - lp;
            lp += (w * bp) >> 14;
            bp += (w * hp) >> 14;
        }
    }
    void Output(int32_t input, int32_t cycles) {
        for (int32_t left = cycles; left > 0; left -= 8) {
            int64_t c = std::min(left, 8);
            int64_t d1 = (((106428 * c) >> 8) * (input - olp)) >> 12, d2 = ((olp - ohp) * (106 * c)) >> 20;
            olp += d1, ohp += d2;
        }
    }
};

TEST(SidFilter, SettledShortcutMatchesTheFullComputation) {
    // Inputs that hold for a while (so both stages settle) and then change, in bursts of 22 and 23
    // cycles and occasionally odd lengths, with the coefficients changing in between.
    sid::TSIDFilter filter;
    sid::TSIDOutputStage output;
    filter.SetCoefficients(5350, 1448);
    ReferenceFilter ref{5350, 1448};
    uint32_t seed = 1;
    int32_t input = -3060;
    for (int i = 0; i < 400000; i++) {
        if (i % 20000 == 0)
            input = static_cast<int32_t>((seed = seed * 1103515245 + 12345) >> 16) % 8000 - 4000;
        if (i % 150000 == 0) {
            filter.SetCoefficients(i ? 26748 : 5350, 600);
            ref.cutoff = i ? 26748 : 5350, ref.resonance = 600;
        }
        int32_t cycles = i % 97 == 0 ? 5 + i % 40 : 22 + (i & 1);
        filter.Clock(input, cycles);
        ref.Clock(input, cycles);
        ASSERT_EQ(filter.BandPass, ref.bp) << i;
        ASSERT_EQ(filter.LowPass, ref.lp) << i;
        ASSERT_EQ(filter.HighPass, ref.hp) << i;
        int32_t mix = (filter.LowPass + input) * 15;
        output.Clock(mix, cycles);
        ref.Output(mix, cycles);
        ASSERT_EQ(output.LowPass, ref.olp) << i;
        ASSERT_EQ(output.HighPass, ref.ohp) << i;
    }
}
