// The settings a run starts with and keeps. A run with a window reads the settings file
// (host/settings_file.h); the options given on the command line win over it and are kept too, as a
// change made in the window is: the file is written whenever the settings change. A headless run
// (every test) reads and writes no settings file unless --settings FILE names one.
#pragma once
#include <cstdint>
#include <string>

#include "host/command_line.h"
#include "host/settings_file.h"

class TC64Core;

// Reads the settings file the run uses (a broken one is reported on standard error), lets the
// options given win, writes the file when that changed anything, and fills the options not given
// from the settings. Returns the settings the run starts with.
TDesktopSettings StartSettings(TCommandLine& options, bool window);

// Puts the run's settings into the machine: the joystick port, the SID, CIA and VIC-II models.
void ApplyMachineSettings(TC64Core& machine, const TDesktopSettings& settings);

// Compares the window's state with the settings kept and writes the file when it changed: full
// screen, the keyboard map, the joystick port, sound, warp, the chooser's folder. Called by the line
// tick.
void KeepSettings(const TC64Core& machine);

// The colours of the palette the settings name, for the window and the screenshots.
const uint8_t (*ShownPalette())[3];

// The settings as last kept (for tests and the window's start).
const TDesktopSettings& KeptSettings();
