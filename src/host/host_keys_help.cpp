#include "host/host_keys_help.h"

#include <algorithm>

namespace {

struct THelpRow {
    const char* Keys;
    const char* Action;
};

const THelpRow kEmulatorKeys[] = {
    {"F9", "open a program, tune or disk image (file chooser)"},
    {"drop a file", "a D64 goes into drive 8; a PRG, P00 or SID is loaded and run"},
    {"F12", "reset (the disk stays in the drive)"},
    {"Shift+F12", "speed throttling on/off (off: warp, as fast as the host can)"},
    {"Shift+F11", "sound on/off"},
    {"F11", "frame skip: draw every frame / one frame in 50"},
    {"Keypad + / -", "draw fewer / more frames (frame skip rate up / down)"},
    {"Pause", "pause on/off"},
    {"F10", "RESTORE (Shift+F10: an IRQ request)"},
    {"Alt+Enter", "full screen on/off"},
    {"Alt+F4", "close the window"},
};

const THelpRow kC64Keys[] = {
    {"Esc", "RUN/STOP"},
    {"right Ctrl", "the Commodore key (left Ctrl: CTRL)"},
    {"Backspace", "INST/DEL; Insert: INST, Delete: DEL"},
    {"Home", "CLR/HOME; Page Up: up arrow, Page Down: =, End: pound"},
    {"cursor keys", "CRSR (left and up with SHIFT, as on the C64)"},
    {"F1-F8", "F1-F8 (F2, F4, F6, F8 are SHIFT with F1, F3, F5, F7)"},
    {"- = [ ] \\", "+ - @ * up arrow (keys by position, as on the C64)"},
    {"; ' `", ": ; left arrow"},
    {"Caps Lock", "letters with SHIFT"},
};

const THelpRow kJoystickKeys[] = {
    {"Keypad 1-9", "joystick directions (5: centre), with or without Num Lock"},
    {"Keypad 0", "joystick fire"},
    {"Keypad .", "swap the joystick between control ports 1 and 2 (starts in port 2)"},
    {"game controllers", "the first drives control port 2, a second one port 1"},
};

void AddRows(std::string& text, const char* heading, const THelpRow* rows, size_t count) {
    text += heading;
    for (size_t i = 0; i < count; ++i) {
        std::string left = std::string("  ") + rows[i].Keys;
        left.resize(std::max<size_t>(left.size() + 2, 20), ' ');
        text += left + rows[i].Action + "\n";
    }
}

} // namespace

std::string HostKeysHelp() {
    std::string text;
    AddRows(text, "Keys in the window:\n", kEmulatorKeys, std::size(kEmulatorKeys));
    AddRows(text, "The C64 keyboard:\n", kC64Keys, std::size(kC64Keys));
    AddRows(text, "Joystick:\n", kJoystickKeys, std::size(kJoystickKeys));
    return text;
}
