// The zantrix program with its window on a private X server, as the window tests drive it: keys go to
// the focused window, and every step waits for what it shows instead of sleeping for a fixed time.
#pragma once
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "frame_image.h"
#include "x_display.h"

class TProgramWindow {
  public:
    // Starts the program with `arguments` and waits for its window; Ok() tells whether one appeared.
    TProgramWindow(const TXDisplay& x, const std::vector<std::string>& arguments,
                   const std::string& characterRom);
    ~TProgramWindow(); // kills the program if it still runs
    bool Ok() const { return Window != 0; }

    // Gives the window the keyboard focus and waits until it has it.
    bool Focus() const;
    // Sends keys through `xdotool` ("type --delay 30 'load'", "key F9") to the focused window.
    void Keys(const std::string& xdotoolArguments) const;
    std::string Title() const;
    // Reads the client area's place and size again (after a resize).
    void ReadGeometry();

    // A picture of the display; false when it could not be taken.
    bool Picture(TRgbImage& image) const;
    // The C64 screen's text; the chooser's text (its lower-case character set, from the frame's corner).
    std::vector<std::string> Screen() const;
    std::vector<std::string> ChooserText() const;
    // Whether the chooser covers the window: its title row is a bar across the top of the frame.
    bool ChooserShown(const TRgbImage& image) const;

    // With ZANTRIX_TEST_SCREENSHOTS=DIR set, saves the display as DIR/name.png with the title in
    // DIR/name.txt, for a person to look at; otherwise does nothing.
    void Snapshot(const std::string& name) const;

    // Polls until `done` holds for the display's picture (up to `seconds`).
    bool WaitFor(const std::function<bool(const TRgbImage&)>& done, int seconds = 30) const;
    // Polls until the C64 screen shows `text`; `screen` holds the text last seen.
    bool WaitForScreen(const std::function<bool(const std::vector<std::string>&)>& done,
                       std::vector<std::string>& screen) const;
    bool WaitForText(const std::string& text, std::vector<std::string>& screen) const;
    bool WaitForTitle(const std::function<bool(const std::string&)>& done) const;

    // Asks the window to close as its close button does; the program's exit status (-1: still running).
    int Close();

    const TXDisplay& X;
    std::string Characters; // the 4 KB character ROM
    pid_t Program = -1;
    unsigned long Window = 0;
    int Left = 0, Top = 0, Width = 0, Height = 0; // client area on the display
};

// Types keys (xdotool key names, `delayMs` apart), waits for their echo on the last line, then presses
// RETURN; false when the echo never shows.
bool TypeLineAndReturn(const TProgramWindow& w, const std::string& keys, const std::string& echo,
                       std::vector<std::string>& screen, int delayMs);

// The last `n` lines of a screen that are not blank; the last one.
std::vector<std::string> LastLines(const std::vector<std::string>& screen, size_t n);
std::string LastLine(const std::vector<std::string>& screen);
// The emulation speed shown in the statistics title ("/95%/"), or -1 without one.
int TitleSpeedPercent(const std::string& title);
