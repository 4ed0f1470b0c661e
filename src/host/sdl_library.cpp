// SDL2 opened on first use: the program does not link the library, so a headless run loads neither
// it nor the X11, Wayland and sound libraries it depends on. Each SDL function the host calls is
// defined here under its own name (the SDL headers check the signatures) and forwards to the
// library's, resolved when first called. Without the library, SDL_InitSubSystem fails and
// SDL_GetError says why; the other functions do nothing and return their failure value.
#include "host/sdl_library.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <string>

namespace {

struct TSdlLibrary {
    void* Handle = nullptr;
    std::string Error;

    TSdlLibrary() {
        Handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!Handle) {
            const char* why = dlerror();
            Error = std::string("the SDL2 library cannot be loaded: ") + (why ? why : "not found");
        }
    }
};

bool Opened = false;

TSdlLibrary& Library() {
    static TSdlLibrary library; // thread-safe: the audio device may be opened from another thread
    Opened = true;
    return library;
}

template <typename F>
F Resolve(const char* name) {
    TSdlLibrary& library = Library();
    return library.Handle ? reinterpret_cast<F>(dlsym(library.Handle, name)) : nullptr;
}

} // namespace

bool SdlLibraryOpened() {
    return Opened && Library().Handle != nullptr;
}

#define FORWARD(R, name, params, args, fallback)                                                             \
    extern "C" R SDLCALL name params {                                                                       \
        using F = R(SDLCALL*) params;                                                                        \
        static const F function = Resolve<F>(#name);                                                         \
        if (function) return function args;                                                                  \
        R failed = fallback;                                                                                 \
        return failed;                                                                                       \
    }
#define FORWARD_VOID(name, params, args)                                                                     \
    extern "C" void SDLCALL name params {                                                                    \
        using F = void(SDLCALL*) params;                                                                     \
        static const F function = Resolve<F>(#name);                                                         \
        if (function) function args;                                                                         \
    }

FORWARD_VOID(SDL_ClearQueuedAudio, (SDL_AudioDeviceID dev), (dev))
FORWARD_VOID(SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))
FORWARD_VOID(SDL_free, (void* mem), (mem))
FORWARD(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,
        (void* pixels, int width, int height, int depth, int pitch, Uint32 format),
        (pixels, width, height, depth, pitch, format), {})
FORWARD(SDL_Renderer*, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags),
        (window, index, flags), {})
FORWARD(SDL_Texture*, SDL_CreateTexture, (SDL_Renderer * renderer, Uint32 format, int access, int w, int h),
        (renderer, format, access, w, h), {})
FORWARD(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
        (title, x, y, w, h, flags), {})
FORWARD_VOID(SDL_Delay, (Uint32 ms), (ms))
FORWARD_VOID(SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer))
FORWARD_VOID(SDL_DestroyTexture, (SDL_Texture * texture), (texture))
FORWARD_VOID(SDL_DestroyWindow, (SDL_Window * window), (window))
FORWARD_VOID(SDL_FreeSurface, (SDL_Surface * surface), (surface))
FORWARD(int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect), -1)
FORWARD(Uint32, SDL_GetQueuedAudioSize, (SDL_AudioDeviceID dev), (dev), {})
FORWARD(int, SDL_GetRendererOutputSize, (SDL_Renderer * renderer, int* w, int* h), (renderer, w, h), -1)
FORWARD(Uint32, SDL_GetTicks, (void), (), 0)
FORWARD(int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window), -1)
FORWARD(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window), {})
FORWARD_VOID(SDL_GetWindowPosition, (SDL_Window * window, int* x, int* y), (window, x, y))
FORWARD_VOID(SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))
FORWARD(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo* info), (window, info), {})
FORWARD(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
FORWARD_VOID(SDL_JoystickClose, (SDL_Joystick * joystick), (joystick))
FORWARD(Sint16, SDL_JoystickGetAxis, (SDL_Joystick * joystick, int axis), (joystick, axis), {})
FORWARD(Uint8, SDL_JoystickGetButton, (SDL_Joystick * joystick, int button), (joystick, button), {})
FORWARD(int, SDL_JoystickNumAxes, (SDL_Joystick * joystick), (joystick), -1)
FORWARD(int, SDL_JoystickNumButtons, (SDL_Joystick * joystick), (joystick), -1)
FORWARD(SDL_Joystick*, SDL_JoystickOpen, (int device_index), (device_index), {})
FORWARD_VOID(SDL_JoystickUpdate, (void), ())
FORWARD(int, SDL_NumJoysticks, (void), (), 0)
FORWARD(SDL_AudioDeviceID, SDL_OpenAudioDevice,
        (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
         int allowed_changes),
        (device, iscapture, desired, obtained, allowed_changes), {})
FORWARD_VOID(SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))
FORWARD(int, SDL_PeepEvents,
        (SDL_Event * events, int numevents, SDL_eventaction action, Uint32 minType, Uint32 maxType),
        (events, numevents, action, minType, maxType), -1)
