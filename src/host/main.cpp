// Program entry: reads the command line, loads the ROM images and starts the machine.
//
// Start-up: the host joysticks are read, the machine is created and reset, the main window opens
// (unless headless), then the script host compiles and runs the main loop: the script file named on
// the command line, or the built-in `void main(){while(!ShouldExit())EmulateLine();}`, which runs
// until the window is closed or the requested number of frames has passed. However the run ends,
// the machine is reset and destroyed.
//
// The window starts as a user expects: in real time with sound (--warp and --no-sound start it the
// other way). Headless runs start unthrottled and silent, as automation wants them.
#include "host/assemble_command.h"
#include "host/command_line.h"
#include "host/desktop_settings.h"
#include "host/drive_mode_key.h"
#include "script/cache/pack_command.h"
#include "script/preprocessor/preprocess_command.h"
#include "support/rom_images.h"
#include "support/stop_signals.h"

#include <SDL.h>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "cpu/cpu.h"
#include "cpu/recompiler.h"
#include "host/file_chooser.h"
#include "host/host_joysticks.h"
#include "host/host_keys_help.h"
#include "host/line_tick.h"
#include "host/main_window.h"
#include "host/media_files.h"
#include "host/media_options.h"
#include "host/monitor_host.h"
#include "host/open_file_dialog.h"
#include "host/quick_snapshot.h"
#include "host/script_host.h"
#include "host/sdl_keys.h"
#include "host/test_runner.h"
#include "host/wave_device.h"
#include "host/window_events.h"
#include "machine/c64_core.h"
#include "machine/keyboard.h"
#include "machine/sound_output.h"
#include "snapshot/snapshot.h"
#include "sound/sid.h"
#include "video/png_writer.h"
#include "video/vic.h"

namespace {

// Resets and destroys the machine however the run is left; the drive lets go of its disk.
struct TMachineGuard {
    TC64Core* Machine;
    ~TMachineGuard() {
        if (!Machine) return;
        Machine->Reset();
        Machine->Drive.ResetDrive();
        DestroyMachine(Machine);
    }
};

// The audio libraries tell standard error at length that a machine has no sound card; one line does.
void OpenAudioQuietly(TSoundOutput& sound, TWaveDevice& device) {
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    bool opened = sound.OpenAudio(device);
    if (saved >= 0 && null >= 0) dup2(saved, STDERR_FILENO);
    if (null >= 0) close(null);
    if (saved >= 0) close(saved);
    if (!opened) std::fputs("zantrix: no audio device: running silent, paced by the clock\n", stderr);
}

// The host joysticks' port bytes, read once per frame.
void PollJoysticks(uint8_t ports[2]) {
    PollHostJoysticks();
    ports[0] = HostJoystickPort[0];
    ports[1] = HostJoystickPort[1];
}

void PresentToWindow(void*, const TVIC& vic) {
    PresentDrawnFrame(vic.FrameBuffer, ShownPalette());
}

// Compiles the script file (or the built-in main loop) and runs it. A script that does not compile:
// its errors on standard error, a wait for one line when a person is at the terminal, status 1.
int RunMainScript(const TCommandLine& options, const char* program) {
    TScriptHostSettings settings;
    settings.ProgramPath = program;
    settings.ScriptFile = options.ScriptFile;
    settings.ScriptArguments = options.ScriptArguments;
    settings.FrameLimit = options.Frames;
    std::string errors;
    if (!StartScriptHost(settings, errors)) {
        StopScriptHost();
        std::fprintf(stderr, "%s\n", errors.c_str());
        if (isatty(STDIN_FILENO)) {
            std::fputs("Press Enter to end.\n", stderr);
            int c;
            while ((c = std::getchar()) != EOF && c != '\n') {
            }
        }
        return 1;
    }
    int status = RunScriptHost();
    StopScriptHost();
    return status;
}

// Opcodes the recompiler leaves to the interpreter: "opcodestointerpret.txt" beside the program,
// when there is one.
void LoadInterpretList(TC64Core& machine) {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !machine.CPU->Recompiler) return;
    machine.CPU->Recompiler->LoadInterpretList((program.parent_path() / "opcodestointerpret.txt").string());
}

