// The host key map: a Windows virtual-key code, the key message's lParam and the host's modifier state
// give an input code. Input codes 0-255 are C64 keyboard matrix positions (bits 5-3 row = CIA 1 port A
// line, bits 2-0 column = port B line, bit 7 = together with the right SHIFT), 256 and above host
// commands and the keypad joystick, -1 nothing.
//
// The host shell translates its own key events into virtual-key codes and lParam bits (extended key =
// bit 24, scan code = bits 16-23), so this table is the one place that decides what a key does.
#pragma once
#include <cstdint>

// Windows virtual-key codes that the map and the host translation name.
namespace vk {
constexpr uint32_t kBack = 0x08, kTab = 0x09, kClear = 0x0C, kReturn = 0x0D, kShift = 0x10, kControl = 0x11,
                   kMenu = 0x12, kPause = 0x13, kCapital = 0x14, kEscape = 0x1B, kSpace = 0x20, kPrior = 0x21,
                   kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27,
                   kDown = 0x28, kInsert = 0x2D, kDelete = 0x2E, kApps = 0x5D, kNumpad0 = 0x60,
                   kMultiply = 0x6A, kAdd = 0x6B, kSubtract = 0x6D, kDecimal = 0x6E, kDivide = 0x6F,
                   kF1 = 0x70, kNumLock = 0x90, kScroll = 0x91, kLMenu = 0xA4, kRMenu = 0xA5;
// Punctuation keys of a US layout.
constexpr uint32_t kOem1 = 0xBA /* ;: */, kOemPlus = 0xBB /* =+ */, kOemComma = 0xBC, kOemMinus = 0xBD,
                   kOemPeriod = 0xBE, kOem2 = 0xBF /* /? */, kOem3 = 0xC0 /* `~ */, kOem4 = 0xDB /* [{ */,
                   kOem5 = 0xDC /* \| */, kOem6 = 0xDD /* ]} */, kOem7 = 0xDE /* '" */;
} // namespace vk

// lParam bits the map reads.
constexpr uint32_t kKeyExtended = 1u << 24;
constexpr uint32_t KeyScanCode(uint32_t lParam) {
    return (lParam >> 16) & 0xFF;
}
constexpr uint32_t kRightShiftScanCode = 0x36;

// Matrix position (row, column), optionally with the right SHIFT.
constexpr int32_t MatrixKey(int row, int column) {
    return row * 8 + column;
}
constexpr int32_t kWithShift = 0x80;
// The key without SHIFT: both SHIFT keys are released while it is held (a character that the PC types
// with Shift and the C64 without, such as '+').
constexpr int32_t kWithoutShift = 0x40;

// Input codes of the host commands and the keypad joystick.
enum TInputCode : int32_t {
    kInputNothing = -1,
    kCmdOpenFile = 256,
    kCmdRestore = 259,
    kCmdIrqRequest = 260,
    kCmdFrameSkipToggle = 261,
    kCmdSoundToggle = 263,
    kCmdReset = 264,
    kCmdThrottleToggle = 265,
    kCmdDetachCartridge = 266,
    kCmdFreezeCartridge = 267,
    kCmdTapePlayStop = 270,
    kCmdTapeRewind = 271,
    kCmdSaveSnapshot = 272,
    kCmdLoadSnapshot = 273,
    kCmdDriveMode = 275,
    kCmdMonitor = 258,
    kJoyFire = 300,
    kJoyUp = 301,
    kJoyDown = 302,
    kJoyLeft = 303,
    kJoyRight = 304,
    kJoyUpLeft = 305,
    kJoyUpRight = 306,
    kJoyDownLeft = 307,
    kJoyDownRight = 308,
    kJoyCentre = 309,
    kCmdFrameSkipUp = 321,
    kCmdFrameSkipDown = 322,
    kCmdPortSwap = 326,
    kCmdPauseToggle = 351,
    kCmdCloseWindow = 402,
    // Codes the map produces that do nothing: 257, 323, 324, 350, 352, 353, 354, 400, 401.
};

// The host's modifier keys as the map sees them at the moment of the key message.
struct THostModifiers {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
    bool CapsLock = false; // Caps Lock is on
};

int32_t MapKey(uint32_t lParam, uint32_t virtualKey, const THostModifiers& modifiers);

// The symbolic map: the C64 key of a typed character (a Unicode code point), with SHIFT or without as
// the character needs; -1 for a character it leaves to the key's own map (letters, space, control
// characters) or that the C64 keyboard lacks. Letters follow the key map, so that the PC's Shift gives
// the C64's shifted letters as it does on the C64.
int32_t MapCharacter(uint32_t character);

// Where the modifier state comes from: the window sets a source; without one (headless, the key feed
// alone) no modifier is held.
using TModifierSource = THostModifiers (*)();
void SetModifierSource(TModifierSource source);
THostModifiers CurrentModifiers();
