// Math natives, the pseudo-random generator and console input.
#include "runtime_fixture.h"
#include "script/runtime/builtin_natives.h"
#include "script/runtime/script_output.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

using MathNatives = RuntimeTest;

TEST_F(MathNatives, RoundAndTrunc) {
    struct Case {
        float value;
        int round, trunc;
    } cases[] = {
        {2.5f, 2, 2}, {3.5f, 4, 3},    {-2.5f, -2, -2}, {-3.5f, -4, -3},
        {2.4f, 2, 2}, {-2.6f, -3, -2}, {0.0f, 0, 0},    {1e9f, 1000000000, 1000000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NativeRound(c.value), c.round) << c.value;
        EXPECT_EQ(NativeTrunc(c.value), c.trunc) << c.value;
    }
    // Out of range and NaN: the x87's integer indefinite.
    EXPECT_EQ(NativeRound(3e9f), INT32_MIN);
    EXPECT_EQ(NativeTrunc(-3e9f), INT32_MIN);
    EXPECT_EQ(NativeRound(std::numeric_limits<float>::quiet_NaN()), INT32_MIN);
}

TEST_F(MathNatives, FloatFunctions) {
    EXPECT_FLOAT_EQ(NativeSin(0.5f), float(std::sin(0.5)));
    EXPECT_FLOAT_EQ(NativeCos(0.5f), float(std::cos(0.5)));
    EXPECT_EQ(NativeAbs(-2.25f), 2.25f);
    EXPECT_EQ(NativeFrac(2.75f), 0.75f);
    EXPECT_EQ(NativeFrac(-2.75f), -0.75f); // keeps the sign
    EXPECT_FLOAT_EQ(NativeExp(1.0f), 2.7182817f);
    EXPECT_FLOAT_EQ(NativeLn(std::exp(1.0f)), 1.0f);
    EXPECT_EQ(NativeSqr(-3.0f), 9.0f);
    EXPECT_EQ(NativeSqrt(16.0f), 4.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(NativePi()), 0x40490FDBu);
    // Outside the domain: IEEE results, no fault.
    EXPECT_EQ(NativeLn(0.0f), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(NativeLn(-1.0f)));
    EXPECT_TRUE(std::isnan(NativeSqrt(-1.0f)));
}

// S = S * 134775813 + 1; the float with bits (low 32 bits of S*S AND 0x7FFFFF) OR 0x40000000,
// minus 3, made non-negative.
float ExpectedRandom(uint32_t& seed) {
    seed = uint32_t(uint64_t(seed) * 134775813u + 1u);
    uint32_t r = uint32_t(uint64_t(seed) * seed);
    float f;
    uint32_t bits = (r & 0x7FFFFF) | 0x40000000;
    std::memcpy(&f, &bits, 4);
    return std::fabs(f - 3.0f);
}

TEST_F(MathNatives, RandomFollowsItsFormula) {
    SetRandomSeed(0);
    EXPECT_EQ(NativeRandom(), 0.99999976158142089844f); // S = 1, S*S = 1: 2.0000002 - 3
    EXPECT_EQ(RandomSeed(), 1u);

    for (uint32_t start : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        SetRandomSeed(start);
        uint32_t seed = start;
        for (int i = 0; i < 1000; ++i) {
            float expected = ExpectedRandom(seed);
            float r = NativeRandom();
            ASSERT_EQ(r, expected) << "seed " << start << " step " << i;
            ASSERT_GE(r, 0.0f);
            ASSERT_LE(r, 1.0f);
        }
        EXPECT_EQ(RandomSeed(), seed);
    }
}

class ConsoleInput : public RuntimeTest {
  protected:
    void Feed(const std::string& text) {
        In = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), In);
        std::rewind(In);
        SetScriptConsoleInput(In);
    }
    void TearDown() override {
        SetScriptConsoleInput(nullptr);
        if (In) std::fclose(In);
        RuntimeTest::TearDown();
    }
    FILE* In = nullptr;
};

TEST_F(ConsoleInput, Numbers) {
    Feed("  42\n\n -17\t3000000000 -1 2.5e1 x12 99999999999 \r\n");
    EXPECT_EQ(NativeReadInt(), 42);
    EXPECT_EQ(NativeReadInt(), -17);
    EXPECT_EQ(NativeReadUInt(), 3000000000u);
    EXPECT_EQ(NativeReadUInt(), 0xFFFFFFFFu); // read as 64-bit, low 32 bits
    EXPECT_EQ(NativeReadFloat(), 25.0f);
    EXPECT_EQ(NativeReadInt(), 0); // malformed: 0
    EXPECT_EQ(NativeReadInt(), int32_t(99999999999LL & 0xFFFFFFFF));
    EXPECT_EQ(NativeReadChar(), uint32_t(' ')); // the blank after a number stays unread
    EXPECT_EQ(NativeReadInt(), 0);              // end of input
    EXPECT_EQ(NativeReadFloat(), 0.0f);
    EXPECT_EQ(NativeReadChar(), 0u);
}

TEST_F(ConsoleInput, LinesAndCharacters) {
    Feed("first line\nsecond\r\nx\n\nlast");
    EXPECT_EQ(Take(NativeReadString()), "first line");
    EXPECT_EQ(NativeReadChar(), uint32_t('\n')); // the line end stayed unread
    EXPECT_EQ(Take(NativeReadString()), "second");
    NativeReadLn(); // CR LF
    EXPECT_EQ(NativeReadChar(), uint32_t('x'));
    NativeReadLn();
    EXPECT_EQ(NativeReadString(), 0u); // an empty line
    NativeReadLn();
    NativeFlushIn();
    EXPECT_EQ(Take(NativeReadString()), "last");
    NativeReadLn(); // at the end: nothing
    EXPECT_EQ(NativeReadString(), 0u);
}

} // namespace
