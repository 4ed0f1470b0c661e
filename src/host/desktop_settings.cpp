#include "host/desktop_settings.h"

#include "host/file_chooser.h"
#include "host/main_window.h"
#include "host/window_events.h"
#include "machine/c64_core.h"
#include "machine/sound_output.h"
#include "sound/sid.h"
#include "video/palettes.h"
#include "video/vic.h"

#include <cstdio>

namespace {

struct TSettingsState {
    std::string Path; // empty: nothing is read or written
    TDesktopSettings Kept;
    bool WriteFailed = false; // said once; later changes are still tried
};

TSettingsState state;

void Keep(const TDesktopSettings& settings) {
    if (settings == state.Kept) return;
    state.Kept = settings;
    if (state.Path.empty()) return;
    std::string error;
    if (WriteSettingsFile(state.Path, settings, error)) {
        state.WriteFailed = false;
    } else if (!state.WriteFailed) {
        state.WriteFailed = true;
        std::fprintf(stderr, "zantrix: the settings are not kept: %s\n", error.c_str());
    }
}

} // namespace

TDesktopSettings StartSettings(TCommandLine& options, bool window) {
    state = TSettingsState{};
    state.Path = !options.SettingsFile.empty() ? options.SettingsFile : window ? DefaultSettingsPath() : "";
    TDesktopSettings settings;
    std::string message;
    ReadSettingsFile(state.Path, settings, message);
    if (!message.empty()) std::fprintf(stderr, "zantrix: %s\n", message.c_str());
    state.Kept = settings;

    // What the command line says wins, and is kept.
    if (options.Has("--scale")) settings.Scale = options.Scale;
    if (options.Has("--warp")) settings.Warp = true;
    if (options.Has("--no-sound")) settings.Sound = false;
    if (options.Has("--sid-model")) settings.SIDModel = options.SIDModel;
    if (options.Has("--cia-model")) settings.CIAModel = options.CIAModel;
    if (options.Has("--vicii-model")) settings.VICModel = options.VICModel;
    if (options.Has("--keymap")) settings.PositionalKeys = options.KeyMap == "positional";
    if (options.Has("--palette")) settings.Palette = options.Palette;
    if (options.Has("--aspect")) settings.PalAspect = options.PalAspect;
    Keep(settings);

    options.Scale = settings.Scale;
    options.Warp = settings.Warp;
    options.NoSound = !settings.Sound;
    options.SIDModel = settings.SIDModel;
    options.CIAModel = settings.CIAModel;
    options.VICModel = settings.VICModel;
    options.KeyMap = settings.PositionalKeys ? "positional" : "symbolic";
    options.Palette = settings.Palette;
    options.PalAspect = settings.PalAspect;
    return settings;
}

void ApplyMachineSettings(TC64Core& machine, const TDesktopSettings& settings) {
    machine.PortSwap = settings.JoystickPort == 2;
    machine.SetCIAModel(settings.CIAModel == 1);
    machine.SID->Model = settings.SIDModel;
    machine.VIC->Model = uint16_t(settings.VICModel);
}

void KeepSettings(const TC64Core& machine) {
    // Called every millisecond: nothing is copied while nothing changed.
    const TDesktopSettings& kept = state.Kept;
    const bool fullScreen = FullScreen(), positional = CurrentKeyboardMap() == TKeyboardMap::Positional;
    const int port = machine.PortSwap ? 2 : 1;
    const bool sound = machine.SID->SoundGeneration, warp = !machine.Sound->SpeedThrottling;
    const std::string& folder = ChooserFolder();
    if (fullScreen == kept.FullScreen && positional == kept.PositionalKeys && port == kept.JoystickPort &&
        sound == kept.Sound && warp == kept.Warp && (folder.empty() || folder == kept.LastFolder))
        return;
    TDesktopSettings now = kept;
    now.FullScreen = fullScreen;
    now.PositionalKeys = positional;
    now.JoystickPort = port;
    now.Sound = sound;
    now.Warp = warp;
    if (!folder.empty()) now.LastFolder = folder;
    Keep(now);
}

const uint8_t (*ShownPalette())[3] {
    const TPaletteColours* palette = FindPalette(state.Kept.Palette);
    return palette ? *palette : TVIC::Palette;
}

const TDesktopSettings& KeptSettings() {
    return state.Kept;
}
