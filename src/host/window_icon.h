// The program's icon (data/zantrix.png, built into the program) on the main window, for the
// desktop's task bar and window switcher.
#pragma once
#include <SDL.h>

// Decodes the built-in image and gives it to the window; nothing happens when that fails.
void ShowWindowIcon(SDL_Window* window);
