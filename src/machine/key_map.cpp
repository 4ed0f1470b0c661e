#include "machine/key_map.h"

#include <array>

namespace {

constexpr int16_t kNoRule = INT16_MIN;

// What one virtual key gives. Conditions are tried in this order: Alt, Ctrl, Shift held; the extended-key
// bit; the special rule; otherwise the plain code.
enum TSpecial : uint8_t { kPlain, kByScanCode, kCapsShifts };

struct TKeyRule {
    int16_t Plain = -1;
    int16_t Alt = kNoRule;
    int16_t Ctrl = kNoRule;
    int16_t Shift = kNoRule;
    int16_t Extended = kNoRule;
    TSpecial Special = kPlain;
};

constexpr int16_t M(int row, int column) {
    return int16_t(MatrixKey(row, column));
}
constexpr int16_t MS(int row, int column) {
    return int16_t(MatrixKey(row, column) | kWithShift);
}

constexpr TKeyRule Plain(int16_t code) {
    return {code};
}
constexpr TKeyRule Ext(int16_t extended, int16_t plain) {
    return {plain, kNoRule, kNoRule, kNoRule, extended};
}

consteval std::array<TKeyRule, 256> BuildKeyMap() {
    std::array<TKeyRule, 256> map{};
    map[vk::kBack] = Plain(M(0, 0));
    map[vk::kClear] = Plain(kJoyCentre); // keypad 5 without Num Lock
    map[vk::kReturn] = {M(0, 1), /*Alt*/ 352, /*Ctrl*/ 353};
    map[vk::kShift] = {M(1, 7), kNoRule, kNoRule, kNoRule, kNoRule, kByScanCode}; // right SHIFT by scan code
    map[vk::kControl] = Ext(M(7, 5), M(7, 2));                                    // right Ctrl: Commodore
    map[vk::kMenu] = map[vk::kApps] = map[vk::kLMenu] = map[vk::kRMenu] = Plain(401);
    map[vk::kPause] = {kCmdPauseToggle, kNoRule, kNoRule, /*Shift*/ 400};
    map[vk::kEscape] = Plain(M(7, 7)); // RUN/STOP
    map[vk::kSpace] = Plain(M(7, 4));

    // The cursor block types; the same keys on the keypad (not extended) steer the joystick.
    map[vk::kPrior] = Ext(M(6, 6), kJoyUpRight);  // up arrow
    map[vk::kNext] = Ext(M(6, 5), kJoyDownRight); // =
    map[vk::kEnd] = Ext(M(6, 0), kJoyDownLeft);   // pound
    map[vk::kHome] = Ext(M(6, 3), kJoyUpLeft);    // CLR/HOME
    map[vk::kLeft] = Ext(MS(0, 2), kJoyLeft);     // CRSR right with SHIFT
    map[vk::kUp] = Ext(MS(0, 7), kJoyUp);         // CRSR down with SHIFT
    map[vk::kRight] = Ext(M(0, 2), kJoyRight);
    map[vk::kDown] = Ext(M(0, 7), kJoyDown);
    map[vk::kInsert] = Ext(MS(0, 0), kJoyFire);    // INST
    map[vk::kDelete] = Ext(M(0, 0), kCmdPortSwap); // DEL

    map['0'] = {M(4, 3), kNoRule, kNoRule, /*Shift*/ M(6, 5)};
    constexpr int16_t digits[9] = {M(7, 0), M(7, 3), M(1, 0), M(1, 3), M(2, 0),
                                   M(2, 3), M(3, 0), M(3, 3), M(4, 0)};
    for (int i = 0; i < 9; ++i)
        map['1' + i] = Plain(digits[i]);

    constexpr int16_t letters[26] = {
        M(1, 2), M(3, 4), M(2, 4), M(2, 2), M(1, 6), M(2, 5), M(3, 2), M(3, 5), M(4, 1), // A-I
        M(4, 2), M(4, 5), M(5, 2), M(4, 4), M(4, 7), M(4, 6), M(5, 1), M(7, 6), M(2, 1), // J-R
        M(1, 5), M(2, 6), M(3, 6), M(3, 7), M(1, 1), M(2, 7), M(3, 1), M(1, 4)};         // S-Z
    for (int i = 0; i < 26; ++i)
        map['A' + i] = {letters[i], kNoRule, kNoRule, kNoRule, kNoRule, kCapsShifts};

    constexpr int16_t keypad[10] = {kJoyFire,   kJoyDownLeft, kJoyDown,   kJoyDownRight, kJoyLeft,
                                    kJoyCentre, kJoyRight,    kJoyUpLeft, kJoyUp,        kJoyUpRight};
    for (int i = 0; i < 10; ++i)
        map[vk::kNumpad0 + i] = Plain(keypad[i]);
    map[vk::kMultiply] = Plain(323);
    map[vk::kAdd] = Plain(kCmdFrameSkipUp);
    map[vk::kSubtract] = Plain(kCmdFrameSkipDown);
    map[vk::kDecimal] = Plain(kCmdPortSwap);
    map[vk::kDivide] = Plain(324);

    // F1-F8: the C64's four function keys, the even ones with SHIFT; Alt+F4 closes the window.
    map[vk::kF1 + 0] = Plain(M(0, 4));
    map[vk::kF1 + 1] = Plain(MS(0, 4));
    map[vk::kF1 + 2] = Plain(M(0, 5));
    map[vk::kF1 + 3] = {MS(0, 5), /*Alt*/ kCmdCloseWindow};
    map[vk::kF1 + 4] = Plain(M(0, 6));
    map[vk::kF1 + 5] = Plain(MS(0, 6));
    map[vk::kF1 + 6] = Plain(M(0, 3));
    map[vk::kF1 + 7] = Plain(MS(0, 3));
    map[vk::kF1 + 8] = {kCmdOpenFile, /*Alt*/ kCmdLoadSnapshot, /*Ctrl*/ 257, /*Shift*/ kCmdMonitor};
    map[vk::kF1 + 9] = {kCmdRestore, /*Alt*/ kCmdSaveSnapshot, /*Ctrl*/ kCmdFreezeCartridge,
                        /*Shift*/ kCmdIrqRequest};
    map[vk::kF1 + 10] = {kCmdFrameSkipToggle, /*Alt*/ kCmdTapeRewind, /*Ctrl*/ kCmdTapePlayStop,
                         /*Shift*/ kCmdSoundToggle};
    map[vk::kF1 + 11] = {kCmdReset, /*Alt*/ kCmdDriveMode, /*Ctrl*/ kCmdDetachCartridge,
                         /*Shift*/ kCmdThrottleToggle};
    map[vk::kNumLock] = Plain(350);
    map[vk::kScroll] = Plain(354);

    // Punctuation by position: the keys right of 0 and of P, L, M on a PC keyboard.
    map[vk::kOem1] = Plain(M(5, 5));      // :
    map[vk::kOemPlus] = Plain(M(5, 3));   // -
    map[vk::kOemComma] = Plain(M(5, 7));  // ,
    map[vk::kOemMinus] = Plain(M(5, 0));  // +
    map[vk::kOemPeriod] = Plain(M(5, 4)); // .
    map[vk::kOem2] = Plain(M(6, 7));      // /
    map[vk::kOem3] = Plain(M(7, 1));      // left arrow
    map[vk::kOem4] = Plain(M(5, 6));      // at sign
    map[vk::kOem5] = Plain(M(6, 6));      // up arrow
    map[vk::kOem6] = Plain(M(6, 1));      // *
    map[vk::kOem7] = Plain(M(6, 2));      // ;
    return map;
}

constexpr std::array<TKeyRule, 256> kKeyMap = BuildKeyMap();

TModifierSource modifierSource = nullptr;

} // namespace

