#include "host/monitor_host.h"

#include <memory>

#include "cpu/cpu.h"
#include "host/line_tick.h"
#include "host/main_window.h"
#include "host/terminal_monitor.h"
#include "host/window_events.h"
#include "machine/c64_core.h"
#include "monitor/binary_server.h"
#include "monitor/monitor.h"
#include "support/host_time.h"

bool MonitorsActive = false;

namespace {
std::unique_ptr<TMonitor> Monitor;
std::unique_ptr<TBinaryServer> Server;
std::unique_ptr<TTerminalMonitor> Terminal;
uint32_t LinesSincePoll = 0;
constexpr uint32_t kPollLines = 312; // once a frame
} // namespace

bool StartBinaryMonitor(TC64Core& machine, const std::string& spec, std::string& error) {
    if (!Monitor) Monitor = std::make_unique<TMonitor>(machine);
    Server = std::make_unique<TBinaryServer>(*Monitor);
    if (!Server->Listen(spec, error)) {
        Server.reset();
        return false;
    }
    MonitorsActive = true;
    return true;
}

void StartTerminalMonitor(TC64Core& machine) {
    if (!Monitor) Monitor = std::make_unique<TMonitor>(machine);
    Terminal = std::make_unique<TTerminalMonitor>(*Monitor);
    MonitorsActive = true;
}

void DropIntoTerminalMonitor() {
    if (!C64) return;
    if (Terminal && Terminal->Open())
        Monitor->Stop(); // the terminal shows where with its next poll
    else
        StartTerminalMonitor(*C64);
    ShowTitleNow();
}

void StopMonitors() {
    MonitorsActive = false;
    Terminal.reset();
    Server.reset();
    Monitor.reset();
}

void MonitorTick() {
    TCPU& cpu = *C64->CPU;
    if (++LinesSincePoll < kPollLines && !cpu.Stopped) return;
    LinesSincePoll = 0;
    auto quit = [] { return Host.QuitFlag || (Server && Server->Protocol.QuitRequested); };
    if (Server) Server->Poll(0);
    if (Terminal) Terminal->Poll(0);
    // Stopped: the machine waits for a client or the terminal (the window stays responsive).
    while (cpu.Stopped && !quit() && (Server || (Terminal && Terminal->Open()))) {
        if (Server) Server->Poll(Terminal ? 0 : 10);
        if (Terminal) Terminal->Poll(Server ? 5 : 10);
        if (MainWindowExists() && PumpOneWindowEvent(GetCoarseTickCount())) Host.QuitFlag = 1;
    }
    if (quit()) Host.QuitFlag = 1;
}
