#include "host/line_tick.h"

#include "cpu/cpu.h"
#include "host/main_window.h"
#include "host/title_statistics.h"
#include "host/window_events.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "support/host_time.h"
#include "video/vic.h"

THostState Host;

namespace {

void UpdateStatistics(int32_t elapsed) {
    TC64Core& machine = *C64;
    if (MainWindowExists())
        SetMainWindowTitle(
            StatisticsTitle(elapsed, machine.VIC->DrawnFrames, uint64_t(machine.CPU->CycleCounter)));
    machine.VIC->DrawnFrames = 0;
    machine.CPU->CycleCounter = 0;
}

} // namespace

void StartStatistics() {
    Host.LastStatisticsTick = GetCoarseTickCount();
}

void EmulateLine() {
    TC64Core& machine = *C64;
    Host.CurrentTick = GetCoarseTickCount(); // a precise reading per line costs ~10% in warp
    int32_t elapsed = ElapsedMilliseconds(Host.CurrentTick, Host.LastStatisticsTick);
    if (elapsed >= 1000) {
        UpdateStatistics(elapsed);
        Host.LastStatisticsTick = Host.CurrentTick;
    }

    if (++Host.KeyFeedLineCounter >= Host.KeyFeedInterval) {
        Host.KeyFeedLineCounter = 0;
        KeyFeedStep(machine);
    }

    machine.RunLine();
    uint16_t line = machine.VIC->RasterLine;
    if (line < Host.LastRasterLine) ++Host.Frames;
    Host.LastRasterLine = line;

    if (PumpOneWindowEvent(Host.CurrentTick)) Host.QuitFlag = 1;
}

int32_t ShouldExit() {
    return Host.QuitFlag;
}

void RequestQuit() {
    if (!PostQuitEvent()) Host.QuitFlag = 1; // no window to carry the request
}
