// The text monitor on the terminal (--monitor): commands read from standard input, with line
// editing and history (libedit) when it is a terminal, plain lines from a pipe. The monitor starts
// with the machine stopped; a line typed while the machine runs stops it first. The end of the
// input runs the machine on and leaves the monitor.
#pragma once
#include <memory>

class TMonitor;
class TTextMonitor;

class TTerminalMonitor {
  public:
    explicit TTerminalMonitor(TMonitor& monitor);
    ~TTerminalMonitor();
    TTerminalMonitor(const TTerminalMonitor&) = delete;
    TTerminalMonitor& operator=(const TTerminalMonitor&) = delete;

    // Reads what standard input has (waiting up to timeoutMs) and runs the complete lines; tells
    // of a stop that happened since the last call.
    void Poll(int timeoutMs);
    bool Open() const { return !InputEnded; }

  private:
    void Line(const std::string& line);
    void ShowPrompt();

    TMonitor& Monitor;
    std::unique_ptr<TTextMonitor> Text;
    bool Terminal = false;
    bool InputEnded = false;
    bool KnownStopped = false;
    std::string Pending; // a pipe's bytes of an incomplete line
};
