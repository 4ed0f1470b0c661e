#include "host/main_window.h"

#include <SDL_syswm.h>

#include "host/presentation_throttle.h"
#include "host/window_icon.h"
#include "support/host_time.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>

namespace {

struct TWindowState {
    SDL_Window* Window = nullptr;
    SDL_Renderer* Renderer = nullptr;
    SDL_Texture* Texture = nullptr;
    int ClientWidth = kFrameWidth;
    int ClientHeight = kFrameHeight;
    // The last frame shown, kept for exposes and as the modal's backdrop.
    std::vector<uint8_t> LastFrame = std::vector<uint8_t>(kFrameWidth * kFrameHeight);
    uint8_t Palette[16][3] = {};
    std::vector<uint32_t> Pixels = std::vector<uint32_t>(kFrameWidth * kFrameHeight);
    TPresentationThrottle Throttle; // which drawn frames are shown
    // Full screen drawn by the window itself (no window manager): the window's place before it.
    bool OwnFullScreen = false;
    SDL_Rect Before = {};
};

TWindowState window;
double pixelAspect = 1.0;

// The picture's width in units of its pixels' height.
int64_t PictureWidth(int64_t height) {
    return std::llround(double(height) * kFrameWidth * pixelAspect / kFrameHeight);
}

// The largest rectangle of the frame's proportions that fits the output, centred. Whole multiples
// show sharp pixels; between them the picture is filtered, so rows and columns do not differ in width.
SDL_Rect PicturePlace() {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(window.Renderer, &width, &height) != 0 || width <= 0 || height <= 0)
        return {0, 0, kFrameWidth, kFrameHeight};
    SDL_Rect place;
    // The picture's width at the output's height, in pixels of the output (not rounded).
    const double fullWidth = double(height) * kFrameWidth * pixelAspect / kFrameHeight;
    if (width <= fullWidth) {
        place.w = width;
        place.h = std::min(height, std::max(1, int(double(width) * height / fullWidth + 1e-9)));
    } else {
        place.h = height;
        place.w = std::max(1, int(fullWidth + 1e-9));
    }
    place.x = (width - place.w) / 2;
    place.y = (height - place.h) / 2;
    bool whole = place.w % kFrameWidth == 0 && place.h % kFrameHeight == 0;
    SDL_SetTextureScaleMode(window.Texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    return place;
}

void Show(const uint8_t* frame) {
    if (!window.Texture) return;
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = 0xFF000000u | uint32_t(window.Palette[i][0]) << 16 |
                     uint32_t(window.Palette[i][1]) << 8 | window.Palette[i][2];
    uint32_t* out = window.Pixels.data();
    for (int i = 0; i < kFrameWidth * kFrameHeight; ++i)
        out[i] = colours[frame[i] & 15];
    SDL_UpdateTexture(window.Texture, nullptr, out, kFrameWidth * 4);
    SDL_RenderClear(window.Renderer);
    SDL_Rect place = PicturePlace();
    SDL_RenderCopy(window.Renderer, window.Texture, nullptr, &place);
    SDL_RenderPresent(window.Renderer);
}

// The renderer loads the desktop's GL driver (Mesa's *_dri.so), and closing the display at shutdown
// unloads it again together with the only references to a few blocks it never frees; a leak check at
// exit then finds them and cannot even name their library. Kept loaded to the end, they stay reachable.
void KeepGraphicsDriversLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* list) {
            std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.size() > 7 && name.compare(name.size() - 7, 7, "_dri.so") == 0)
                static_cast<std::vector<std::string>*>(list)->push_back(name);
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Whether a window manager runs on the window's X display: one selects SubstructureRedirect on the root
// window, which is how it takes over placing and sizing windows. Without one a full-screen request goes
// unanswered: the window keeps its size while SDL draws for the whole screen, a blown-up corner. Xlib is
// the one SDL has loaded; other video drivers leave full screen to SDL.
bool WindowManagerRuns() {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window.Window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return true;
    using TGetAttributes = int (*)(Display*, Window, XWindowAttributes*);
    auto getAttributes = reinterpret_cast<TGetAttributes>(dlsym(xlib, "XGetWindowAttributes"));
    XWindowAttributes own{}, root{};
    bool runs = !getAttributes || !getAttributes(info.info.x11.display, info.info.x11.window, &own) ||
                !getAttributes(info.info.x11.display, own.root, &root) ||
                (root.all_event_masks & SubstructureRedirectMask) != 0;
    dlclose(xlib);
    return runs;
#else
    return true;
#endif
}

// Without a window manager the window fills the screen itself: no border, the display's place and size.
void EnterOwnFullScreen() {
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window.Window)), &screen) != 0) return;
    SDL_GetWindowPosition(window.Window, &window.Before.x, &window.Before.y);
    SDL_GetWindowSize(window.Window, &window.Before.w, &window.Before.h);
    SDL_SetWindowBordered(window.Window, SDL_FALSE);
    SDL_SetWindowPosition(window.Window, screen.x, screen.y);
    SDL_SetWindowSize(window.Window, screen.w, screen.h);
    window.OwnFullScreen = true;
}

