#include "host/terminal_monitor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <editline/readline.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "monitor/monitor.h"
#include "monitor/text_monitor.h"

namespace {
TTerminalMonitor* Active = nullptr; // the readline callback's receiver
std::string CallbackLine;
bool CallbackEnded = false;
bool CallbackGot = false;

void OnLine(char* line) {
    if (!line) {
        CallbackEnded = true;
        return;
    }
    CallbackLine = line;
    CallbackGot = true;
    if (*line) add_history(line);
    free(line);
}
} // namespace

TTerminalMonitor::TTerminalMonitor(TMonitor& monitor)
    : Monitor(monitor), Text(std::make_unique<TTextMonitor>(monitor)), Terminal(isatty(STDIN_FILENO) != 0) {
    Active = this;
    Monitor.Stop();
    KnownStopped = true;
    std::fputs(Text->StopText().c_str(), stdout);
    ShowPrompt();
}

TTerminalMonitor::~TTerminalMonitor() {
    if (Terminal && !InputEnded) rl_callback_handler_remove();
    Active = nullptr;
}

void TTerminalMonitor::ShowPrompt() {
    if (Terminal) {
        rl_callback_handler_remove();
        rl_callback_handler_install(Text->Prompt().c_str(), OnLine);
    }
    std::fflush(stdout);
}

void TTerminalMonitor::Line(const std::string& line) {
    if (!Monitor.Stopped()) { // typed while the machine runs: it stops first
        Monitor.Stop();
        std::fputs(Text->StopText().c_str(), stdout);
    }
    std::fputs(Text->Execute(line).c_str(), stdout);
    KnownStopped = !Text->Running;
    if (KnownStopped) ShowPrompt();
    std::fflush(stdout);
}

void TTerminalMonitor::Poll(int timeoutMs) {
    if (InputEnded && Pending.empty()) return;
    if (!KnownStopped && Monitor.Stopped()) { // a checkpoint or a step ended the run
        KnownStopped = true;
        std::fputs(Text->StopText().c_str(), stdout);
        ShowPrompt();
    }
    // Lines of a pipe wait while a command runs the machine; they go on once it stopped.
    const bool lineWaits = Pending.find('\n') != std::string::npos;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const bool readable = !InputEnded && !lineWaits && poll(&p, 1, timeoutMs) > 0;
    if (Terminal) {
        if (!readable) return;
        rl_callback_read_char();
        if (CallbackGot) {
            CallbackGot = false;
            Line(CallbackLine);
        }
        if (CallbackEnded) {
            InputEnded = true;
            rl_callback_handler_remove();
        }
    } else {
        if (readable) {
            char buffer[4096];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                InputEnded = true;
            else
                Pending.append(buffer, size_t(n));
        }
        while (KnownStopped && !Pending.empty()) {
            size_t end = Pending.find('\n');
            if (end == std::string::npos && !InputEnded) break;
            if (end == std::string::npos) end = Pending.size();
            std::string line = Pending.substr(0, end);
            Pending.erase(0, std::min(end + 1, Pending.size()));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Line(line);
        }
    }
    if (InputEnded && Pending.empty()) {
        std::fflush(stdout);
        if (Monitor.Stopped()) Monitor.Resume();
    }
}
