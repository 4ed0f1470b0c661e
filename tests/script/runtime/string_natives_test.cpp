// String and number-formatting natives: the cases of each routine, with the counts they leave.
#include "runtime_fixture.h"
#include "script/runtime/builtin_natives.h"

namespace {

using StringNatives = RuntimeTest;

TEST_F(StringNatives, Copy) {
    uint32_t hello = Str("hello");
    struct Case {
        int index, count;
        const char* expected;
    } cases[] = {
        {1, 3, "ell"}, {3, 10, "lo"}, {7, 1, ""},  {5, 1, ""},           {0, 5, "hello"},
        {-3, 2, "he"}, {2, 0, ""},    {2, -1, ""}, {4, 0x7FFFFFFF, "o"},
    };
    for (const Case& c : cases) {
        uint32_t r = NativeCopy(hello, c.index, c.count);
        if (!*c.expected) {
            EXPECT_EQ(r, 0u) << c.index << "," << c.count; // nothing left: 0
        }
        EXPECT_EQ(Take(r), c.expected) << c.index << "," << c.count;
    }
    EXPECT_EQ(NativeCopy(0, 0, 1), 0u);
    EXPECT_EQ(StringCount(hello), 1);
    RTL_STRING_DECREASE(hello);
}

TEST_F(StringNatives, Delete) {
    struct Case {
        int index, count;
        const char* expected;
    } cases[] = {
        {1, 2, "hlo"},   {3, 10, "hel"},          {0, 5, ""}, {-1, 2, "hello"}, {5, 1, "hello"},
        {1, 0, "hello"}, {4, 0x7FFFFFFF, "hell"},
    };
    for (const Case& c : cases) {
        // Borrowed: the caller's reference stays, the source is never changed.
        uint32_t src = Str("hello");
        uint32_t r = NativeDelete(src, c.index, c.count);
        EXPECT_EQ(StringText(r), c.expected) << c.index << "," << c.count;
        EXPECT_EQ(StringText(src), "hello");
        if (r == src) { // unchanged: one more count for the result
            EXPECT_EQ(StringCount(src), 2);
            RTL_STRING_DECREASE(r);
        } else {
            EXPECT_EQ(StringCount(src), 1);
            EXPECT_EQ(StringChars(r)[StringLength(r)], 0);
            RTL_STRING_DECREASE(r);
        }
        RTL_STRING_DECREASE(src);
    }
    EXPECT_EQ(NativeDelete(0, 0, 1), 0u);

    // A constant is copied.
    uint32_t c = Constant("const");
    EXPECT_EQ(Take(NativeDelete(c, 0, 1)), "onst");
    EXPECT_EQ(StringText(c), "const");
}

TEST_F(StringNatives, Insert) {
    uint32_t xy = Str("XY"), abc = Str("abc");
    struct Case {
        int index;
        const char* expected;
    } cases[] = {{1, "aXYbc"}, {10, "abcXY"}, {0, "XYabc"}, {3, "abcXY"}, {-5, "XYabc"}};
    for (const Case& c : cases)
        EXPECT_EQ(Take(NativeInsert(xy, abc, c.index)), c.expected) << c.index;
    EXPECT_EQ(NativeInsert(0, abc, 1), abc); // empty src: dst counted
    EXPECT_EQ(StringCount(abc), 2);
    EXPECT_EQ(NativeInsert(xy, 0, 1), xy); // empty dst: src counted
    EXPECT_EQ(StringCount(xy), 2);
    EXPECT_EQ(NativeInsert(0, 0, 0), 0u);
    for (uint32_t s : {xy, xy, abc, abc})
        RTL_STRING_DECREASE(s);
}

TEST_F(StringNatives, PosAndPosEx) {
    uint32_t hello = Str("hello"), l = Str("l"), LL = Str("LL"), lo = Str("lo"), empty = 0;
    EXPECT_EQ(NativePos(l, hello, 0), 2);
    EXPECT_EQ(NativePos(l, hello, 3), 3);
    EXPECT_EQ(NativePos(l, hello, 4), -1);
    EXPECT_EQ(NativePos(l, hello, -7), 2);
    EXPECT_EQ(NativePos(empty, hello, 0), -1);
    EXPECT_EQ(NativePos(lo, hello, 3), 3);
    EXPECT_EQ(NativePos(lo, hello, 4), -1);    // first + length(substr) > length(str)
    EXPECT_EQ(NativePos(hello, hello, 5), -1); // first >= length(str)
    EXPECT_EQ(NativePos(l, 0, 0), -1);
    EXPECT_EQ(NativePos(LL, hello, 0), -1);
    EXPECT_EQ(NativePosEx(LL, hello, 0), 2);
    uint32_t upper = Str("HELLO");
    EXPECT_EQ(NativePosEx(l, upper, 0), 2);
    EXPECT_EQ(NativePos(l, upper, 0), -1);
    EXPECT_EQ(NativePos(l, hello, 0x7FFFFFFF), -1);
    for (uint32_t s : {hello, l, LL, lo, upper})
        RTL_STRING_DECREASE(s);
}

TEST_F(StringNatives, CharAtAndPointer) {
    uint32_t abc = Str("abc");
    EXPECT_EQ(NativeCharAt(abc, 0), uint32_t('a'));
    EXPECT_EQ(NativeCharAt(abc, 2), uint32_t('c'));
    EXPECT_EQ(NativeCharAt(abc, 3), 0u);
    EXPECT_EQ(NativeCharAt(abc, -1), 0u);
    EXPECT_EQ(NativeCharAt(0, 0), 0u);
    EXPECT_EQ(NativeCharPointerAt(abc, 1), abc + 1);
    EXPECT_EQ(NativeCharPointerAt(abc, 3), 0u);
    EXPECT_EQ(NativeCharPointerAt(abc, -1), 0u);
    EXPECT_EQ(NativeLength(abc), 3);
    EXPECT_EQ(NativeLength(0), 0);
    RTL_STRING_DECREASE(abc);
}

TEST_F(StringNatives, TrimAndSetString) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  a b \t\r\n", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}, {std::string("\0y\x01", 3), "y"}};
    for (const Case& c : cases) {
        uint32_t s = Str(c.in);
        uint32_t r = NativeTrim(s);
        if (c.out.empty()) {
            EXPECT_EQ(r, 0u);
        }
        EXPECT_EQ(Take(r), c.out);
        RTL_STRING_DECREASE(s);
    }
    const char chars[] = "characters";
    char* low = static_cast<char*>(LowAlloc(sizeof chars));
    std::memcpy(low, chars, sizeof chars);
    EXPECT_EQ(Take(NativeSetString(AddressOf(low), 4)), "char");
    EXPECT_EQ(NativeSetString(AddressOf(low), 0), 0u);
    EXPECT_EQ(NativeSetString(AddressOf(low), -1), 0u);
    EXPECT_EQ(NativeSetString(0, 3), 0u);
    LowFree(low);
}

