#include "tape/tape_deck.h"

#include <cmath>
#include <utility>

namespace {

constexpr double kClock = 985248.0;        // PAL system clock, Hz
constexpr double kTapeSpeed = 0.0476;      // m/s, the compact cassette's 4.76 cm/s
constexpr double kTapeThickness = 12.7e-6; // m
constexpr double kHubRadius = 10.7e-3;     // m, the empty take-up hub
constexpr double kCounterGear = 0.525;     // counter digits per turn of the take-up reel

} // namespace

void TTapeDeck::Insert(std::vector<uint32_t> pulses, std::string name) {
    Pulses = std::move(pulses);
    TapeName = std::move(name);
    Position = 0;
    PlayedBefore = 0;
    Remaining = Pulses.empty() ? 0 : Pulses[0];
    PlayDown = false;
    NextEdge = kTapeNever;
}

void TTapeDeck::Eject(int64_t now) {
    Stop(now);
    Pulses.clear();
    TapeName.clear();
    Position = 0;
    PlayedBefore = 0;
    Remaining = 0;
}

void TTapeDeck::Play(int64_t now) {
    if (!Loaded()) return;
    PlayDown = true;
    Update(now);
}

void TTapeDeck::Stop(int64_t now) {
    PlayDown = false;
    Update(now);
}

void TTapeDeck::Rewind(int64_t now) {
    Stop(now);
    Position = 0;
    PlayedBefore = 0;
    Remaining = Pulses.empty() ? 0 : Pulses[0];
}

void TTapeDeck::SetMotor(bool on, int64_t now) {
    if (on == Motor) return;
    Motor = on;
    Update(now);
}

void TTapeDeck::Update(int64_t now) {
    const bool moving = NextEdge != kTapeNever;
    if (moving == Moves()) return;
    if (moving) {
        // The edges up to `now` have been handed on by the caller; the rest of the pulse waits.
        Remaining = NextEdge > now ? NextEdge - now : 0;
        NextEdge = kTapeNever;
    } else {
        NextEdge = now + Remaining;
    }
}

void TTapeDeck::EdgePassed() {
    if (AtEnd()) return;
    const int64_t edge = NextEdge;
    PlayedBefore += Pulses[Position];
    ++Position;
    if (AtEnd()) {
        Remaining = 0;
        NextEdge = kTapeNever;
        return;
    }
    Remaining = Pulses[Position];
    if (edge != kTapeNever) NextEdge = edge + Remaining;
}

void TTapeDeck::Rebase(int64_t now) {
    if (NextEdge != kTapeNever) NextEdge = now + Pulses[Position];
}

int64_t TTapeDeck::PlayedCycles(int64_t now) const {
    if (AtEnd()) return PlayedBefore;
    const int64_t left = NextEdge != kTapeNever ? (NextEdge > now ? NextEdge - now : 0) : Remaining;
    return PlayedBefore + int64_t(Pulses[Position]) - left;
}

int TTapeDeck::Counter(int64_t now) const {
    const double seconds = double(PlayedCycles(now)) / kClock;
    // Tape wound on after n turns: 2 pi r n + pi d n^2; solved for n.
    const double r = kHubRadius, d = kTapeThickness;
    const double turns = (std::sqrt(r * r + d * kTapeSpeed * seconds / M_PI) - r) / d;
    return int(kCounterGear * turns) % 1000;
}
