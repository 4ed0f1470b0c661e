#include "host/host_keys_help.h"

#include <algorithm>

namespace {

struct THelpRow {
    const char* Keys;
    const char* Action;
};

const THelpRow kEmulatorKeys[] = {
    {"F9", "open a program, tune, T64 archive, cartridge, disk or tape image (file chooser)"},
    {"drop a file", "a D64 or G64 goes into drive 8; a CRT into the expansion port; a TAP into the cassette "
                    "deck; a PRG, P00, T64 or SID is loaded and run"},
    {"F12", "reset (the disk stays in the drive, the cartridge in the port)"},
    {"Ctrl+F12", "take the cartridge out (and reset)"},
    {"Alt+F12", "drive 8: virtual, auto, true 1541 in turn (the title names the mode)"},
    {"Shift+F12", "speed throttling on/off (off: warp, as fast as the host can)"},
    {"Shift+F11", "sound on/off"},
    {"F11", "frame skip: draw every frame / one frame in 50"},
    {"Keypad + / -", "draw fewer / more frames (frame skip rate up / down)"},
    {"+ / -", "while a SID tune of several songs plays: the next / previous song (also on the keypad)"},
    {"Pause", "pause on/off"},
    {"F10", "RESTORE (Shift+F10: an IRQ request)"},
    {"Ctrl+F10", "the cartridge's freeze button (Action Replay, Retro Replay, Final Cartridge III)"},
    {"Ctrl+F11", "cassette: PLAY / STOP (Alt+F11: stop and rewind)"},
    {"Ctrl+F9", "keyboard map: symbolic / positional (the title names it)"},
    {"Shift+F9", "stop in the text monitor on the terminal the program was started from"},
    {"Alt+F10 / Alt+F9",
     "save the machine to the quick snapshot / load it back (--snapshot-load names the file; default "
     "$XDG_CONFIG_HOME/zantrix/quick.zsn)"},
    {"Alt+Enter", "full screen on/off"},
    {"Alt+F4", "close the window"},
};

const THelpRow kC64Keys[] = {
    {"Esc", "RUN/STOP"},
    {"right Ctrl", "the Commodore key (left Ctrl: CTRL)"},
    {"Shift", "SHIFT (left and right)"},
    {"Backspace", "INST/DEL; Insert: INST, Delete: DEL"},
    {"Home", "CLR/HOME; Page Up: up arrow, Page Down: =, End: pound"},
    {"cursor keys", "CRSR (left and up with SHIFT, as on the C64)"},
    {"F1-F8", "F1-F8 (F2, F4, F6, F8 are SHIFT with F1, F3, F5, F7)"},
    {"letters", "letters; Caps Lock: letters with SHIFT"},
};

// The symbolic map: the character typed, in any layout.
const THelpRow kSymbolicKeys[] = {
    {"0-9", "0-9 (SHIFT released while held)"},
    {"! \" # $ % & ' ( )", "SHIFT with 1-9"},
    {"+ - * = : ; @ , . /", "their own keys, SHIFT released while held"},
    {"< > ? [ ]", "SHIFT with , . / : ;"},
    {"^", "up arrow (~: SHIFT with up arrow, pi)"},
    {"_ `", "left arrow"},
    {"\\ or pound", "pound"},
};

// The positional map: the C64 key in the PC key's place (US layout).
const THelpRow kPositionalKeys[] = {
    {"0-9", "0-9, with Shift as on the C64 (Shift+2: \")"},
    {"Shift+0", "="},
    {"- = [ ] \\", "+ - @ * up arrow"},
    {"; ' `", ": ; left arrow"},
    {", . /", ", . /"},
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
        left.resize(std::max<size_t>(left.size() + 2, 24), ' ');
        text += left + rows[i].Action + "\n";
    }
}

} // namespace

std::string HostKeysHelp() {
    std::string text;
    AddRows(text, "Keys in the window:\n", kEmulatorKeys, std::size(kEmulatorKeys));
    AddRows(text, "The C64 keyboard, in both maps:\n", kC64Keys, std::size(kC64Keys));
    AddRows(text, "Symbolic map (the default): the character typed\n", kSymbolicKeys,
            std::size(kSymbolicKeys));
    AddRows(text, "Positional map (--keymap positional): the key's place\n", kPositionalKeys,
            std::size(kPositionalKeys));
    AddRows(text, "Joystick:\n", kJoystickKeys, std::size(kJoystickKeys));
    return text;
}
