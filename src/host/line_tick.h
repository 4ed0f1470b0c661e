// The line tick: the work done once per emulated raster line on behalf of the host. Title-bar
// statistics once a second, one key-feed step every key-feed interval, one step of the machine, and at
// most one window event. The main loop is `while (!ShouldExit()) EmulateLine();`.
#pragma once
#include <cstdint>
#include <string>

#include "host/title_statistics.h"
#include "script/link/direct_native.h"

struct THostState {
    uint8_t QuitFlag = 0;            // set once the quit request is seen; never cleared
    uint32_t LastStatisticsTick = 0; // tick of the last title-bar update
    uint32_t CurrentTick = 0;        // the millisecond clock, read every few line ticks (see LineTick)
    uint8_t LinesSinceClock = 0;     // line ticks since the clock was last read
    uint64_t Frames = 0;             // frames completed since start-up (raster line wrapped to 0)
    uint16_t LastRasterLine = 0;
    // Cycles of the raster lines completed since the last statistics: the processor's and the video
    // chip's alike, so that a machine at real speed shows 100%.
    uint64_t SystemCycles = 0;
    int32_t StalledTicks = 0; // line ticks in a row without a new raster line (paused, halted)
    bool EndOnJam = false;    // a halted processor sets the quit flag at the next frame's end

    // The window title: the statistics (or the bare product title) followed by the status.
    std::string TitleBase;
    TTitleStatus ShownStatus;
    bool StatusShown = false;
    uint32_t LastStatusTick = 0;
    std::string Notice;
    uint32_t NoticeUntil = 0;
    bool ChooserOpen = false; // the file chooser covers the window; the machine waits
};

extern THostState Host;

// One line tick on the process-wide machine.
void EmulateLine();
// The script's EmulateLine native, entered by a jump from script code (not for C++ callers).
DIRECT_NATIVE void EmulateLineFromScript();
// 1 once the window has been closed (or the quit was requested otherwise), else 0.
int32_t ShouldExit();
// Marks the start of the first statistics second (just before the main loop starts).
void StartStatistics();
// Asks the main loop to end, as closing the window does.
void RequestQuit();
// Sets the title's first part (statistics or the bare product title); the status follows it.
void SetTitleBase(const std::string& base);
// Says in the title, at once, that the file chooser is open and the machine waits behind it (or no longer).
void ShowChooserPause(bool open);
// Shows the status in the title at once (the machine may stand still, with no tick to refresh it).
void ShowTitleNow();
// Tells the user something (a refused file): on standard error, and for ten seconds in the title.
void ShowNotice(const std::string& text);