void StartupFailure(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kProductTitle, text, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    TCommandLine options;
    std::string error;
    if (!ParseCommandLine(argc, argv, options, error, IsMediaFile)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), UsageText().c_str());
        return 2;
    }
    if (options.Help) {
        std::fputs((UsageText() + HostKeysHelp()).c_str(), stdout);
        return 0;
    }
    if (options.ListNatives) {
        std::fputs(NativeDeclarationsText().c_str(), stdout);
        return 0;
    }
    if (options.Version) {
        std::puts("zantrix " ZANTRIX_VERSION " Build " ZANTRIX_BUILD);
        return 0;
    }

    if (!options.Assemble.empty()) return RunAssembleCommand(options.Assemble, options.Output);
    if (options.Test) {
        TTestRunSettings tests;
        if (!options.ScriptFile.empty()) tests.Paths.push_back(options.ScriptFile);
        tests.Paths.insert(tests.Paths.end(), options.ScriptArguments.begin(), options.ScriptArguments.end());
        std::error_code ec;
        tests.Program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        if (ec) tests.Program = argv[0];
        if (!options.RomsFolder.empty()) tests.ChildOptions = {"--roms", options.RomsFolder};
        tests.TimeoutSeconds = options.TestTimeout;
        tests.Jobs = options.TestJobs;
        tests.JUnitFile = options.JUnitFile;
        int status = RunTestScripts(tests, stdout);
        EndByStopSignal();
        return status;
    }
    // A misspelt script must not run as an empty one that succeeds.
    std::error_code missing;
    if (!options.ScriptFile.empty() && !std::filesystem::exists(options.ScriptFile, missing)) {
        std::fprintf(stderr, "zantrix: no such file: %s\n", options.ScriptFile.c_str());
        return 2;
    }
    // `zantrix game.prg`: a program, tune or disk image named in place of a script is autostarted.
    if (!options.ScriptFile.empty() && options.Autostart.empty() &&
        (options.MediaFile || IsMediaFile(options.ScriptFile))) {
        options.Autostart = options.ScriptFile;
        options.ScriptFile.clear();
        options.ScriptArguments.clear();
    }
    if (!options.Preprocess.empty()) return RunPreprocessCommand(options.Preprocess);
    if (!options.Pack.empty()) {
        if (options.PackFiles.size() != 2) {
            std::fprintf(stderr, "zantrix: give one --pack or --unpack\n%s", UsageText().c_str());
            return 2;
        }
        return RunPackCommand(options.Pack == "unpack", options.PackFiles[0], options.PackFiles[1]);
    }

    const TDesktopSettings settings = StartSettings(options, !options.Headless);

    auto roms = std::make_unique<TRomImages>();
    std::string report;
    bool romsLoaded = LoadRomImages(options.RomsFolder, *roms, report);
    std::fputs(report.c_str(), stderr);
    if (!romsLoaded) return 2;
    if (options.Headless && !options.Quiet)
        std::fputs(("ROM images verified:\n" + DescribeRomSources()).c_str(), stderr);

    int status = 0;
    {
        if (!options.Headless) InitHostJoysticks();
        TWaveDevice audio; // outlives the machine, which lets the queued sound play out at its end
        // SIGTERM and SIGINT end the main loop as closing the window does; installed before the
        // window, whose library then leaves them alone.
        InstallStopSignals(&Host.QuitFlag);
        TMachineGuard guard{CreateMachine(*roms)};
        if (!guard.Machine) {
            std::fprintf(stderr, "zantrix: out of low memory for the machine\n");
            return 1;
        }
        TC64Core& machine = *guard.Machine;
        LoadInterpretList(machine);
        machine.Reset();
        machine.DebugCart = options.DebugCart;
        if (options.LimitCycles > 0) machine.CycleLimit = machine.LineEnd + options.LimitCycles;
        ApplyMachineSettings(machine, settings); // the keyboard joystick starts in port 2 by default
        // The drive's ROM is looked for always, and only missed when the true drive is asked for.
        {
            std::string driveReport;
            machine.DriveRomFound = LoadDriveRomImage(options.RomsFolder, machine.DriveRom, driveReport);
            if (machine.DriveRomFound || options.DriveMode != 0) std::fputs(driveReport.c_str(), stderr);
            if (options.DriveMode != 0 && machine.DriveRomFound && !machine.SetDriveMode(options.DriveMode))
                std::fputs("zantrix: out of low memory for the true drive\n", stderr);
        }

        if (!options.Headless) {
            std::string why;
            SetPixelAspect(settings.PalAspect ? kPalPixelAspect : 1.0);
            if (!CreateMainWindow(options.Scale, why)) {
                StartupFailure("Error at creating main window");
                std::fprintf(stderr, "%s\n", why.c_str());
                return 1;
            }
            if (settings.FullScreen) ToggleFullScreen();
            SetChooserFolder(settings.LastFolder);
            machine.VIC->PresentHook = PresentToWindow;
            machine.JoystickSource = PollJoysticks;
            SetModifierSource(SdlModifiers);
            TKeyboardMap keyboardMap = TKeyboardMap::Symbolic;
            ParseKeyboardMap(options.KeyMap, keyboardMap);
            SetKeyboardMap(keyboardMap);
            machine.Commands.CloseWindow = [] { RequestQuit(); };
            machine.Commands.OpenFile = OpenFileDialog;
            machine.Commands.Monitor = DropIntoTerminalMonitor;
            machine.Commands.SaveSnapshot = SaveQuickSnapshot;
            machine.Commands.LoadSnapshot = LoadQuickSnapshot;
            machine.Commands.DriveMode = NextDriveMode;
            InstallDiskImageChooser();
            OpenAudioQuietly(*machine.Sound, audio);
            machine.SID->SoundGeneration = !options.NoSound;
            machine.Sound->SpeedThrottling = !options.Warp;
        }
        if (!ApplyMediaOptions(options, error)) {
            // The window stays open and says why; a headless run has nobody to tell but its caller.
            if (options.Headless) {
                std::fprintf(stderr, "zantrix: %s\n", error.c_str());
                status = 1;
            } else {
                ShowNotice(error);
            }
        }
        if (!options.SnapshotLoad.empty()) {
            SetQuickSnapshotFile(options.SnapshotLoad);
            std::string problem, warning;
            const bool loaded = LoadSnapshot(machine, options.SnapshotLoad, problem, warning);
            const std::string& say = loaded ? warning : problem;
            if (!say.empty() && options.Headless)
                std::fprintf(stderr, "zantrix: %s\n", say.c_str());
            else if (!say.empty())
                ShowNotice(say);
            if (!loaded && options.Headless) status = 1;
        }
        if (!options.Wav.empty() && !machine.Sound->StartWav(options.Wav)) {
            std::fprintf(stderr, "zantrix: cannot write %s\n", options.Wav.c_str());
            status = 1;
        }

        // Headless, the built-in main loop has nobody to show a jammed processor to: the run ends.
        Host.EndOnJam = options.Headless && options.ScriptFile.empty();
        if (options.BinaryMonitor && status == 0 &&
            !StartBinaryMonitor(machine, options.BinaryMonitorAddress, error)) {
            std::fprintf(stderr, "zantrix: %s\n", error.c_str());
            status = 1;
        }
        if (options.TextMonitor && status == 0) StartTerminalMonitor(machine);
        StartStatistics();
        if (status == 0) status = RunMainScript(options, argv[0]);
        StopMonitors();
        const bool jammed = status == 0 && Host.EndOnJam && machine.CPU->Halted;

        // A run the machine ended (debug cartridge, cycle limit) shows its last frame too.
        if ((status == 0 || machine.ExitRequested) && !options.Screenshot.empty() &&
            !WriteFramePNG(*machine.VIC, options.Screenshot, ShownPalette())) {
            std::fprintf(stderr, "zantrix: cannot write %s\n", options.Screenshot.c_str());
            status = 1;
        }
        if (jammed && status == 0) {
            std::fprintf(stderr, "zantrix: the processor jammed at $%04X\n",
                         unsigned(uint16_t(machine.CPU->PC - 1)));
            status = 3;
        }
        if (!options.Wav.empty()) machine.Sound->StopWav();
        machine.VIC->PresentHook = nullptr;
        machine.JoystickSource = nullptr;
        machine.Commands = {};
        SetModifierSource(nullptr);
    }
    DestroyMainWindow();
    CloseHostJoysticks();
    SDL_Quit();
    EndByStopSignal(); // after a stop signal the process ends by it, as its parent expects
    return status;
}
