// SDL2 is opened when the host first calls into it (a window, the audio device, joysticks), never
// by a headless run; see sdl_library.cpp.
#pragma once

// True once an SDL function has been called and the library was found.
bool SdlLibraryOpened();
