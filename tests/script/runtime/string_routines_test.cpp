// The RTL_STRING_ routines: block layout, reference counts and the copies they make.
#include "runtime_fixture.h"

#include <atomic>
#include <thread>

namespace {

using StringRoutines = RuntimeTest;

TEST_F(StringRoutines, NewBlockLayout) {
    uint32_t s = RTL_STRING_NEW(5);
    ASSERT_NE(s, 0u);
    EXPECT_TRUE(IsLowAddress(StringChars(s) - 8, 14));
    EXPECT_EQ(*StringCountField(s), 1);
    EXPECT_EQ(*StringLengthField(s), 5);
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(StringChars(s)[i], 0);
    EXPECT_EQ(RTL_STRING_LENGTH(s), 5);
    EXPECT_EQ(RTL_STRING_LENGTH(0), 0);
    EXPECT_EQ(RTL_STRING_NEW(-1), 0u);
    EXPECT_EQ(RTL_STRING_DECREASE(s), 0u);
}

TEST_F(StringRoutines, IncreaseAndDecrease) {
    uint32_t s = Str("abc");
    EXPECT_EQ(RTL_STRING_INCREASE(s), s);
    EXPECT_EQ(StringCount(s), 2);
    EXPECT_EQ(RTL_STRING_DECREASE(s), 0u);
    EXPECT_EQ(StringCount(s), 1);
    int64_t live = LiveStringBlocks();
    EXPECT_EQ(RTL_STRING_DECREASE(s), 0u); // freed
    EXPECT_EQ(LiveStringBlocks(), live - 1);

    EXPECT_EQ(RTL_STRING_INCREASE(0), 0u);
    EXPECT_EQ(RTL_STRING_DECREASE(0), 0u);

    // Constants are never counted or freed.
    uint32_t c = Constant("lit");
    EXPECT_EQ(RTL_STRING_INCREASE(c), c);
    EXPECT_EQ(StringCount(c), -1);
    EXPECT_EQ(RTL_STRING_DECREASE(c), c);
    EXPECT_EQ(StringCount(c), -1);
    EXPECT_EQ(StringText(c), "lit");
}

TEST_F(StringRoutines, AssignCountsNewAndReleasesOld) {
    uint32_t a = Str("a"), b = Str("b");
    EXPECT_EQ(RTL_STRING_ASSIGN(a, b), b); // a freed
    EXPECT_EQ(StringCount(b), 2);
    RTL_STRING_DECREASE(b);
    // A constant keeps its marker (counting it could later free a literal inside the code).
    uint32_t c = Constant("k");
    EXPECT_EQ(RTL_STRING_ASSIGN(b, c), c);
    EXPECT_EQ(StringCount(c), -1);
    EXPECT_EQ(RTL_STRING_ASSIGN(0, 0), 0u);
}

TEST_F(StringRoutines, SetLength) {
    uint32_t* v = Variable(0);
    uint32_t var = AddressOf(v);

    // Empty variable: a new block.
    RTL_STRING_SETLENGTH(3, var);
    ASSERT_NE(*v, 0u);
    EXPECT_EQ(StringLength(*v), 3);
    std::memcpy(StringChars(*v), "xyz", 3);

    // Count 1 and the same length: the block stays.
    uint32_t before = *v;
    EXPECT_EQ(RTL_STRING_SETLENGTH(3, var), before);
    EXPECT_EQ(*v, before);

    // Growing copies the old characters; the rest is zero; the old block is released.
    RTL_STRING_SETLENGTH(6, var);
    EXPECT_NE(*v, before);
    EXPECT_EQ(StringView(*v), std::string_view("xyz\0\0\0", 6));
    EXPECT_EQ(StringChars(*v)[6], 0);
    EXPECT_EQ(StringCount(*v), 1);

    // Shrinking a shared string copies, leaving the other holder's text alone.
    uint32_t shared = RTL_STRING_INCREASE(*v);
    RTL_STRING_SETLENGTH(2, var);
    EXPECT_NE(*v, shared);
    EXPECT_EQ(StringText(*v), "xy");
    EXPECT_EQ(StringChars(*v)[2], 0);
    EXPECT_EQ(StringCount(shared), 1);
    EXPECT_EQ(StringLength(shared), 6);
    RTL_STRING_DECREASE(shared);

    // A constant is copied, never written.
    uint32_t c = Constant("const");
    RTL_STRING_DECREASE(*v);
    *v = c;
    RTL_STRING_SETLENGTH(5, var);
    EXPECT_NE(*v, c);
    EXPECT_EQ(StringText(*v), "const");
    EXPECT_EQ(StringText(c), "const");

    // Length 0 releases.
    RTL_STRING_SETLENGTH(0, var);
    EXPECT_EQ(*v, 0u);
}

TEST_F(StringRoutines, UniqueCopiesSharedStrings) {
    EXPECT_EQ(RTL_STRING_UNIQUE(0), 0u);
    uint32_t s = Str("one");
    EXPECT_EQ(RTL_STRING_UNIQUE(s), s); // count 1: itself

    RTL_STRING_INCREASE(s); // count 2
    uint32_t u = RTL_STRING_UNIQUE(s);
    EXPECT_NE(u, s);
    EXPECT_EQ(StringCount(s), 1); // one reference given up
    EXPECT_EQ(StringCount(u), 1);
    EXPECT_EQ(StringText(u), "one");
    EXPECT_EQ(StringChars(u)[3], 0);
    RTL_STRING_DECREASE(u);

    uint32_t c = Constant("lit");
    uint32_t uc = RTL_STRING_UNIQUE(c);
    EXPECT_NE(uc, c);
    EXPECT_EQ(Take(uc), "lit");
    EXPECT_EQ(Take(s), "one");
}

TEST_F(StringRoutines, CharConvertAndGet) {
    EXPECT_EQ(Take(RTL_STRING_CHARCONVERT(0x1241)), "A");
    uint32_t z = RTL_STRING_CHARCONVERT(0);
    EXPECT_EQ(StringLength(z), 1);
    RTL_STRING_DECREASE(z);

    uint32_t old = Str("old"), src = Str("source");
    uint32_t copy = RTL_STRING_GET(old, src);
    EXPECT_NE(copy, src);
    EXPECT_EQ(Take(copy), "source");
    EXPECT_EQ(StringCount(src), 1);
    // The same block as old and source: copied before it is released.
    EXPECT_EQ(Take(RTL_STRING_GET(src, src)), "source");
    EXPECT_EQ(RTL_STRING_GET(0, 0), 0u);
}

TEST_F(StringRoutines, Concat) {
    uint32_t l = Str("left"), r = Str("right"), temp = Str("temp");
    uint32_t both = RTL_STRING_CONCAT(temp, r, l); // temp freed
    EXPECT_EQ(StringText(both), "leftright");
    EXPECT_EQ(StringCount(both), 1);
    EXPECT_EQ(StringCount(l), 1);
    EXPECT_EQ(StringCount(r), 1);

    // One side empty: the other with one more count.
    temp = Str("t2");
    EXPECT_EQ(RTL_STRING_CONCAT(temp, r, 0), r);
    EXPECT_EQ(StringCount(r), 2);
    EXPECT_EQ(RTL_STRING_CONCAT(0, 0, l), l);
    EXPECT_EQ(StringCount(l), 2);
    EXPECT_EQ(RTL_STRING_CONCAT(0, 0, 0), 0u);

    // A constant operand stays uncounted.
    uint32_t c = Constant("c");
    EXPECT_EQ(RTL_STRING_CONCAT(0, c, 0), c);
    EXPECT_EQ(Take(RTL_STRING_CONCAT(0, c, l)), "leftc");

    // The temporary may be an operand.
    RTL_STRING_INCREASE(l);
    EXPECT_EQ(Take(RTL_STRING_CONCAT(l, l, l)), "leftleft");

    for (uint32_t s : {both, l, l, r, r})
        RTL_STRING_DECREASE(s);
}

TEST_F(StringRoutines, SelfConcat) {
    uint32_t a = Str("ab");
    EXPECT_EQ(RTL_STRING_SELF_CONCAT(a, 0), a); // empty target: appended, counted
    EXPECT_EQ(StringCount(a), 2);
    EXPECT_EQ(RTL_STRING_SELF_CONCAT(0, a), a); // nothing appended: target as is
    EXPECT_EQ(StringCount(a), 2);

    uint32_t t = Str("xy");
    uint32_t r = RTL_STRING_SELF_CONCAT(a, t); // t consumed
    EXPECT_EQ(StringText(r), "xyab");
    EXPECT_EQ(StringCount(r), 1);

    // s += s with a single reference to s.
    uint32_t s = RTL_STRING_SELF_CONCAT(r, r);
    EXPECT_EQ(Take(s), "xyabxyab");

    // A constant target is copied and left alone.
    uint32_t c = Constant("k");
    EXPECT_EQ(Take(RTL_STRING_SELF_CONCAT(a, c)), "kab");
    EXPECT_EQ(StringCount(c), -1);

    RTL_STRING_DECREASE(a);
    RTL_STRING_DECREASE(a);
}

// An append to a string with one reference fills its block in place; the block is replaced only
// when it is full (at doublings for long strings), and a shared target is never written.
TEST_F(StringRoutines, SelfConcatAppendsInPlaceWhileThereIsRoom) {
    uint32_t piece = Str("abc");
    uint32_t s = Str("x");
    int moves = 0;
    std::string expected = "x";
    for (int i = 0; i < 100000; ++i) {
        const uint32_t before = s;
        s = RTL_STRING_SELF_CONCAT(piece, s);
        expected += "abc";
        if (s != before) ++moves;
    }
    EXPECT_EQ(StringText(s), expected);
    EXPECT_EQ(StringCount(s), 1);
    EXPECT_LE(moves, 40); // 16-byte classes up to 256 bytes, then doublings to 300,001 bytes

    // a second reference: the target is copied, the other holder's text stays
    uint32_t shared = RTL_STRING_INCREASE(s);
    uint32_t grown = RTL_STRING_SELF_CONCAT(piece, s);
    EXPECT_NE(grown, shared);
    EXPECT_EQ(StringLength(shared), int32_t(expected.size()));
    EXPECT_EQ(StringLength(grown), int32_t(expected.size()) + 3);
    EXPECT_EQ(StringCount(shared), 1);

    // s += s in place: the first half copied into the second
    uint32_t t = Str("0123456789");
    const uint32_t at = t;
    t = RTL_STRING_SELF_CONCAT(t, t);
    EXPECT_EQ(t, at);
    EXPECT_EQ(Take(t), "01234567890123456789");

    for (uint32_t x : {piece, shared, grown})
        RTL_STRING_DECREASE(x);
}

TEST_F(StringRoutines, Compare) {
    struct Case {
        const char* left;
        const char* right;
        int expected;
    } cases[] = {
        {"abc", "abc", 0}, {"abd", "abc", 1}, {"abc", "abd", -1},
        {"ab", "abc", -1}, {"abcd", "ab", 2}, {"", "", 0},
        {"", "x", -1},     {"x", "", 1},      {"\xff", "a", 0xff - 'a'}, // bytes compare unsigned
    };
    for (const Case& c : cases) {
        uint32_t l = Str(c.left), r = Str(c.right);
        EXPECT_EQ(RTL_STRING_COMPARE(r, l), c.expected) << c.left << " vs " << c.right;
        RTL_STRING_DECREASE(l);
        RTL_STRING_DECREASE(r);
    }
}

TEST_F(StringRoutines, ReusedBlocksComeBackCleanAndAnyLengthFits) {
    // Freed small blocks are reused: whatever a block held before, a new string of any length in
    // and around its size class is laid out afresh, and new or lengthened ones read as zeros.
    for (int32_t length = 1; length <= 300; ++length) {
        const std::string junk(size_t(length), '\xAA');
        RTL_STRING_DECREASE(Str(junk));
        RTL_STRING_DECREASE(Str(junk + "++"));
        uint32_t s = RTL_STRING_NEW(length);
        ASSERT_EQ(StringLength(s), length);
        ASSERT_EQ(StringCount(s), 1);
        ASSERT_EQ(StringText(s), std::string(size_t(length), '\0')) << length;
        ASSERT_EQ(StringChars(s)[length], 0);
        RTL_STRING_DECREASE(s);
        uint32_t t = Str(std::string(size_t(length), 'x'));
        ASSERT_EQ(StringChars(t)[length], 0) << length;
        uint32_t* v = Variable(t);
        RTL_STRING_SETLENGTH(length + 5, AddressOf(v));
        ASSERT_EQ(StringText(*v), std::string(size_t(length), 'x') + std::string(5, '\0')) << length;
        RTL_STRING_DECREASE(*v);
    }
}

TEST_F(StringRoutines, CountsStayRightAcrossThreads) {
    uint32_t s = Str("shared");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([s] {
            for (int i = 0; i < 100000; ++i) {
                RTL_STRING_INCREASE(s);
                RTL_STRING_DECREASE(s);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(StringCount(s), 1);
    RTL_STRING_DECREASE(s);
}

} // namespace
