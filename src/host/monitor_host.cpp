#include "host/monitor_host.h"

#include <memory>

#include "cpu/cpu.h"
#include "host/line_tick.h"
#include "host/main_window.h"
#include "host/window_events.h"
#include "machine/c64_core.h"
#include "monitor/binary_server.h"
#include "monitor/monitor.h"
#include "support/host_time.h"

bool MonitorsActive = false;

namespace {
std::unique_ptr<TMonitor> Monitor;
std::unique_ptr<TBinaryServer> Server;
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

void StopMonitors() {
    MonitorsActive = false;
    Server.reset();
    Monitor.reset();
}

void MonitorTick() {
    if (!Server) return;
    TCPU& cpu = *C64->CPU;
    if (++LinesSincePoll < kPollLines && !cpu.Stopped) return;
    LinesSincePoll = 0;
    Server->Poll(0);
    while (cpu.Stopped && !Host.QuitFlag && !Server->Protocol.QuitRequested) {
        Server->Poll(10);
        if (MainWindowExists() && PumpOneWindowEvent(GetCoarseTickCount())) Host.QuitFlag = 1;
    }
    if (Server->Protocol.QuitRequested) Host.QuitFlag = 1;
}
