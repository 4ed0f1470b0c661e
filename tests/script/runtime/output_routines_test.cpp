// The output routines: the text of each item kind, the float text and where the text goes.
#include "runtime_fixture.h"
#include "script/runtime/script_output.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

class OutputRoutines : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ConsoleFile = std::tmpfile();
        SetScriptConsoleOutput(ConsoleFile);
    }
    void TearDown() override {
        SetScriptConsoleOutput(nullptr);
        std::fclose(ConsoleFile);
        RuntimeTest::TearDown();
    }
    std::string Console() {
        std::fflush(ConsoleFile);
        std::rewind(ConsoleFile);
        std::string text;
        int c;
        while ((c = std::fgetc(ConsoleFile)) != EOF)
            text += char(c);
        return text;
    }
    static uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

    FILE* ConsoleFile = nullptr;
};

TEST_F(OutputRoutines, TextOfEachItem) {
    TScriptOutput out;
    uint32_t s = Str(std::string("a\0b", 3));
    RTL_PRINTF_STRING(s, &out); // exactly its bytes, zero included
    RTL_PRINTF_STRING(0, &out);
    RTL_PRINTF_NUMBER_SIGNED(-42, &out);
    RTL_PRINTF_NUMBER_SIGNED(INT32_MIN, &out);
    RTL_PRINTF_NUMBER_UNSIGNED(0xFFFFFFFFu, &out);
    RTL_PRINTF_NUMBER_UNSIGNED(0, &out);
    RTL_PRINTF_CHAR(0x1200 | 'Z', &out);            // the low byte
    RTL_PRINTF_PCHAR(AddressOf(Variable(0)), &out); // a zero byte first: nothing
    RTL_PRINTF_PCHAR(0, &out);
    RTL_PRINTF_FLOAT(Bits(1.5f), &out);
    EXPECT_EQ(out.OutputText,
              std::string("a\0b", 3) + "-42-21474836484294967295" + "0" + "Z" + " 1.50000000000000E+0000");
    EXPECT_EQ(StringCount(s), 1); // printing borrows
    RTL_STRING_DECREASE(s);
}

TEST_F(OutputRoutines, PCharStopsAtTheZeroByte) {
    TScriptOutput out;
    uint32_t s = Str(std::string("hi\0there", 8));
    RTL_PRINTF_PCHAR(s, &out);
    EXPECT_EQ(out.OutputText, "hi");
    RTL_STRING_DECREASE(s);
}

TEST_F(OutputRoutines, FloatText) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {1.5f, " 1.50000000000000E+0000"},
        {0.0f, " 0.00000000000000E+0000"},
        {-0.0f, " 0.00000000000000E+0000"},
        {-2.0f, "-2.00000000000000E+0000"},
        {100.0f, " 1.00000000000000E+0002"},
        {0.1f, " 1.00000001490116E-0001"}, // the single value widened exactly
        {-1234.5f, "-1.23450000000000E+0003"},
        {3.4028234663852886e38f, " 3.40282346638529E+0038"},
        {1.4e-45f, " 1.40129846432482E-0045"}, // smallest denormal
        {std::numeric_limits<float>::infinity(), "                   +INF"},
        {-std::numeric_limits<float>::infinity(), "                   -INF"},
        {std::numeric_limits<float>::quiet_NaN(), "                    NAN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatText(c.value), c.text) << c.value;
        EXPECT_EQ(FloatText(c.value).size(), 23u);
    }
}

TEST_F(OutputRoutines, ItemsGoToOutputTextAndToTheConsoleWhenOn) {
    TScriptOutput out;
    RTL_PRINTF_NUMBER_SIGNED(1, &out);
    EXPECT_EQ(Console(), "");
    out.ConsoleOutput = true;
    RTL_PRINTF_NUMBER_SIGNED(2, &out);
    RTL_PRINTF_CHAR('!', &out);
    EXPECT_EQ(out.OutputText, "12!");
    EXPECT_EQ(Console(), "2!");
}

TEST_F(OutputRoutines, OutputBlocksGoToOneOrTheOther) {
    std::vector<std::string> blocks = {"zero", "one"};
    TScriptOutput out;
    RTL_OUTPUTBLOCK(0, &out); // no list
    out.OutputBlocks = &blocks;
    RTL_OUTPUTBLOCK(1, &out);
    RTL_OUTPUTBLOCK(2, &out);
    RTL_OUTPUTBLOCK(-1, &out);
    EXPECT_EQ(out.OutputText, "one");
    EXPECT_EQ(Console(), "");
    out.ConsoleOutput = true;
    RTL_OUTPUTBLOCK(0, &out);
    EXPECT_EQ(out.OutputText, "one");
    EXPECT_EQ(Console(), "zero");
}

TEST_F(OutputRoutines, NullRecordDoesNothing) {
    uint32_t s = Str("x");
    RTL_OUTPUTBLOCK(0, nullptr);
    RTL_PRINTF_STRING(s, nullptr);
    RTL_PRINTF_NUMBER_SIGNED(1, nullptr);
    RTL_PRINTF_NUMBER_UNSIGNED(1, nullptr);
    RTL_PRINTF_PCHAR(s, nullptr);
    RTL_PRINTF_CHAR(1, nullptr);
    RTL_PRINTF_FLOAT(Bits(1.0f), nullptr);
    EXPECT_EQ(Console(), "");
    RTL_STRING_DECREASE(s);
}

} // namespace
