// A private X server (Xvfb) for window tests, and the few X requests they make.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

#include "common/temp_dir.h"

class TXDisplay {
  public:
    TXDisplay();  // starts Xvfb on a free display; Ok() tells whether it runs
    ~TXDisplay(); // stops it
    bool Ok() const { return DisplayNumber >= 0; }
    std::string Name() const { return ":" + std::to_string(DisplayNumber); }
    const std::string& Failure() const { return FailureText; } // why the server is not usable

    // Programs started here keep their settings in this folder (their XDG_CONFIG_HOME), never in the
    // user's own.
    const std::filesystem::path& ConfigFolder() const { return Config.Path(); }

    // Runs a shell command with DISPLAY set; returns its standard output.
    std::string Run(const std::string& command) const;
    // Starts a program with DISPLAY set and its output discarded, without waiting; returns its id.
    pid_t Spawn(const std::vector<std::string>& argv) const;
    // The visible window of a program started here, waited for up to `seconds`; 0 when none appears.
    // Found by the program's id, not its title: a window of an ended program may linger a moment.
    unsigned long FindWindow(pid_t program, int seconds) const;
    // Gives a window the keyboard focus and waits until it has it; false when it never gets it.
    bool Focus(unsigned long window, int seconds) const;
    // Asks the window to close the way a window manager's close button does (WM_DELETE_WINDOW).
    bool RequestClose(unsigned long window) const;
    // Starts a small window manager (evilwm), as a desktop has one: full screen is its business. Returns
    // its id once it manages the display, or -1 when it is not installed or does not come up.
    pid_t StartWindowManager() const;
    // Drags a file onto a window and drops it there, as a file manager does (the XDND protocol, with
    // the file's URI as text/uri-list); true once the window has taken it.
    bool DropFile(unsigned long window, const std::string& path) const;

  private:
    int DisplayNumber = -1;
    pid_t ServerPid = -1;
    std::string FailureText;
    TTempDir Config{"xdg_config"};
};

// Waits up to `seconds` for a process to end; its exit status, or -1 when it still runs (then killed).
int WaitForExit(pid_t pid, int seconds);

// Kills a spawned process that is still running when the test leaves early.
struct TProcessGuard {
    pid_t Pid;
    ~TProcessGuard();
};
