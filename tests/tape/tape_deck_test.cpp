// The deck on its own: the signal goes on exactly where PLAY or the motor stopped it, the end of
// the tape stops it, rewinding starts it afresh, and the counter turns ever slower.
#include "tape/tape_deck.h"

#include <gtest/gtest.h>

namespace {

TEST(TapeDeck, StoppingKeepsThePulseInProgressAndTheEndStopsTheTape) {
    TTapeDeck deck;
    deck.Insert({1000, 2000, 3000}, "t.tap");
    deck.SetMotor(true, 0);
    EXPECT_EQ(deck.NextEdge, kTapeNever) << "PLAY is up";
    deck.Play(100);
    EXPECT_EQ(deck.NextEdge, 1100);
    deck.EdgePassed();
    EXPECT_EQ(deck.NextEdge, 3100);
    deck.SetMotor(false, 2600); // 500 cycles of the second pulse are left
    EXPECT_EQ(deck.NextEdge, kTapeNever);
    EXPECT_EQ(deck.PlayedCycles(9999), 2500);
    deck.SetMotor(true, 10000);
    EXPECT_EQ(deck.NextEdge, 10500);
    deck.Stop(10200);
    deck.Play(20000);
    EXPECT_EQ(deck.NextEdge, 20300);
    deck.EdgePassed();
    deck.EdgePassed();
    EXPECT_TRUE(deck.AtEnd());
    EXPECT_EQ(deck.NextEdge, kTapeNever);
    EXPECT_EQ(deck.PlayedCycles(30000), 6000);
    deck.Rewind(30000);
    EXPECT_FALSE(deck.PlayPressed());
    deck.Play(40000);
    EXPECT_EQ(deck.NextEdge, 41000);
    deck.Eject(40500);
    EXPECT_FALSE(deck.Loaded());
    EXPECT_EQ(deck.NextEdge, kTapeNever);
    EXPECT_FALSE(deck.SenseLow());
}

TEST(TapeDeck, CounterTurnsSlowerAsTheReelFills) {
    TTapeDeck deck;
    const uint32_t second = 985248;
    deck.Insert(std::vector<uint32_t>(1800, second), "c60.tap"); // 30 minutes, one pulse a second
    deck.SetMotor(true, 0);
    deck.Play(0);
    auto counterAt = [&](int64_t seconds) {
        while (deck.PulseIndex() < size_t(seconds))
            deck.EdgePassed();
        return deck.Counter(deck.NextEdge - second);
    };
    EXPECT_EQ(counterAt(0), 0);
    const int five = counterAt(300), twentyFive = counterAt(1500), thirty = counterAt(1799);
    EXPECT_GT(five, thirty - twentyFive) << "the first five minutes turn it further than the last";
    EXPECT_GT(thirty, 300);
    EXPECT_LT(thirty, 1000);
}

} // namespace
