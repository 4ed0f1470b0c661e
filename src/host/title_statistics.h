// The title-bar statistics shown once a second: frames per second, speed in percent of a PAL C64 and
// the clock rate in whole megahertz.
#pragma once
#include <cstdint>
#include <string>

constexpr double kPalClockHz = 985248.0;

// Milliseconds between two 32-bit tick readings; a wrap of the counter still gives a positive time.
int32_t ElapsedMilliseconds(uint32_t now, uint32_t then);

// The title for `frames` drawn and `cycles` executed in `elapsed` milliseconds (elapsed > 0).
std::string StatisticsTitle(int32_t elapsed, uint64_t frames, uint64_t cycles);

// What the title says after the statistics: the settings a user may wonder about and a notice.
struct TTitleStatus {
    bool Warp = false;      // speed throttling off
    bool SoundOff = false;  // sound generation off
    uint32_t FrameSkip = 1; // one frame drawn in this many
    bool Paused = false;
    bool Monitor = false;       // the text monitor holds the machine stopped
    bool Chooser = false;       // the machine waits behind the file chooser
    int32_t JamAddress = -1;    // address of the instruction that halted the processor; -1 running
    std::string Notice;         // e.g. why a file was refused; empty for none
    int32_t DriveHalfTrack = 0; // the true drive's head (2 = track 1); 0 while the high-level drive serves
    bool DriveLed = false;      // the true drive's LED
    bool DriveAuto = false;     // drive 8 in the automatic mode
    int32_t TapeCounter = -1;   // the cassette deck's counter; -1 without a tape
    bool TapePlay = false;      // PLAY is down
    bool TapeMoving = false;    // and the motor runs

    bool operator==(const TTitleStatus&) const = default;
};

// " - warp - sound off - frame skip 50 - paused - file chooser: paused - CPU JAM at $FCE2 -
// 1541 track 18 LED - tape 042 PLAY motor - notice", each part only when it applies (the track as
// 18.5 on a half-track). The drive's part names the automatic mode: "1541 auto" while the
// high-level drive serves, "1541 auto: track 18" once the true drive took over; nothing for the
// high-level drive.
std::string StatusText(const TTitleStatus& status);
