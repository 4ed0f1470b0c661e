#include "host/sdl_keys.h"

#include <array>

namespace {

struct TKeyCode {
    uint8_t VirtualKey = 0;
    uint8_t ScanCode = 0; // PC set 1
    bool Extended = false;
};

// Indexed by SDL scan code (physical key position), which is what the map's punctuation rows mean.
consteval std::array<TKeyCode, SDL_NUM_SCANCODES> BuildScanCodeTable() {
    std::array<TKeyCode, SDL_NUM_SCANCODES> t{};
    auto set = [&t](SDL_Scancode sc, uint32_t virtualKey, uint8_t scan, bool extended = false) {
        t[sc] = {uint8_t(virtualKey), scan, extended};
    };
    constexpr uint8_t letterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; ++i)
        set(SDL_Scancode(SDL_SCANCODE_A + i), 'A' + i, letterScan[i]);
    for (int i = 0; i < 9; ++i)
        set(SDL_Scancode(SDL_SCANCODE_1 + i), '1' + i, uint8_t(0x02 + i));
    set(SDL_SCANCODE_0, '0', 0x0B);
    set(SDL_SCANCODE_RETURN, vk::kReturn, 0x1C);
    set(SDL_SCANCODE_ESCAPE, vk::kEscape, 0x01);
    set(SDL_SCANCODE_BACKSPACE, vk::kBack, 0x0E);
    set(SDL_SCANCODE_TAB, vk::kTab, 0x0F);
    set(SDL_SCANCODE_SPACE, vk::kSpace, 0x39);
    set(SDL_SCANCODE_MINUS, vk::kOemMinus, 0x0C);
    set(SDL_SCANCODE_EQUALS, vk::kOemPlus, 0x0D);
    set(SDL_SCANCODE_LEFTBRACKET, vk::kOem4, 0x1A);
    set(SDL_SCANCODE_RIGHTBRACKET, vk::kOem6, 0x1B);
    set(SDL_SCANCODE_BACKSLASH, vk::kOem5, 0x2B);
    set(SDL_SCANCODE_NONUSHASH, vk::kOem5, 0x2B);
    set(SDL_SCANCODE_SEMICOLON, vk::kOem1, 0x27);
    set(SDL_SCANCODE_APOSTROPHE, vk::kOem7, 0x28);
    set(SDL_SCANCODE_GRAVE, vk::kOem3, 0x29);
    set(SDL_SCANCODE_COMMA, vk::kOemComma, 0x33);
    set(SDL_SCANCODE_PERIOD, vk::kOemPeriod, 0x34);
    set(SDL_SCANCODE_SLASH, vk::kOem2, 0x35);
    set(SDL_SCANCODE_CAPSLOCK, vk::kCapital, 0x3A);
    for (int i = 0; i < 10; ++i)
        set(SDL_Scancode(SDL_SCANCODE_F1 + i), vk::kF1 + i, uint8_t(0x3B + i));
    set(SDL_SCANCODE_F11, vk::kF1 + 10, 0x57);
    set(SDL_SCANCODE_F12, vk::kF1 + 11, 0x58);
    set(SDL_SCANCODE_SCROLLLOCK, vk::kScroll, 0x46);
    set(SDL_SCANCODE_PAUSE, vk::kPause, 0x45);
    set(SDL_SCANCODE_INSERT, vk::kInsert, 0x52, true);
    set(SDL_SCANCODE_HOME, vk::kHome, 0x47, true);
    set(SDL_SCANCODE_PAGEUP, vk::kPrior, 0x49, true);
    set(SDL_SCANCODE_DELETE, vk::kDelete, 0x53, true);
    set(SDL_SCANCODE_END, vk::kEnd, 0x4F, true);
    set(SDL_SCANCODE_PAGEDOWN, vk::kNext, 0x51, true);
    set(SDL_SCANCODE_RIGHT, vk::kRight, 0x4D, true);
    set(SDL_SCANCODE_LEFT, vk::kLeft, 0x4B, true);
    set(SDL_SCANCODE_DOWN, vk::kDown, 0x50, true);
    set(SDL_SCANCODE_UP, vk::kUp, 0x48, true);
    set(SDL_SCANCODE_NUMLOCKCLEAR, vk::kNumLock, 0x45, true);
    set(SDL_SCANCODE_KP_DIVIDE, vk::kDivide, 0x35, true);
    set(SDL_SCANCODE_KP_MULTIPLY, vk::kMultiply, 0x37);
    set(SDL_SCANCODE_KP_MINUS, vk::kSubtract, 0x4A);
    set(SDL_SCANCODE_KP_PLUS, vk::kAdd, 0x4E);
    set(SDL_SCANCODE_KP_ENTER, vk::kReturn, 0x1C, true);
    set(SDL_SCANCODE_APPLICATION, vk::kApps, 0x5D, true);
    set(SDL_SCANCODE_LCTRL, vk::kControl, 0x1D);
    set(SDL_SCANCODE_RCTRL, vk::kControl, 0x1D, true);
    set(SDL_SCANCODE_LSHIFT, vk::kShift, 0x2A);
    set(SDL_SCANCODE_RSHIFT, vk::kShift, kRightShiftScanCode);
    set(SDL_SCANCODE_LALT, vk::kMenu, 0x38);
    set(SDL_SCANCODE_RALT, vk::kMenu, 0x38, true);
    return t;
}