int32_t MapKey(uint32_t lParam, uint32_t virtualKey, const THostModifiers& modifiers) {
    if (virtualKey > 0xFF) return kInputNothing;
    const TKeyRule& rule = kKeyMap[virtualKey];
    if (modifiers.Alt && rule.Alt != kNoRule) return rule.Alt;
    if (modifiers.Ctrl && rule.Ctrl != kNoRule) return rule.Ctrl;
    if (modifiers.Shift && rule.Shift != kNoRule) return rule.Shift;
    if ((lParam & kKeyExtended) && rule.Extended != kNoRule) return rule.Extended;
    switch (rule.Special) {
    case kByScanCode: return KeyScanCode(lParam) == kRightShiftScanCode ? M(6, 4) : rule.Plain;
    case kCapsShifts: return modifiers.CapsLock ? rule.Plain | kWithShift : rule.Plain;
    case kPlain: break;
    }
    return rule.Plain;
}

int32_t MapCharacter(uint32_t character) {
    constexpr int32_t without = kWithoutShift, with = kWithShift;
    constexpr int32_t digits[10] = {M(4, 3), M(7, 0), M(7, 3), M(1, 0), M(1, 3),
                                    M(2, 0), M(2, 3), M(3, 0), M(3, 3), M(4, 0)};
    if (character >= '0' && character <= '9') return digits[character - '0'] | without;
    switch (character) {
    // SHIFT with the digits 1-9, ',', '.', '/', ':', ';' and the up arrow.
    case '!': return M(7, 0) | with;
    case '"': return M(7, 3) | with;
    case '#': return M(1, 0) | with;
    case '$': return M(1, 3) | with;
    case '%': return M(2, 0) | with;
    case '&': return M(2, 3) | with;
    case '\'': return M(3, 0) | with;
    case '(': return M(3, 3) | with;
    case ')': return M(4, 0) | with;
    case '<': return M(5, 7) | with;
    case '>': return M(5, 4) | with;
    case '?': return M(6, 7) | with;
    case '[': return M(5, 5) | with;
    case ']': return M(6, 2) | with;
    case '~':
    case 0x03C0:
        return M(6, 6) | with; // pi
    // Keys of their own on the C64.
    case '+': return M(5, 0) | without;
    case '-': return M(5, 3) | without;
    case '*': return M(6, 1) | without;
    case '=': return M(6, 5) | without;
    case ':': return M(5, 5) | without;
    case ';': return M(6, 2) | without;
    case '@': return M(5, 6) | without;
    case ',': return M(5, 7) | without;
    case '.': return M(5, 4) | without;
    case '/': return M(6, 7) | without;
    case '^': return M(6, 6) | without; // up arrow
    case '_':
    case '`': return M(7, 1) | without; // left arrow
    case '\\':
    case 0x00A3: return M(6, 0) | without; // pound
    default: return kInputNothing;
    }
}

void SetModifierSource(TModifierSource source) {
    modifierSource = source;
}

THostModifiers CurrentModifiers() {
    return modifierSource ? modifierSource() : THostModifiers{};
}
