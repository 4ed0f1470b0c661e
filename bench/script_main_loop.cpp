// The cost of the script main loop: the whole machine (real ROMs, headless, warp, sound on, every
// frame drawn) driven by the built-in start-up script `while(!ShouldExit())EmulateLine();` (two
// calls per raster line: ShouldExit is a few instructions of script-convention code, EmulateLine a
// direct native) against the same loop in C++,
// idle at READY. and under the BASIC loop 10 A=A+1:GOTO 10, measured in the same run. Prints speed
// as a multiple of a real PAL C64 (thread time, best of several runs) and the script loop's cost.
//
//   bench_script_main_loop [frames] [--runs N] [--roms DIR] [--processes N]
//
// Default 200 frames, 21 runs, one process. A process's address layout alone can move its cost by a
// percent or more (stacks and code land differently against the caches), so --processes N runs the
// measurement in N fresh processes of this program and prints the median of their medians.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/line_tick.h"
#include "host/script_host.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "machine/sound_output.h"
#include "sound/sid.h"
#include "support/rom_images.h"
#include "video/vic.h"

namespace {

constexpr double kCyclesPerFrame = 312.0 * 63.0;
constexpr double kRealC64Hz = 985248.0; // a PAL C64: 312 lines of 63 cycles, 50.125 frames a second

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void CppLoop(uint64_t frames) {
    uint64_t end = Host.Frames + frames;
    while (!ShouldExit() && Host.Frames < end)
        EmulateLine();
}

// The built-in start-up script, told to stop after `frames` more frames; the thread time of its run
// (the compile before it is not counted), or a negative value when it does not compile.
double ScriptLoop(uint64_t frames) {
    TScriptHostSettings settings;
    settings.ProgramPath = "bench";
    // Frames run by C++ after the compile, which evicts the machine's code and data: with 3 frames a
    // C++ loop timed here still ran 0.4% slower than without the compile before it, with 20 not.
    const uint64_t warmUp = 20;
    settings.FrameLimit = int64_t(Host.Frames + warmUp + frames);
    std::string errors;
    if (!StartScriptHost(settings, errors)) {
        std::fprintf(stderr, "the start-up script does not compile: %s\n", errors.c_str());
        return -1;
    }
    CppLoop(warmUp);
    double t = ThreadSeconds();
    RunScriptHost();
    return ThreadSeconds() - t;
}

// Runs this program with `arguments` and returns what it printed.
std::string RunChild(std::vector<std::string> arguments) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return out;
}

// The paired median cost a process printed for a load, from its line "<load> ... (best runs), <cost>%".
bool ParseCost(const std::string& out, const char* load, double& cost) {
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        const size_t best = line.find("(best runs),");
        if (line.rfind(load, 0) == 0 && best != std::string::npos)
            return std::sscanf(line.c_str() + best + 12, "%lf", &cost) == 1;
        at = end + 1;
    }
    return false;
}

// The median costs of `processes` fresh processes, one line per load.
int RunProcesses(int processes, const std::vector<std::string>& arguments) {
    const char* loads[] = {"idle", "basic loop"};
    std::vector<double> costs[2];
    for (int p = 0; p < processes; ++p) {
        const std::string out = RunChild(arguments);
        for (int k = 0; k < 2; ++k) {
            double cost = 0;
            if (!ParseCost(out, loads[k], cost)) {
                std::fprintf(stderr, "process %d gave no figures:\n%s", p + 1, out.c_str());
                return 1;
            }
            costs[k].push_back(cost);
        }
    }
    for (int k = 0; k < 2; ++k) {
        std::sort(costs[k].begin(), costs[k].end());
        std::printf("%-11s script cost %+5.1f%% (median of %d processes; lowest %+.1f%%, highest %+.1f%%)\n",
                    loads[k], costs[k][costs[k].size() / 2], processes, costs[k].front(), costs[k].back());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string romsFolder;
    uint64_t frames = 200;
    int runs = 21;
    int processes = 0;
    std::vector<std::string> childArguments = {argv[0]}; // the same, less --processes
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--processes") == 0 && i + 1 < argc) {
            processes = std::atoi(argv[++i]);
            continue;
        }
        childArguments.push_back(argv[i]);
        if (std::strcmp(argv[i], "--roms") == 0 && i + 1 < argc) {
            romsFolder = argv[++i];
            childArguments.push_back(argv[i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            childArguments.push_back(argv[i]);
        } else {
            frames = std::strtoull(argv[i], nullptr, 10);
        }
    }
    if (processes > 0) return RunProcesses(processes, childArguments);
    TRomImages roms;
    std::string report;
    if (!LoadRomImages(romsFolder, roms, report)) {
        std::fputs(report.c_str(), stderr);
        return 1;
    }
    TC64Core* machine = CreateMachine(roms);
    if (!machine) return 1;
    machine->Reset();
    machine->Sound->SpeedThrottling = false;
    machine->SID->SoundGeneration = true;
    machine->VIC->SetFrameSkip(1);
    StartStatistics();
    CppLoop(150); // the KERNAL's start-up

    for (const char* load : {"idle", "basic loop"}) {
        if (std::strcmp(load, "basic loop") == 0) {
            machine->KeyFeed.KernalKeys = "10 A=A+1:GOTO 10\rRUN\r";
            CppLoop(100);
        }
        // Runs alternate which loop goes first; the cost is the median of the runs' paired ratios,
        // which holds up when the host's speed drifts between runs.
        double best[2] = {1e30, 1e30};
        std::vector<double> ratios;
        for (int run = 0; run < runs; ++run) {
            double t[2] = {0, 0};
            for (int turn = 0; turn < 2; ++turn) {
                const int script = turn ^ (run & 1);
                if (script) {
                    if ((t[1] = ScriptLoop(frames)) < 0) return 1;
                } else {
                    t[0] = ThreadSeconds();
                    CppLoop(frames);
                    t[0] = ThreadSeconds() - t[0];
                }
            }
            for (int k = 0; k < 2; ++k)
                best[k] = std::min(best[k], t[k]);
            ratios.push_back(t[1] / t[0]);
        }
        std::sort(ratios.begin(), ratios.end());
        const double median = ratios[ratios.size() / 2];
        double cpp = double(frames) * kCyclesPerFrame / kRealC64Hz / best[0];
        double script = double(frames) * kCyclesPerFrame / kRealC64Hz / best[1];
        std::printf("%-11s C++ loop %7.1fx   script loop %7.1fx   script cost %+5.1f%% (best runs), %+5.1f%% "
                    "(median of %d pairs)\n",
                    load, cpp, script, (cpp / script - 1.0) * 100.0, (median - 1.0) * 100.0, runs);
    }
    StopScriptHost();
    DestroyMachine(machine);
    return 0;
}
