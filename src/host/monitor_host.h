// The monitors of a run: the binary monitor's server (--binarymonitor) and the text monitor on the
// terminal (--monitor), over one monitor core. The line tick calls
// MonitorTick while one is active: the server is polled once a frame while the machine runs, and
// while the monitor holds the processor stopped the tick waits on the client (the window stays
// responsive) instead of running lines.
#pragma once
#include <string>

class TC64Core;

extern bool MonitorsActive;

// Starts the binary monitor on spec ("ADDR:PORT", loopback only; empty: 127.0.0.1:6502); false
// with the reason.
bool StartBinaryMonitor(TC64Core& machine, const std::string& spec, std::string& error);
// Starts the text monitor on standard input and output; the machine stops at once.
void StartTerminalMonitor(TC64Core& machine);
// Shift+F9 in the window: the machine stops in the text monitor on the terminal, which starts if
// it is not open.
void DropIntoTerminalMonitor();
void StopMonitors();
void MonitorTick();
