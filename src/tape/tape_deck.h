// TTapeDeck: the cassette deck (datasette) on the C64's cassette port, playing a TAP image.
//
// The deck sends the tape's signal on its read line: a falling edge at the end of every pulse. The
// tape moves while a tape is in, PLAY is pressed and the computer runs the motor (port bit 5 low).
// It keeps time on the system clock: while it moves, NextEdge is the cycle of the next falling
// edge; while it stands, Remaining holds what is left of the current pulse, so that stopping and
// starting again (as the KERNAL does between a header and its data) continues the signal exactly.
// The sense line (port bit 4) is low while a key of the deck is held down.
//
// The deck calls nobody: the machine reads NextEdge, hands each edge to CIA 1's FLAG input and
// calls EdgePassed, and brings the motor's state and the time to Start/Stop changes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int64_t kTapeNever = INT64_MAX;

class TTapeDeck {
  public:
    // A tape goes in (rewound, PLAY up) or comes out.
    void Insert(std::vector<uint32_t> pulses, std::string name);
    void Eject(int64_t now);
    bool Loaded() const { return !Pulses.empty(); }
    const std::string& Name() const { return TapeName; }

    // The keys. Play presses PLAY; Stop releases it; Rewind releases it and winds back to the start.
    void Play(int64_t now);
    void Stop(int64_t now);
    void Rewind(int64_t now);
    bool PlayPressed() const { return PlayDown; }
    // The sense line: low while a tape is in and PLAY is down.
    bool SenseLow() const { return PlayDown && Loaded(); }

    // The motor's control from the processor port (on: bit 5 low).
    void SetMotor(bool on, int64_t now);
    bool MotorOn() const { return Motor; }

    // The cycle of the next falling edge on the read line, kTapeNever while the tape stands.
    int64_t NextEdge = kTapeNever;
    // The edge at NextEdge has reached the computer: the next pulse begins.
    void EdgePassed();
    // The system clock was set anew (a snapshot loaded): a moving tape plays the pulse in progress
    // afresh from `now`.
    void Rebase(int64_t now);

    bool AtEnd() const { return Position >= Pulses.size(); }
    size_t PulseIndex() const { return Position; }
    size_t PulseCount() const { return Pulses.size(); }
    // The cycles of tape played from the start up to `now`.
    int64_t PlayedCycles(int64_t now) const;
    // The deck's three-digit counter at `now`: it turns with the take-up reel, whose radius grows as
    // the tape winds on, so it counts ever slower.
    int Counter(int64_t now) const;

  private:
    void Update(int64_t now); // starts or stops the tape after a change of PLAY or motor
    bool Moves() const { return Motor && PlayDown && !AtEnd(); }

    std::vector<uint32_t> Pulses; // cycles from one falling edge to the next
    std::string TapeName;
    size_t Position = 0;      // the pulse in progress
    int64_t Remaining = 0;    // cycles of the pulse in progress still to play (while the tape stands)
    int64_t PlayedBefore = 0; // cycles of all pulses before Position
    bool PlayDown = false;
    bool Motor = false;
};
