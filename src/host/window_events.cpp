#include "host/window_events.h"

#include "host/line_tick.h"
#include "host/main_window.h"
#include "host/open_file_dialog.h"
#include "host/sdl_keys.h"
#include "host/tune_keys.h"
#include "machine/c64_core.h"
#include "machine/keyboard.h"
#include "video/vic.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

uint32_t lastPumpTick = 0;
bool eventsWaiting = false;
int32_t keyHeldTicks = 0;

// The machine sees its keyboard only at frame ends: a key event waits in the queue while the previous
// change has not reached the machine, so that a short tap (or a press and release that arrive together
// after a slow moment) is never lost and keys reach it in the order typed. A stopped machine (paused, or
// a halted processor that ends no frames) lets the event through after a while.
constexpr int32_t kMaxKeyHeldTicks = 3 * 312;

bool MachineMustSeeKeys() {
    if (C64 && C64->KeyChangeUnseen && !C64->Paused && keyHeldTicks < kMaxKeyHeldTicks) {
        ++keyHeldTicks;
        return true;
    }
    keyHeldTicks = 0;
    return false;
}

bool IsKeyEvent(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT;
}

TKeyboardMap keyboardMap = TKeyboardMap::Symbolic;

// What each PC key's press gave (by SDL scan code), so that its release releases exactly that whatever
// the modifiers are by then; -1 for none.
std::array<int32_t, SDL_NUM_SCANCODES> pressedCode = [] {
    std::array<int32_t, SDL_NUM_SCANCODES> codes{};
    codes.fill(kInputNothing);
    return codes;
}();
// A character typed without a key press of its own (a compose sequence): pressed, and released once
// the machine has seen it.
int32_t tappedCode = kInputNothing;
// A key whose SHIFT keys changed first: pressed once the machine has seen them.
int32_t pendingPress = kInputNothing;

void ReleaseAll() {
    pressedCode.fill(kInputNothing);
    tappedCode = pendingPress = kInputNothing;
    if (C64) C64->ReleaseAllKeys();
}

void SwitchKeyboardMap() {
    keyboardMap = keyboardMap == TKeyboardMap::Symbolic ? TKeyboardMap::Positional : TKeyboardMap::Symbolic;
    ShowNotice(std::string(KeyboardMapName(keyboardMap)) + " keyboard map");
}

// Commands keep no record: their release does nothing, and a modal they open takes the release.
bool NeedsRelease(int32_t code) {
    return code >= 0 && (code <= 255 || (code >= kJoyFire && code <= kJoyCentre));
}

// A key that needs the SHIFT keys otherwise than they are gets them first, the key a frame later.
void Press(int32_t code) {
    if (MatrixShiftFirst(*C64, code))
        pendingPress = code;
    else
        InputCodeDown(*C64, code);
}

void KeyPressed(const SDL_KeyboardEvent& key, const std::string& text) {
    const SDL_Scancode scancode = key.keysym.scancode;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
    int32_t& pressed = pressedCode[scancode];
    if (key.repeat && pressed != kInputNothing) return; // the host's repeat: held once
    InputCodeUp(*C64, pressed);                         // a release that never came (taken by a modal)
    pressed = kInputNothing;
    const int32_t code = KeyPressCode(key.keysym, text, keyboardMap);
    if (code == kCmdSwitchKeyboardMap) {
        if (!key.repeat) SwitchKeyboardMap();
        return;
    }
    if (NeedsRelease(code)) pressed = code;
    Press(code);
}

void KeyReleased(const SDL_KeyboardEvent& key) {
    const SDL_Scancode scancode = key.keysym.scancode;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
    InputCodeUp(*C64, pressedCode[scancode]);
    pressedCode[scancode] = kInputNothing;
}

void TextTyped(const char* text) {
    if (keyboardMap != TKeyboardMap::Symbolic || tappedCode != kInputNothing) return;
    const int32_t code = MapCharacter(FirstCharacter(text));
    if (code < 0) return;
    Press(code);
    tappedCode = code;
}

