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

} // namespace
