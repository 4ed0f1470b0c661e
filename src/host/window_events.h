// The window's event handling: what the window procedure of a desktop program does, for SDL events.
// Key events reach the machine's keyboard, size and focus changes release every held key, exposes show
// the frame again, a close request becomes the quit request that ends the main loop, Alt+Enter switches
// to the full screen and back, and a file dropped onto the window is opened as one chosen with F9.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <string>

#include "host/sdl_keys.h"

// Takes at most one event from the window's queue and handles it. The queue is refilled from the
// display at most once per millisecond tick. Returns true when the event taken was the quit request.
bool PumpOneWindowEvent(uint32_t tick);

// Handles one event; true for the quit request. `text` is the character a key press typed.
bool HandleWindowEvent(const SDL_Event& event, const std::string& text = {});

// The keyboard map of the window's keys (symbolic at start); Ctrl+F9 switches it and says so in the title.
void SetKeyboardMap(TKeyboardMap map);
TKeyboardMap CurrentKeyboardMap();
constexpr int32_t kCmdSwitchKeyboardMap = 257; // Ctrl+F9 in the key map

// Queues the quit request (a window close); false without a window.
bool PostQuitEvent();
