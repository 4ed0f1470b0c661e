// SIGTERM and SIGINT ask the program to stop, and it stops in order: the first signal sets the
// main loop's quit flag, so the loop ends and the machine is reset as on any quit (the drive then
// closes its files). A second signal, or a script that does not end within a few seconds, ends the
// process at once with status 128 + signal; while a TStopDeferral exists (the drive putting a file
// on a disk image) that waits until it is gone, so no image is left half written.
//
// The handlers only store flags, arm a timer and call _exit: all async-signal-safe.
#pragma once
#include <cstdint>

// Installs the handlers; `quitFlag` (the main loop's) is set to 1 by the first signal.
void InstallStopSignals(uint8_t* quitFlag);
// The signal that asked for the stop, or 0.
int StopSignalReceived();
// Once the program has shut down in order after a stop signal: ends the process by that signal's
// default action, so its parent sees what stopped it. Returns when no stop signal came.
void EndByStopSignal();

// Holds off the immediate end for its lifetime (nests).
class TStopDeferral {
  public:
    TStopDeferral();
    ~TStopDeferral();
    TStopDeferral(const TStopDeferral&) = delete;
    TStopDeferral& operator=(const TStopDeferral&) = delete;
};
