#include "host/line_tick.h"

#include "cpu/cpu.h"
#include "drive/drive1541.h"
#include "host/desktop_settings.h"
#include "host/main_window.h"
#include "host/monitor_host.h"
#include "host/title_statistics.h"
#include "host/window_events.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "machine/sound_output.h"
#include "script/engine/script_entry.h"
#include "sound/sid.h"
#include "support/host_time.h"
#include "video/vic.h"

#include <cstdio>

THostState Host;

namespace {

constexpr uint32_t kNoticeMilliseconds = 10000;
// A machine that makes no raster line for this many ticks stands still: the window then waits a
// millisecond per tick instead of spinning.
constexpr int32_t kStalledTicks = 1000;

TTitleStatus CurrentStatus(const TC64Core& machine) {
    TTitleStatus status;
    status.Warp = !machine.Sound->SpeedThrottling;
    status.SoundOff = !machine.SID->SoundGeneration;
    status.FrameSkip = machine.VIC->FrameSkipRate;
    status.Paused = machine.Paused != 0;
    status.Chooser = Host.ChooserOpen;
    status.Monitor = MonitorsActive && machine.CPU->Stopped;
    if (machine.CPU->Halted) status.JamAddress = uint16_t(machine.CPU->PC - 1); // PC is past the opcode
    status.Notice = Host.Notice;
    status.DriveAuto = machine.AutoDrive;
    if (machine.Tape.Loaded()) {
        status.TapeCounter = machine.Tape.Counter(machine.Cycle());
        status.TapePlay = machine.Tape.PlayPressed();
        status.TapeMoving = machine.Tape.NextEdge != kTapeNever;
    }
    if (machine.TrueDrive) {
        status.DriveHalfTrack = machine.TrueDrive->HalfTrack();
        status.DriveLed = machine.TrueDrive->LedOn();
    }
    return status;
}

void ShowTitle(const TTitleStatus& status) {
    Host.ShownStatus = status;
    Host.StatusShown = true;
    SetMainWindowTitle((Host.TitleBase.empty() ? std::string(kProductTitle) : Host.TitleBase) +
                       StatusText(status));
}

// Once per millisecond tick: a changed setting shows at once, not with the next statistics.
void RefreshStatus(const TC64Core& machine) {
    if (!Host.Notice.empty() && int32_t(Host.CurrentTick - Host.NoticeUntil) >= 0) Host.Notice.clear();
    TTitleStatus status = CurrentStatus(machine);
    if (!Host.StatusShown || !(status == Host.ShownStatus)) ShowTitle(status);
    KeepSettings(machine);
}

void UpdateStatistics(int32_t elapsed) {
    TC64Core& machine = *C64;
    if (MainWindowExists()) {
        Host.TitleBase = StatisticsTitle(elapsed, machine.VIC->DrawnFrames, Host.SystemCycles);
        ShowTitle(CurrentStatus(machine));
    }
    machine.VIC->DrawnFrames = 0;
    machine.CPU->CycleCounter = 0;
    Host.SystemCycles = 0;
}

} // namespace

void StartStatistics() {
    Host.LastStatisticsTick = GetCoarseTickCount();
    Host.SystemCycles = 0;
}

void SetTitleBase(const std::string& base) {
    Host.TitleBase = base;
    Host.StatusShown = false; // shown again with the next tick
}

void ShowChooserPause(bool open) {
    Host.ChooserOpen = open;
    ShowTitleNow();
}

void ShowTitleNow() {
    if (C64 && MainWindowExists()) ShowTitle(CurrentStatus(*C64));
}

void ShowNotice(const std::string& text) {
    std::fprintf(stderr, "zantrix: %s\n", text.c_str());
    Host.Notice = text;
    Host.NoticeUntil = GetTickCount() + kNoticeMilliseconds;
    Host.StatusShown = false;
}

namespace {

// The machine asked for the run to end (debug cartridge, cycle limit): as Quit does.
[[gnu::noinline]] void EndRunForMachine(const TC64Core& machine) {
    Host.QuitFlag = 1;
    StopScript(machine.ExitStatus);
}

// The line tick, inlined into both entries below. Integer code only: the script's entry must not
// need vector registers saved.
inline __attribute__((always_inline, target("general-regs-only"))) void LineTick() {
    TC64Core& machine = *C64;
    // The coarse clock moves in steps of a jiffy (1-4 ms), eight lines take half a millisecond of a
    // real C64's time, and a reading costs about 4% in warp: read it every eighth line tick, and
    // on every one while the machine stands still (paused, waiting on the window).
    if (++Host.LinesSinceClock >= 8 || Host.StalledTicks != 0) {
        Host.LinesSinceClock = 0;
        Host.CurrentTick = GetCoarseTickCount(); // a precise reading per line costs ~10% in warp
    }
    int32_t elapsed = ElapsedMilliseconds(Host.CurrentTick, Host.LastStatisticsTick);
    if (elapsed >= 1000) {
        UpdateStatistics(elapsed);
        Host.LastStatisticsTick = Host.CurrentTick;
    }

    TKeyFeed& feed = machine.KeyFeed;
    if (++feed.LineCounter >= feed.Interval) {
        feed.LineCounter = 0;
        KeyFeedStep(machine);
    }

    machine.RunLine();
    if (machine.ExitRequested) [[unlikely]]
        EndRunForMachine(machine);
    uint16_t line = machine.VIC->RasterLine;
    if (line < Host.LastRasterLine) {
        ++Host.Frames;
        if (Host.EndOnJam && machine.CPU->Halted) Host.QuitFlag = 1;
    }
    if (line != Host.LastRasterLine) {
        Host.SystemCycles += uint32_t(machine.VIC->RasterLineCycles);
        Host.StalledTicks = 0;
    } else if (Host.StalledTicks < kStalledTicks) {
        ++Host.StalledTicks;
    }
    Host.LastRasterLine = line;

    if (MainWindowExists()) {
        if (Host.CurrentTick != Host.LastStatusTick) {
            Host.LastStatusTick = Host.CurrentTick;
            RefreshStatus(machine);
        }
        if (Host.StalledTicks >= kStalledTicks) SleepMs(1);
    }
    if (PumpOneWindowEvent(Host.CurrentTick)) Host.QuitFlag = 1;
    if (MonitorsActive) [[unlikely]]
        MonitorTick();
}

} // namespace

void EmulateLine() {
    LineTick();
}

DIRECT_NATIVE void EmulateLineFromScript() {
    LineTick();
}

int32_t ShouldExit() {
    return Host.QuitFlag;
}

void RequestQuit() {
    if (!PostQuitEvent()) Host.QuitFlag = 1; // no window to carry the request
}
