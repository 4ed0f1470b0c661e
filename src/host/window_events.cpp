#include "host/window_events.h"

#include "host/line_tick.h"
#include "host/main_window.h"
#include "host/open_file_dialog.h"
#include "host/sdl_keys.h"
#include "machine/c64_core.h"
#include "video/vic.h"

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

bool KeyMustWait(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return false;
    if (C64 && C64->KeyChangeUnseen && !C64->Paused && keyHeldTicks < kMaxKeyHeldTicks) {
        ++keyHeldTicks;
        return true;
    }
    keyHeldTicks = 0;
    return false;
}

void Resized(int width, int height) {
    SetClientSize(width, height);
    SetTitleBase(kProductTitle);
    if (C64) C64->ReleaseAllKeys();
}

bool IsAltEnter(const SDL_Event& event) {
    const SDL_Keysym& key = event.key.keysym;
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
}

// A file dropped onto the window opens as one chosen with F9 does.
void Dropped(char* file) {
    if (!file) return;
    std::string path = file;
    SDL_free(file);
    OpenChosenFile(path);
}

} // namespace

bool HandleWindowEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: return true;
    case SDL_KEYDOWN:
        if (IsAltEnter(event)) {
            if (!event.key.repeat) ToggleFullScreen();
            break;
        }
        [[fallthrough]];
    case SDL_KEYUP: {
        THostKey key = TranslateKey(event.key.keysym, event.type == SDL_KEYUP);
        if (key.VirtualKey == 0 || !C64) break;
        SetEventModifiers(event.key.keysym.mod);
        if (event.type == SDL_KEYDOWN)
            C64->KeyDown(key.LParam, key.VirtualKey);
        else
            C64->KeyUp(key.LParam, key.VirtualKey);
        break;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: Resized(event.window.data1, event.window.data2); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (C64) C64->ReleaseAllKeys();
            break;
        case SDL_WINDOWEVENT_EXPOSED: PresentAgain(); break;
        case SDL_WINDOWEVENT_CLOSE: PostQuitEvent(); break;
        default: break;
        }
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
        SDL_PumpEvents();
        eventsWaiting = true;
    }
    if (!eventsWaiting) return false;
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) {
        eventsWaiting = false;
        return false;
    }
    if (KeyMustWait(event)) return false;
    SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    return HandleWindowEvent(event);
}

bool PostQuitEvent() {
    if (!MainWindowExists()) return false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    eventsWaiting = true;
    return true;
}
