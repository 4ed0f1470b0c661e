// SDL key events as Windows key messages: the virtual-key code and the lParam bits the key map reads
// (repeat count 1, scan code in bits 16-23, extended key in bit 24, bits 30-31 for releases).
#pragma once
#include <SDL.h>
#include <cstdint>

#include "machine/key_map.h"

struct THostKey {
    uint32_t VirtualKey = 0; // 0: a key the map does not know
    uint32_t LParam = 0;
};

THostKey TranslateKey(const SDL_Keysym& key, bool released);

// The modifier state that goes with the key event being handled: SDL's state is that of the last pump,
// which may already include later events, so the window records each key event's own modifiers here.
void SetEventModifiers(uint16_t mod);
// The modifier source for the key map: the recorded modifiers of the current key event.
THostModifiers SdlModifiers();
