#include <gtest/gtest.h>

#include <string>

#include "common/test_machine.h"
#include "machine/key_feed.h"

namespace {
bool Pressed(const TC64Core& m, int row, int column) {
    return !(m.KeyMatrix[row] & (1 << column));
}
} // namespace

TEST(KeyFeed, KernalBufferIsFilledTenAtATimeWhenEmpty) {
    TTestMachine t;
    TC64Core& m = *t.Machine;
    uint8_t* ram = t.Cpu->Ram;
    TKeyFeed& feed = m.KeyFeed;
    feed.KernalKeys = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    ram[0xC6] = 0;
    KeyFeedStep(m);
    EXPECT_EQ(ram[0xC6], 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ram + 0x277), 10), "ABCDEFGHIJ");
    KeyFeedStep(m); // not consumed yet: nothing happens
    EXPECT_EQ(feed.KernalKeys.size(), 15u);
    ram[0xC6] = 0;
    KeyFeedStep(m);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ram + 0x277), 10), "KLMNOPQRST");
    ram[0xC6] = 0;
    KeyFeedStep(m);
    EXPECT_EQ(ram[0xC6], 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ram + 0x277), 5), "UVWXY");
    EXPECT_TRUE(feed.KernalKeys.empty());
}

TEST(KeyFeed, KeysAreHeldForOneStepAndShiftUntilReleased) {
    TTestMachine t;
    TC64Core& m = *t.Machine;
    TKeyFeed& feed = m.KeyFeed;
    // Right SHIFT on, A, right SHIFT off.
    feed.Keys = std::string("\x10") + "1" + "A" + "\x10" + "0";
    KeyFeedStep(m);
    EXPECT_TRUE(Pressed(m, 6, 4));
    KeyFeedStep(m); // a pending SHIFT is never released by the feed
    EXPECT_TRUE(Pressed(m, 6, 4));
    KeyFeedStep(m);
    EXPECT_TRUE(Pressed(m, 1, 2));
    KeyFeedStep(m);
    EXPECT_FALSE(Pressed(m, 1, 2));
    EXPECT_TRUE(Pressed(m, 6, 4));
    KeyFeedStep(m);
    EXPECT_FALSE(Pressed(m, 6, 4));

    // A string ending in SHIFT presses the left SHIFT and leaves it pressed.
    feed.Keys = "\x10";
    KeyFeedStep(m);
    KeyFeedStep(m);
    KeyFeedStep(m);
    EXPECT_TRUE(Pressed(m, 1, 7));
    m.ReleaseAllKeys();
    EXPECT_FALSE(Pressed(m, 1, 7));
}
