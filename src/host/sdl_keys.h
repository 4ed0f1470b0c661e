// SDL key events as Windows key messages: the virtual-key code and the lParam bits the key map reads
// (repeat count 1, scan code in bits 16-23, extended key in bit 24, bits 30-31 for releases).
#pragma once
#include <SDL.h>
#include <cstdint>
#include <string>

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

// The window's two keyboard maps. Symbolic: the character printed on the PC key is what the C64 gets,
// with the C64's SHIFT pressed or released as that character needs. Positional: each PC key stands for
// the C64 key in its place, the C64's SHIFT following the PC's.
enum class TKeyboardMap { Symbolic, Positional };

// "symbolic" or "positional"; false for any other name.
bool ParseKeyboardMap(const std::string& name, TKeyboardMap& map);
const char* KeyboardMapName(TKeyboardMap map);

// The input code a key press gives in the window. `text` is the character the press typed (UTF-8, as
// SDL's text input reports it; empty when none): in the symbolic map it decides where it names a C64
// key and the key itself types (not the keypad, not a host command). Everything else goes by the key map
// with the modifiers of the press.
int32_t KeyPressCode(const SDL_Keysym& key, const std::string& text, TKeyboardMap map);

// The first character of a UTF-8 text (0 for none or a broken sequence).
uint32_t FirstCharacter(const std::string& utf8);
