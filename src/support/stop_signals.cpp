#include "support/stop_signals.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace {

// Seconds the script has to end its loop after the first signal.
constexpr unsigned kGraceSeconds = 3;

volatile sig_atomic_t StopSignal = 0;  // the first stop signal
volatile sig_atomic_t Deferrals = 0;   // TStopDeferral objects alive
volatile sig_atomic_t PendingExit = 0; // the immediate end, waiting for the deferrals
uint8_t* volatile QuitFlag = nullptr;

void EndNow(int signal) {
    if (Deferrals > 0) {
        PendingExit = signal;
        return;
    }
    _exit(128 + signal);
}

void OnStopSignal(int signal) {
    if (signal == SIGALRM) {
        EndNow(StopSignal ? int(StopSignal) : signal);
        return;
    }
    if (StopSignal != 0) {
        EndNow(signal);
        return;
    }
    StopSignal = signal;
    if (QuitFlag) *QuitFlag = 1;
    alarm(kGraceSeconds);
}

} // namespace

void InstallStopSignals(uint8_t* quitFlag) {
    QuitFlag = quitFlag;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGALRM})
        sigaction(signal, &action, nullptr);
}

int StopSignalReceived() {
    return StopSignal;
}

void EndByStopSignal() {
    const int signal = StopSignal;
    if (signal == 0) return;
    alarm(0);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal); // the default action of SIGINT and SIGTERM ends the process: not reached
}

TStopDeferral::TStopDeferral() {
    Deferrals = Deferrals + 1;
}

TStopDeferral::~TStopDeferral() {
    Deferrals = Deferrals - 1;
    if (Deferrals == 0 && PendingExit != 0) _exit(128 + int(PendingExit));
}