FORWARD_VOID(SDL_PumpEvents, (void), ())
FORWARD(int, SDL_PushEvent, (SDL_Event * event), (event), -1)
FORWARD(int, SDL_QueueAudio, (SDL_AudioDeviceID dev, const void* data, Uint32 len), (dev, data, len), -1)
FORWARD(int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer), -1)
FORWARD(int, SDL_RenderCopy,
        (SDL_Renderer * renderer, SDL_Texture* texture, const SDL_Rect* srcrect, const SDL_Rect* dstrect),
        (renderer, texture, srcrect, dstrect), -1)
FORWARD_VOID(SDL_RenderPresent, (SDL_Renderer * renderer), (renderer))
FORWARD(int, SDL_SetRenderDrawColor, (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a),
        (renderer, r, g, b, a), -1)
FORWARD(int, SDL_SetTextureScaleMode, (SDL_Texture * texture, SDL_ScaleMode scaleMode), (texture, scaleMode),
        -1)
FORWARD_VOID(SDL_SetWindowBordered, (SDL_Window * window, SDL_bool bordered), (window, bordered))
FORWARD(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags), -1)
FORWARD_VOID(SDL_SetWindowIcon, (SDL_Window * window, SDL_Surface* icon), (window, icon))
FORWARD_VOID(SDL_SetWindowMinimumSize, (SDL_Window * window, int min_w, int min_h), (window, min_w, min_h))
FORWARD_VOID(SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))
FORWARD_VOID(SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
FORWARD_VOID(SDL_SetWindowTitle, (SDL_Window * window, const char* title), (window, title))
FORWARD(int, SDL_ShowSimpleMessageBox,
        (Uint32 flags, const char* title, const char* message, SDL_Window* window),
        (flags, title, message, window), -1)
FORWARD_VOID(SDL_ShowWindow, (SDL_Window * window), (window))
FORWARD(int, SDL_UpdateTexture, (SDL_Texture * texture, const SDL_Rect* rect, const void* pixels, int pitch),
        (texture, rect, pixels, pitch), -1)
FORWARD(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), 0)

// Shutting down and the last error never load the library: a run that did not open it has nothing
// to close, and its error is the loader's.
extern "C" void SDLCALL SDL_QuitSubSystem(Uint32 flags) {
    if (!Opened) return;
    using F = void(SDLCALL*)(Uint32);
    static const F function = Resolve<F>("SDL_QuitSubSystem");
    if (function) function(flags);
}

extern "C" void SDLCALL SDL_Quit(void) {
    if (!Opened) return;
    using F = void(SDLCALL*)();
    static const F function = Resolve<F>("SDL_Quit");
    if (function) function();
}

extern "C" const char* SDLCALL SDL_GetError(void) {
    if (!Opened) return "";
    TSdlLibrary& library = Library();
    if (!library.Handle) return library.Error.c_str();
    using F = const char*(SDLCALL*)();
    static const F function = Resolve<F>("SDL_GetError");
    return function ? function() : "";
}
