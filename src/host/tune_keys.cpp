#include "host/tune_keys.h"

#include "loaders/program_loader.h"
#include "loaders/sid_tune.h"
#include "machine/c64_core.h"

bool ChooseTuneSongByKey(TC64Core& m, const SDL_KeyboardEvent& key) {
    int step = 0;
    switch (key.keysym.sym) {
    case SDLK_PLUS:
    case SDLK_EQUALS: // the + key of a US keyboard
    case SDLK_KP_PLUS: step = 1; break;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: step = -1; break;
    default: return false;
    }
    const TTune& tune = m.Tune;
    if (key.type != SDL_KEYDOWN || (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) || !tune.Playing ||
        tune.Songs < 2 || m.Paused)
        return false;
    if (key.repeat) return true; // one song per press
    const uint32_t songs = tune.Songs;
    const uint32_t song = (tune.CurrentSong - 1 + songs + uint32_t(step)) % songs + 1;
    ResetToPrompt(m);
    StartTune(m, song);
    return true;
}