bool KeysPending() {
    return pendingPress != kInputNothing || tappedCode != kInputNothing;
}

// The next step of a press or tap, once the machine has seen the one before: the key after its SHIFT
// keys, the typed character's release after its press.
void StepPendingKeys() {
    if (!C64 || !KeysPending() || MachineMustSeeKeys()) return;
    if (pendingPress != kInputNothing) {
        MatrixKeyDown(*C64, pendingPress);
        pendingPress = kInputNothing;
    } else {
        MatrixKeyUp(*C64, tappedCode);
        tappedCode = kInputNothing;
    }
}

void Resized(int width, int height) {
    SetClientSize(width, height);
    SetTitleBase(kProductTitle);
    ReleaseAll();
}

bool IsAltEnter(const SDL_Event& event) {
    const SDL_Keysym& key = event.key.keysym;
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
}

// The mouse in the window turns the paddles of control port 1: left to right 0-255 for X, top to
// bottom for Y.
void MouseMoved(int x, int y) {
    auto scale = [](int at, int size) { return size > 1 ? std::clamp(at * 255 / (size - 1), 0, 255) : 0; };
    C64->Paddle[0][0] = scale(x, ClientWidth());
    C64->Paddle[0][1] = scale(y, ClientHeight());
}

// A file dropped onto the window opens as one chosen with F9 does.
void Dropped(char* file) {
    if (!file) return;
    std::string path = file;
    SDL_free(file);
    OpenChosenFile(path);
}

} // namespace

void SetKeyboardMap(TKeyboardMap map) {
    keyboardMap = map;
}

TKeyboardMap CurrentKeyboardMap() {
    return keyboardMap;
}

bool HandleWindowEvent(const SDL_Event& event, const std::string& text) {
    switch (event.type) {
    case SDL_QUIT: return true;
    case SDL_KEYDOWN:
        if (IsAltEnter(event)) {
            if (!event.key.repeat) ToggleFullScreen();
        } else if (C64 && ChooseTuneSongByKey(*C64, event.key)) {
            // the player took the key (and the character it typed)
        } else if (C64) {
            SetEventModifiers(event.key.keysym.mod);
            KeyPressed(event.key, text);
        }
        break;
    case SDL_KEYUP:
        SetEventModifiers(event.key.keysym.mod);
        if (C64) KeyReleased(event.key);
        break;
    case SDL_TEXTINPUT:
        if (C64) TextTyped(event.text.text);
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: Resized(event.window.data1, event.window.data2); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: ReleaseAll(); break;
        case SDL_WINDOWEVENT_EXPOSED: PresentAgain(); break;
        case SDL_WINDOWEVENT_CLOSE: PostQuitEvent(); break;
        default: break;
        }
        break;
    case SDL_MOUSEMOTION:
        if (C64) MouseMoved(event.motion.x, event.motion.y);
        break;
    case SDL_DROPFILE: Dropped(event.drop.file); break;
    case SDL_DROPTEXT: SDL_free(event.drop.file); break;
    default: break;
    }
    return false;
}

bool PumpOneWindowEvent(uint32_t tick) {
    if (!MainWindowExists()) return false;
    if (tick != lastPumpTick) {
        lastPumpTick = tick;
        StepPendingKeys(); // each step waits for a frame end: once a millisecond is soon enough
        SDL_PumpEvents();
        eventsWaiting = true;
    }
    if (!eventsWaiting) return false;
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) {
        eventsWaiting = false;
        return false;
    }
    if (IsKeyEvent(event) && (KeysPending() || MachineMustSeeKeys())) return false;
    SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The character a key press types follows it in the same refill of the queue: both go together.
    std::string text;
    SDL_Event next;
    if (event.type == SDL_KEYDOWN &&
        SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
        next.type == SDL_TEXTINPUT) {
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        text = next.text.text;
    }
    return HandleWindowEvent(event, text);
}

bool PostQuitEvent() {
    if (!MainWindowExists()) return false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    eventsWaiting = true;
    return true;
}
