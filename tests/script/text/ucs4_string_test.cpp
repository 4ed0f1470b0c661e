#include "script/text/ucs4_string.h"

#include <gtest/gtest.h>

namespace {

TEST(Ucs4String, EditsAndComparisons) {
    TUCS4STRING s = BytesToUcs4("abcdef");
    Ucs4Delete(s, 4, 10);
    EXPECT_TRUE(Ucs4EqualsText(s, "abcd"));
    Ucs4Delete(s, 9, 1); // past the end: nothing
    Ucs4Delete(s, 1, 2);
    EXPECT_TRUE(Ucs4EqualsText(s, "ad"));
    Ucs4AppendChar(s, 0x1F600);
    Ucs4AppendByte(s, 0xE9);
    Ucs4AppendText(s, "\xff");
    EXPECT_EQ(s, (TUCS4STRING{'a', 'd', 0x1F600, 0xE9, 0xFF}));
    EXPECT_FALSE(Ucs4EqualsText(s, "ad"));
    EXPECT_TRUE(Ucs4Equal(s, s));
    EXPECT_EQ(Ucs4ToBytes(s), std::string("ad\x00\xe9\xff", 5)); // low 8 bits of 1F600 are 00
    Ucs4Clear(s);
    EXPECT_TRUE(s.empty());
}

TEST(Ucs4String, Utf8BothWays) {
    struct Case {
        TUCS4STRING codePoints;
        std::string utf8;
    } cases[] = {
        {{0x41}, "A"},
        {{0xE9}, "\xC3\xA9"},
        {{0x20AC}, "\xE2\x82\xAC"},
        {{0x10FFFF}, "\xF4\x8F\xBF\xBF"},
        {{0x3FFFFFF}, "\xFB\xBF\xBF\xBF\xBF"},
        {{0x7FFFFFFF}, "\xFD\xBF\xBF\xBF\xBF\xBF"},
        {{0xD800}, "\xED\xA0\x80"}, // a surrogate is accepted as it comes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ucs4ToUtf8(c.codePoints), c.utf8);
        EXPECT_EQ(Utf8ToUcs4(c.utf8), c.codePoints);
    }
    EXPECT_EQ(Ucs4ToUtf8(TUCS4STRING{'a', char32_t(0x80000000u), 'b'}), "ab"); // not representable: left out
    EXPECT_EQ(Utf8ToUcs4("\xC0\x81"), TUCS4STRING{1});                         // overlong form accepted
    // Malformed or cut short anywhere: empty, not partial.
    for (const char* bad : {"\xC3", "A\xFF", "ab\x80", "\xE2\x82", "x\xC3(y"})
        EXPECT_TRUE(Utf8ToUcs4(bad).empty()) << bad;
}

} // namespace
