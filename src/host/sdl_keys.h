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

// The host modifier state from SDL, for the key map.
THostModifiers SdlModifiers();
