#include "script/text/string_tree.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TUCS4STRING K(const char* s) {
    return BytesToUcs4(s);
}

uint64_t FindOr(TStringTreeMemory& tree, const char* key, uint64_t missing) {
    uint64_t v = 0;
    return tree.Find(K(key), v) ? v : missing;
}

// The same behaviour with the cache off and on.
class StringTree : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override { tree.CacheEnabled = GetParam(); }
    TStringTreeMemory tree;
};

TEST_P(StringTree, AddReplaceFindDelete) {
    EXPECT_FALSE(tree.Add(TUCS4STRING(), true, 1)); // the empty key is never stored
    EXPECT_TRUE(tree.Add(K("ab"), false, 1));
    EXPECT_FALSE(tree.Add(K("ab"), false, 2));
    EXPECT_EQ(FindOr(tree, "ab", 0), 1u);
    EXPECT_TRUE(tree.Add(K("ab"), true, 2));
    EXPECT_EQ(FindOr(tree, "ab", 0), 2u);

    EXPECT_TRUE(tree.Add(K("xyz"), false, 0x123456789ull)); // 64-bit values
    EXPECT_EQ(FindOr(tree, "xy", 99), 99u);                 // a prefix is not a key
    EXPECT_TRUE(tree.Add(K("xy"), false, 3));
    EXPECT_EQ(FindOr(tree, "xy", 99), 3u);
    EXPECT_EQ(FindOr(tree, "xyz", 0), 0x123456789ull);

    EXPECT_TRUE(tree.Delete(K("ab")));
    EXPECT_EQ(FindOr(tree, "ab", 99), 99u); // also when "ab" sat in the cache
    EXPECT_FALSE(tree.Delete(K("ab")));
    EXPECT_TRUE(tree.Add(K("ab"), false, 3));
    EXPECT_EQ(FindOr(tree, "ab", 99), 3u);

    tree.Clear();
    EXPECT_EQ(FindOr(tree, "xyz", 99), 99u);
    EXPECT_TRUE(tree.Add(K("xyz"), false, 4));
}

TEST_P(StringTree, ManyKeysBeyondTheCacheInTreeOrder) {
    std::vector<std::string> keys;
    for (int i = 0; i < 100; i++)
        keys.push_back("k" + std::to_string((i * 37) % 100));
    for (size_t i = 0; i < keys.size(); i++)
        ASSERT_TRUE(tree.Add(K(keys[i].c_str()), false, i));
    for (size_t i = 0; i < keys.size(); i++)
        EXPECT_EQ(FindOr(tree, keys[i].c_str(), 999), i) << keys[i];
    EXPECT_TRUE(tree.Add(TUCS4STRING{0x10000, 'a'}, false, 7)); // code points above 255 as well
    EXPECT_EQ(FindOr(tree, "k5", 999), 65u);

    // Tree order: depth first, a key before the keys below it, siblings ascending.
    TStringTreeMemory copy;
    tree.CopyTo(&copy);
    std::vector<TUCS4STRING> order;
    copy.ForEach([](void* o, TUCS4VIEW key,
                    uint64_t) { static_cast<std::vector<TUCS4STRING>*>(o)->emplace_back(key); },
                 &order);
    ASSERT_EQ(order.size(), 101u);
    EXPECT_EQ(order[0], K("k0"));
    EXPECT_EQ(order[1], K("k1"));
    EXPECT_EQ(order[2], K("k10"));
    EXPECT_EQ(order.back(), (TUCS4STRING{0x10000, 'a'}));
    uint64_t v = 0;
    EXPECT_TRUE(copy.Find(K("k99"), v));
    EXPECT_EQ(v, 27u);

    // AddAllTo never replaces; AssignFrom copies through the target's CopyTo.
    TStringTreeMemory other;
    other.Add(K("k1"), false, 1234);
    tree.AddAllTo(&other);
    EXPECT_EQ(FindOr(other, "k1", 0), 1234u);
    other.AssignFrom(&tree);
    EXPECT_EQ(FindOr(other, "k1", 0), 73u);
    tree.AddAllTo(nullptr);
    TStringTree base; // the abstract base does nothing
    EXPECT_FALSE(base.Add(K("a"), true, 1));
    EXPECT_FALSE(base.Find(K("a"), v));
}

INSTANTIATE_TEST_SUITE_P(CacheOffAndOn, StringTree, testing::Bool());

TEST(StringTreeCache, AKeyPushedOutOfTheCacheIsStillFound) {
    TStringTreeMemory tree;
    tree.CacheEnabled = true;
    for (int i = 0; i < 33; i++)
        ASSERT_TRUE(tree.Add(K(("name" + std::to_string(i)).c_str()), false, i));
    // The 33rd key overwrote slot 0 ("name0"); the walk through the tree still finds it.
    EXPECT_EQ(FindOr(tree, "name0", 99), 0u);
    EXPECT_FALSE(tree.Add(K("name0"), false, 5));
    EXPECT_TRUE(tree.Delete(K("name0")));
    EXPECT_EQ(FindOr(tree, "name0", 99), 99u);
    EXPECT_EQ(FindOr(tree, "name32", 99), 32u);
}

} // namespace