void LeaveOwnFullScreen() {
    SDL_SetWindowBordered(window.Window, SDL_TRUE);
    SDL_SetWindowSize(window.Window, window.Before.w, window.Before.h);
    SDL_SetWindowPosition(window.Window, window.Before.x, window.Before.y);
    window.OwnFullScreen = false;
}

} // namespace

void SetPixelAspect(double aspect) {
    pixelAspect = aspect > 0 ? aspect : 1.0;
}

bool CreateMainWindow(int scale, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    scale = std::clamp(scale, 1, 8);
    // Hidden until the renderer exists: a renderer that needs other window flags makes SDL replace
    // the window, which would otherwise flash on the screen (and its first id would go stale).
    window.Window = SDL_CreateWindow(kProductTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     int(PictureWidth(scale * kFrameHeight)), scale * kFrameHeight,
                                     SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window.Window) window.Renderer = SDL_CreateRenderer(window.Window, -1, 0);
    if (window.Renderer)
        window.Texture = SDL_CreateTexture(window.Renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, kFrameWidth, kFrameHeight);
    if (!window.Texture) {
        error = SDL_GetError();
        DestroyMainWindow();
        return false;
    }
    KeepGraphicsDriversLoaded();
    ShowWindowIcon(window.Window);
    SDL_SetWindowMinimumSize(window.Window, kFrameWidth / 2, kFrameHeight / 2);
    SDL_SetRenderDrawColor(window.Renderer, 0, 0, 0, 255);
    SDL_ShowWindow(window.Window);
    SDL_GetWindowSize(window.Window, &window.ClientWidth, &window.ClientHeight);
    return true;
}

void DestroyMainWindow() {
    if (window.Texture) SDL_DestroyTexture(window.Texture);
    if (window.Renderer) SDL_DestroyRenderer(window.Renderer);
    if (window.Window) {
        SDL_DestroyWindow(window.Window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    window.Texture = nullptr;
    window.Renderer = nullptr;
    window.Window = nullptr;
    window.OwnFullScreen = false;
}

bool MainWindowExists() {
    return window.Window != nullptr;
}

void SetMainWindowTitle(const std::string& title) {
    if (window.Window) SDL_SetWindowTitle(window.Window, title.c_str());
}

int ClientWidth() {
    return window.ClientWidth;
}
int ClientHeight() {
    return window.ClientHeight;
}

void SetClientSize(int width, int height) {
    window.ClientWidth = width;
    window.ClientHeight = height;
}

void ToggleFullScreen() {
    if (!window.Window) return;
    if (window.OwnFullScreen)
        LeaveOwnFullScreen();
    else if (!FullScreen() && !WindowManagerRuns())
        EnterOwnFullScreen();
    else
        SDL_SetWindowFullscreen(window.Window, FullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    PresentAgain();
}

bool FullScreen() {
    return window.Window &&
           (window.OwnFullScreen || (SDL_GetWindowFlags(window.Window) & SDL_WINDOW_FULLSCREEN) != 0);
}

void PresentFrame(const uint8_t* frame, const uint8_t (*palette)[3]) {
    if (!window.Window) return;
    std::memcpy(window.Palette, palette, sizeof window.Palette);
    std::memcpy(window.LastFrame.data(), frame, window.LastFrame.size());
    Show(frame);
}

void PresentDrawnFrame(const uint8_t* frame, const uint8_t (*palette)[3]) {
    if (window.Window && window.Throttle.Due(GetTickCount())) PresentFrame(frame, palette);
}

void PresentAgain() {
    Show(window.LastFrame.data());
}

bool RunWindowModal(TWindowModal& modal) {
    if (!window.Window) return false;
    std::vector<uint8_t> frame = window.LastFrame;
    bool redraw = true;
    while (!modal.Done()) {
        if (redraw) {
            std::memcpy(frame.data(), window.LastFrame.data(), frame.size());
            modal.Draw(frame.data());
            Show(frame.data());
            redraw = false;
        }
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, 100)) continue;
        switch (event.type) {
        case SDL_QUIT:
            SDL_PushEvent(&event); // the main loop ends the program
            Show(window.LastFrame.data());
            return false;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_F4 && (event.key.keysym.mod & KMOD_ALT)) {
                // Alt+F4 closes the window behind the modal too: the quit request reaches the main loop.
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
                break;
            }
            [[fallthrough]];
        case SDL_KEYUP:
            modal.OnKey(event.key);
            redraw = true;
            break;
        case SDL_TEXTINPUT:
            modal.OnText(event.text.text);
            redraw = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                SetClientSize(event.window.data1, event.window.data2);
            redraw = true;
            break;
        case SDL_DROPFILE: // nothing opens behind the modal
        case SDL_DROPTEXT: SDL_free(event.drop.file); break;
        default: break;
        }
    }
    Show(window.LastFrame.data());
    return true;
}