constexpr std::array<TKeyCode, SDL_NUM_SCANCODES> kScanCodes = BuildScanCodeTable();

// The keypad sends digits with Num Lock on; off, it is the cursor block without the extended bit
// (keypad 5 becomes Clear). Either way the key map steers the joystick with it.
TKeyCode KeypadKey(SDL_Scancode sc, bool numLock) {
    constexpr uint8_t scan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    constexpr uint8_t navigation[10] = {vk::kInsert, vk::kEnd,   vk::kDown, vk::kNext, vk::kLeft,
                                        vk::kClear,  vk::kRight, vk::kHome, vk::kUp,   vk::kPrior};
    if (sc == SDL_SCANCODE_KP_PERIOD) return {uint8_t(numLock ? vk::kDecimal : vk::kDelete), 0x53, false};
    int digit = sc == SDL_SCANCODE_KP_0 ? 0 : sc - SDL_SCANCODE_KP_1 + 1;
    return {uint8_t(numLock ? vk::kNumpad0 + digit : navigation[digit]), scan[digit], false};
}

} // namespace

THostKey TranslateKey(const SDL_Keysym& key, bool released) {
    TKeyCode code{};
    if ((key.scancode >= SDL_SCANCODE_KP_1 && key.scancode <= SDL_SCANCODE_KP_0) ||
        key.scancode == SDL_SCANCODE_KP_PERIOD) {
        code = KeypadKey(key.scancode, (key.mod & KMOD_NUM) != 0);
    } else if (key.scancode >= 0 && key.scancode < SDL_NUM_SCANCODES) {
        code = kScanCodes[key.scancode];
    }
    // Letters follow the layout, as Windows' virtual keys do (Z and Y swap places on a German keyboard).
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) code.VirtualKey = uint8_t('A' + (key.sym - SDLK_a));
    if (code.VirtualKey == 0) return {};
    uint32_t lParam = 1u | uint32_t(code.ScanCode) << 16;
    if (code.Extended) lParam |= kKeyExtended;
    if (released) lParam |= 3u << 30;
    return {code.VirtualKey, lParam};
}

namespace {
uint16_t eventModifiers = KMOD_NONE;
}

void SetEventModifiers(uint16_t mod) {
    eventModifiers = mod;
}

THostModifiers SdlModifiers() {
    uint16_t mod = eventModifiers;
    return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_CAPS) != 0};
}

bool ParseKeyboardMap(const std::string& name, TKeyboardMap& map) {
    if (name == "symbolic")
        map = TKeyboardMap::Symbolic;
    else if (name == "positional")
        map = TKeyboardMap::Positional;
    else
        return false;
    return true;
}

const char* KeyboardMapName(TKeyboardMap map) {
    return map == TKeyboardMap::Symbolic ? "symbolic" : "positional";
}

uint32_t FirstCharacter(const std::string& utf8) {
    if (utf8.empty()) return 0;
    const auto byte = [&utf8](size_t i) { return i < utf8.size() ? uint8_t(utf8[i]) : uint8_t(0); };
    const uint8_t lead = byte(0);
    int length = lead < 0x80             ? 1
                 : (lead & 0xE0) == 0xC0 ? 2
                 : (lead & 0xF0) == 0xE0 ? 3
                 : (lead & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (length == 0) return 0;
    uint32_t character = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        character = character << 6 | (byte(i) & 0x3F);
    }
    return character;
}

int32_t KeyPressCode(const SDL_Keysym& key, const std::string& text, TKeyboardMap map) {
    const THostKey host = TranslateKey(key, false);
    const uint16_t mod = key.mod;
    const THostModifiers modifiers = {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0,
                                      (mod & KMOD_CAPS) != 0};
    const int32_t byKey = host.VirtualKey ? MapKey(host.LParam, host.VirtualKey, modifiers) : kInputNothing;
    if (map == TKeyboardMap::Symbolic && byKey <= 255 && !text.empty()) {
        const int32_t byCharacter = MapCharacter(FirstCharacter(text));
        if (byCharacter >= 0) return byCharacter;
    }
    return byKey;
}
