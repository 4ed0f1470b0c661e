// The desktop's settings, kept between runs in a small text file: settings.conf in
// $XDG_CONFIG_HOME/zantrix/ (~/.config/zantrix/ when that is not set).
//
// One setting a line, "name = value"; blank lines and lines starting with "#" are left out, and a
// name this version does not know is passed over (a newer version may have written it). A line that
// is not of that form, or a value out of its range, makes the whole file broken: the run then starts
// from the defaults and says so, and the file is moved aside (NAME.broken) so that writing the
// settings again loses nothing without a word.
#pragma once
#include <string>

struct TDesktopSettings {
    int Scale = 2; // the window's first size in multiples of the picture
    bool FullScreen = false;
    bool PositionalKeys = false; // the keyboard map: keys by position instead of by symbol
    int JoystickPort = 2;        // control port of the keypad joystick
    bool Sound = true;
    bool Warp = false;               // speed throttling off
    int SIDModel = 6581;             // 6581 or 8580
    int VICModel = 6569;             // 6569 or 8565
    int CIAModel = 0;                // 0 the 6526, 1 the 6526A
    std::string LastFolder;          // where the file chooser opens; empty: the working folder
    std::string Palette = "default"; // a name of video/palettes.h
    bool PalAspect = false;          // pixels as wide as on a PAL screen (narrower than tall)

    bool operator==(const TDesktopSettings&) const = default;
};

// $XDG_CONFIG_HOME/zantrix/settings.conf, or ~/.config/zantrix/settings.conf; empty when neither
// XDG_CONFIG_HOME nor HOME names an absolute folder.
std::string DefaultSettingsPath();

// Reads settings from text. False on a broken text, with the line and the fault in `problem`;
// `settings` is then left as it was.
bool ParseSettings(const std::string& text, TDesktopSettings& settings, std::string& problem);
std::string FormatSettings(const TDesktopSettings& settings);

// Reads the file into `settings`. A missing file leaves the defaults and says nothing. A broken one
// leaves the defaults too, is renamed to PATH.broken, and `message` tells what happened.
void ReadSettingsFile(const std::string& path, TDesktopSettings& settings, std::string& message);
// Writes the file whole (through a temporary file beside it, so a crash leaves the old one); creates
// its folder. False with the reason in `error` when it cannot.
bool WriteSettingsFile(const std::string& path, const TDesktopSettings& settings, std::string& error);