TEST_F(StringNatives, CaseConversion) {
    // The argument is borrowed: converted into a new block, the source unchanged.
    uint32_t src = Str("Hello, World 9");
    uint32_t lower = NativeLowerCase(src);
    EXPECT_NE(lower, src);
    EXPECT_EQ(StringCount(src), 1);
    EXPECT_EQ(StringText(src), "Hello, World 9");
    EXPECT_EQ(Take(NativeUpperCase(lower)), "HELLO, WORLD 9");
    EXPECT_EQ(Take(lower), "hello, world 9");
    RTL_STRING_DECREASE(src);

    uint32_t mixed = Str("MiXeD\xC4");
    EXPECT_EQ(Take(NativeLowerCase(mixed)), "mixed\xC4"); // ASCII letters only
    RTL_STRING_DECREASE(mixed);

    uint32_t c = Constant("abc");
    EXPECT_EQ(Take(NativeUpperCase(c)), "ABC");
    EXPECT_EQ(StringText(c), "abc");
    EXPECT_EQ(NativeLowerCase(0), 0u);

    EXPECT_EQ(NativeLoCase('A'), uint32_t('a'));
    EXPECT_EQ(NativeLoCase('a'), uint32_t('a'));
    EXPECT_EQ(NativeUpCase('z'), uint32_t('Z'));
    EXPECT_EQ(NativeUpCase('{'), uint32_t('{'));
    EXPECT_EQ(NativeLoCase(0x12345641), 0x12345661u); // the upper bits stay
    EXPECT_EQ(NativeUpCase(0xABCDEF61), 0xABCDEF41u);
}

TEST_F(StringNatives, IntToStr) {
    struct Case {
        int number, digits;
        const char* text;
    } cases[] = {
        {5, 3, "005"},
        {1234, 2, "1234"},
        {-5, 4, "00-5"},
        {0, 0, "0"},
        {-7, 0, "-7"},
        {42, -3, "42"},
        {INT32_MIN, 1, "-2147483648"},
        {7, 12, "000000000007"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Take(NativeIntToStr(c.number, c.digits)), c.text);
    // A field that cannot be allocated gives the empty string, not a fault.
    EXPECT_EQ(NativeIntToStr(1, 0x7FFFFFFF), 0u);
}

TEST_F(StringNatives, IntToBase) {
    EXPECT_EQ(Take(NativeIntToBase(255, 16)), "FF");
    EXPECT_EQ(Take(NativeIntToBase(-10, 2)), "-1010");
    EXPECT_EQ(NativeIntToBase(0, 10), 0u);
    EXPECT_EQ(NativeIntToBase(5, 37), 0u);
    EXPECT_EQ(NativeIntToBase(5, 1), 0u);
    EXPECT_EQ(Take(NativeIntToBase(35, 36)), "Z");
    EXPECT_EQ(Take(NativeIntToBase(INT32_MIN, 16)), "-80000000");
    EXPECT_EQ(Take(NativeIntToHex(-1)), "-1");
    EXPECT_EQ(Take(NativeIntToHex(0x1A2B)), "1A2B");
    EXPECT_EQ(Take(NativeUIntToHex(0xFFFFFFFFu)), "FFFFFFFF");
    EXPECT_EQ(Take(NativeUIntToBase(0xFFFFFFFFu, 2)), std::string(32, '1'));
    EXPECT_EQ(Take(NativeUIntToBase(100, 10)), "100");
    EXPECT_EQ(NativeUIntToBase(100, 37), 0u);
    EXPECT_EQ(NativeUIntToHex(0), 0u);
}

} // namespace
