// The host key map: virtual key, lParam and modifiers to input codes.
#include <gtest/gtest.h>

#include "machine/key_map.h"

namespace {

constexpr THostModifiers kNone{};
constexpr THostModifiers kShift{true, false, false, false};
constexpr THostModifiers kCtrl{false, true, false, false};
constexpr THostModifiers kAlt{false, false, true, false};
constexpr THostModifiers kCaps{false, false, false, true};

struct Case {
    const char* what;
    uint32_t virtualKey;
    uint32_t lParam;
    THostModifiers modifiers;
    int32_t code;
};

TEST(KeyMap, MapsKeysModifiersAndExtendedBitsToInputCodes) {
    const Case cases[] = {
        {"A", 'A', 0, kNone, MatrixKey(1, 2)},
        {"A with Caps Lock adds SHIFT", 'A', 0, kCaps, MatrixKey(1, 2) | kWithShift},
        {"Z", 'Z', 0, kNone, MatrixKey(1, 4)},
        {"Q", 'Q', 0, kNone, MatrixKey(7, 6)},
        {"1", '1', 0, kNone, MatrixKey(7, 0)},
        {"9", '9', 0, kNone, MatrixKey(4, 0)},
        {"0", '0', 0, kNone, MatrixKey(4, 3)},
        {"Shift+0 is =", '0', 0, kShift, MatrixKey(6, 5)},
        {"Return", vk::kReturn, 0, kNone, MatrixKey(0, 1)},
        {"Alt+Return does nothing", vk::kReturn, 0, kAlt, 352},
        {"Ctrl+Return does nothing", vk::kReturn, 0, kCtrl, 353},
        {"left Shift", vk::kShift, 0x2A0000, kShift, MatrixKey(1, 7)},
        {"right Shift by its scan code", vk::kShift, 0x360000, kShift, MatrixKey(6, 4)},
        {"left Ctrl", vk::kControl, 0, kCtrl, MatrixKey(7, 2)},
        {"right Ctrl is Commodore", vk::kControl, kKeyExtended, kCtrl, MatrixKey(7, 5)},
        {"Esc is RUN/STOP", vk::kEscape, 0, kNone, MatrixKey(7, 7)},
        {"cursor left is CRSR right with SHIFT", vk::kLeft, kKeyExtended, kNone,
         MatrixKey(0, 2) | kWithShift},
        {"cursor up", vk::kUp, kKeyExtended, kNone, MatrixKey(0, 7) | kWithShift},
        {"cursor down", vk::kDown, kKeyExtended, kNone, MatrixKey(0, 7)},
        {"keypad 4 (not extended) steers left", vk::kLeft, 0, kNone, kJoyLeft},
        {"keypad 9 without Num Lock", vk::kPrior, 0, kNone, kJoyUpRight},
        {"Page Up is up arrow", vk::kPrior, kKeyExtended, kNone, MatrixKey(6, 6)},
        {"Home is CLR/HOME", vk::kHome, kKeyExtended, kNone, MatrixKey(6, 3)},
        {"Insert is INST", vk::kInsert, kKeyExtended, kNone, MatrixKey(0, 0) | kWithShift},
        {"keypad Ins is fire", vk::kInsert, 0, kNone, kJoyFire},
        {"keypad Del swaps ports", vk::kDelete, 0, kNone, kCmdPortSwap},
        {"keypad 5 with Num Lock", vk::kNumpad0 + 5, 0, kNone, kJoyCentre},
        {"keypad 8", vk::kNumpad0 + 8, 0, kNone, kJoyUp},
        {"keypad 0", vk::kNumpad0, 0, kNone, kJoyFire},
        {"keypad +", vk::kAdd, 0, kNone, kCmdFrameSkipUp},
        {"F1", vk::kF1, 0, kNone, MatrixKey(0, 4)},
        {"F4 is F3 with SHIFT", vk::kF1 + 3, 0, kNone, MatrixKey(0, 5) | kWithShift},
        {"Alt+F4 closes", vk::kF1 + 3, 0, kAlt, kCmdCloseWindow},
        {"F8", vk::kF1 + 7, 0, kNone, MatrixKey(0, 3) | kWithShift},
        {"F9 opens a file", vk::kF1 + 8, 0, kNone, kCmdOpenFile},
        {"Ctrl wins over Shift on F9", vk::kF1 + 8, 0, {true, true, false, false}, 257},
        {"F10 is RESTORE", vk::kF1 + 9, 0, kNone, kCmdRestore},
        {"Shift+F10 raises an IRQ", vk::kF1 + 9, 0, kShift, kCmdIrqRequest},
        {"Ctrl+F10 presses the cartridge's freeze button", vk::kF1 + 9, 0, kCtrl, kCmdFreezeCartridge},
        {"F11 toggles frame skip", vk::kF1 + 10, 0, kNone, kCmdFrameSkipToggle},
        {"Shift+F11 toggles sound", vk::kF1 + 10, 0, kShift, kCmdSoundToggle},
        {"Alt+F10 saves a snapshot", vk::kF1 + 9, 0, kAlt, kCmdSaveSnapshot},
        {"Alt+F9 loads it", vk::kF1 + 8, 0, kAlt, kCmdLoadSnapshot},
        {"F12 resets", vk::kF1 + 11, 0, kNone, kCmdReset},
        {"Shift+F12 toggles throttling", vk::kF1 + 11, 0, kShift, kCmdThrottleToggle},
        {"Alt+F12 switches the drive mode", vk::kF1 + 11, 0, kAlt, kCmdDriveMode},
        {"Pause", vk::kPause, 0, kNone, kCmdPauseToggle},
        {"key right of 0 is +", vk::kOemMinus, 0, kNone, MatrixKey(5, 0)},
        {"key right of P is at sign", vk::kOem4, 0, kNone, MatrixKey(5, 6)},
        {"quote key is ;", vk::kOem7, 0, kNone, MatrixKey(6, 2)},
        {"Tab does nothing", vk::kTab, 0, kNone, kInputNothing},
        {"unknown key", 0xFF, 0, kNone, kInputNothing},
        {"out of range", 0x1234, 0, kNone, kInputNothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapKey(c.lParam, c.virtualKey, c.modifiers), c.code) << c.what;
}

// The symbolic map: each character to its C64 key, with SHIFT (S), without (U) or left to the key map.
TEST(KeyMap, CharactersGoToTheirC64KeysWithTheShiftTheyNeed) {
    constexpr auto S = [](int row, int column) { return MatrixKey(row, column) | kWithShift; };
    constexpr auto U = [](int row, int column) { return MatrixKey(row, column) | kWithoutShift; };
    const struct {
        uint32_t character;
        int32_t code;
    } cases[] = {
        {'0', U(4, 3)},
        {'1', U(7, 0)},
        {'9', U(4, 0)},
        {'"', S(7, 3)},
        {'!', S(7, 0)},
        {'$', S(1, 3)},
        {'\'', S(3, 0)},
        {'(', S(3, 3)},
        {')', S(4, 0)},
        {'*', U(6, 1)},
        {'=', U(6, 5)},
        {':', U(5, 5)},
        {';', U(6, 2)},
        {'@', U(5, 6)},
        {'+', U(5, 0)},
        {'-', U(5, 3)},
        {',', U(5, 7)},
        {'.', U(5, 4)},
        {'/', U(6, 7)},
        {'<', S(5, 7)},
        {'>', S(5, 4)},
        {'?', S(6, 7)},
        {'[', S(5, 5)},
        {']', S(6, 2)},
        {'^', U(6, 6)},
        {0x3C0, S(6, 6)} /* pi */,
        {'_', U(7, 1)},
        {'\\', U(6, 0)},
        {0xA3, U(6, 0)} /* pound */,
        {'a', kInputNothing},
        {'Z', kInputNothing},
        {' ', kInputNothing},
        {'{', kInputNothing},
        {0x20AC, kInputNothing} /* euro */,
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapCharacter(c.character), c.code) << "U+" << std::hex << c.character;
}

} // namespace
