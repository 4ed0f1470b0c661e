// SDL key events become the virtual keys and lParam bits the key map expects.
#include <gtest/gtest.h>

#include "host/sdl_keys.h"

namespace {

SDL_Keysym Key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
    SDL_Keysym key{};
    key.scancode = scancode;
    key.sym = sym;
    key.mod = mod;
    return key;
}

TEST(SdlKeys, TranslatedKeysReachTheMatrixPositionsOfTheKeyMap) {
    struct Case {
        const char* what;
        SDL_Keysym key;
        int32_t code;
    } cases[] = {
        {"letter", Key(SDL_SCANCODE_A, SDLK_a), MatrixKey(1, 2)},
        {"letter by layout", Key(SDL_SCANCODE_Y, SDLK_z), MatrixKey(1, 4)},
        {"digit", Key(SDL_SCANCODE_7, SDLK_7), MatrixKey(3, 0)},
        {"right shift", Key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT), MatrixKey(6, 4)},
        {"left shift", Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), MatrixKey(1, 7)},
        {"right ctrl", Key(SDL_SCANCODE_RCTRL, SDLK_RCTRL), MatrixKey(7, 5)},
        {"cursor left", Key(SDL_SCANCODE_LEFT, SDLK_LEFT), MatrixKey(0, 2) | kWithShift},
        {"home", Key(SDL_SCANCODE_HOME, SDLK_HOME), MatrixKey(6, 3)},
        {"minus key", Key(SDL_SCANCODE_MINUS, SDLK_MINUS), MatrixKey(5, 0)},
        {"keypad 8, Num Lock on", Key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), kJoyUp},
        {"keypad 8, Num Lock off", Key(SDL_SCANCODE_KP_8, SDLK_KP_8), kJoyUp},
        {"keypad 5, Num Lock off", Key(SDL_SCANCODE_KP_5, SDLK_KP_5), kJoyCentre},
        {"keypad 0", Key(SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM), kJoyFire},
        {"keypad period", Key(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), kCmdPortSwap},
        {"F12", Key(SDL_SCANCODE_F12, SDLK_F12), kCmdReset},
        {"unknown", Key(SDL_SCANCODE_F20, SDLK_F20), kInputNothing},
    };
    for (const Case& c : cases) {
        THostKey host = TranslateKey(c.key, false);
        EXPECT_EQ(MapKey(host.LParam, host.VirtualKey, THostModifiers{}), c.code) << c.what;
    }
    EXPECT_EQ(TranslateKey(Key(SDL_SCANCODE_A, SDLK_a), true).LParam >> 30, 3u) << "release bits";
}

// A press in the window: the symbolic map takes the character it typed where that names a C64 key the
// key itself types; the positional map, letters, the keypad and commands go by the key.
TEST(SdlKeys, PressesGoByTheTypedCharacterInTheSymbolicMapAndByTheKeyInThePositional) {
    constexpr int32_t S = kWithShift, U = kWithoutShift;
    const struct {
        const char* what;
        SDL_Keysym key;
        const char* text;
        int32_t symbolic, positional;
    } cases[] = {
        {"quote (US Shift+')", Key(SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, KMOD_LSHIFT), "\"",
         MatrixKey(7, 3) | S, MatrixKey(6, 2)},
        {"= (US)", Key(SDL_SCANCODE_EQUALS, SDLK_EQUALS), "=", MatrixKey(6, 5) | U, MatrixKey(5, 3)},
        {"+ (US Shift+=)", Key(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT), "+", MatrixKey(5, 0) | U,
         MatrixKey(5, 3)},
        {"* (US Shift+8)", Key(SDL_SCANCODE_8, SDLK_8, KMOD_RSHIFT), "*", MatrixKey(6, 1) | U,
         MatrixKey(3, 3)},
        {") (US Shift+0)", Key(SDL_SCANCODE_0, SDLK_0, KMOD_LSHIFT), ")", MatrixKey(4, 0) | S,
         MatrixKey(6, 5)},
        {"@ (German AltGr+Q)", Key(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT | KMOD_MODE), "@", MatrixKey(5, 6) | U,
         MatrixKey(7, 6)},
        {"2 (French Shift+2)", Key(SDL_SCANCODE_2, SDLK_2, KMOD_LSHIFT), "2", MatrixKey(7, 3) | U,
         MatrixKey(7, 3)},
        {"letter", Key(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), "A", MatrixKey(1, 2), MatrixKey(1, 2)},
        {"keypad 8 stays the joystick", Key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), "8", kJoyUp, kJoyUp},
        {"keypad + stays a command", Key(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS), "+", kCmdFrameSkipUp,
         kCmdFrameSkipUp},
        {"no text: by the key", Key(SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_LCTRL), "", MatrixKey(5, 5),
         MatrixKey(5, 5)},
        {"a key the map lacks", Key(SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS), "<", MatrixKey(5, 7) | S,
         kInputNothing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyPressCode(c.key, c.text, TKeyboardMap::Symbolic), c.symbolic) << c.what;
        EXPECT_EQ(KeyPressCode(c.key, c.text, TKeyboardMap::Positional), c.positional) << c.what;
    }
    EXPECT_EQ(FirstCharacter("\xC2\xA3"), 0xA3u) << "pound in UTF-8";
    EXPECT_EQ(FirstCharacter("\xCF\x80x"), 0x3C0u) << "pi";
    EXPECT_EQ(FirstCharacter("\xC2"), 0u) << "cut short";
}

} // namespace
