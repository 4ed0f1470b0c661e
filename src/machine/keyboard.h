// Host keyboard input on the machine: KeyDown/KeyUp map a host key (Windows virtual-key code and
// the lParam bits of the key message) through the key map (key_map.h) and then press or release a
// position in the C64's keyboard matrix, steer the keypad joystick or run a host command. The matrix
// tables live in the machine (TC64Core::KeyMatrix, KeyRevMatrix); CIA 1 sees them at frame ends.
#pragma once
#include <cstdint>

class TC64Core;

// Press and release one matrix key (input code 0-255: bits 5-3 row, 2-0 column, bit 7 with SHIFT,
// bit 6 without SHIFT: both SHIFT keys are released while it is held).
void MatrixKeyDown(TC64Core& machine, int32_t code);
void MatrixKeyUp(TC64Core& machine, int32_t code);
// Sets the SHIFT keys as a code with or without SHIFT needs them, ahead of its press: true when they
// changed, and then the machine should see them before MatrixKeyDown presses the key. A keyboard scan
// that met both changes at once could read the SHIFT row old and the key's row new (':' as '[').
bool MatrixShiftFirst(TC64Core& machine, int32_t code);

// An input code's press and release: a matrix key, the keypad joystick or a host command (a release
// does nothing for commands; -1 nothing at all).
void InputCodeDown(TC64Core& machine, int32_t code);
void InputCodeUp(TC64Core& machine, int32_t code);

// Host commands that reach beyond the machine; the host shell sets them in the machine (null: the
// key does nothing).
struct THostCommands {
    void (*OpenFile)() = nullptr;     // F9: the file chooser
    void (*CloseWindow)() = nullptr;  // Alt+F4: close the main window
    void (*Monitor)() = nullptr;      // Shift+F9: stop in the text monitor on the terminal
    void (*DriveMode)() = nullptr;    // Alt+F12: drive 8's next mode
    void (*SaveSnapshot)() = nullptr; // Alt+F10: the machine into the quick snapshot file
    void (*LoadSnapshot)() = nullptr; // Alt+F9: the machine back from it
};
