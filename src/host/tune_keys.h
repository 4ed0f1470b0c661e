// While a tune with several songs plays, + and - (on the main keys or the keypad) choose the next or
// the previous song: the machine starts afresh with it, as when the tune was opened.
#pragma once
#include <SDL.h>

class TC64Core;

// Starts the next or previous song when the key is + or - and a tune of several songs plays; true
// when it did (the key is then not the machine's).
bool ChooseTuneSongByKey(TC64Core& machine, const SDL_KeyboardEvent& key);
