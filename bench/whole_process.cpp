// The whole program's speed as a user meets it: `zantrix --headless` processes started for each
// load, timed by the processor time the child used (user + system, from wait4), start-up included.
// Loads: idle at READY., the BASIC loop 10 A=A+1:GOTO 10, and the busy machine-code program of
// bench_machine (raster IRQ, eight multicolour sprites, scrolling, three voices through the filter),
// each for 50 and 500 emulated seconds, with sound synthesis on (a WAV written to /dev/null) and off.
// The steady state is the difference of the two lengths; start-up is `--frames 0`.
//
//   bench_whole_process [--runs N] [--zantrix PATH] [--roms DIR] [--short SECONDS] [--long SECONDS]
//   (default 3 runs, best taken; zantrix beside this program; ROMs from ZANTRIX_ROMS)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "busy_program.h"

extern char** environ;

namespace {

constexpr double kCyclesPerFrame = 312.0 * 63.0;
constexpr double kPalClockHz = 985248.0;

// 10 A=A+1:GOTO 10 as BASIC stores it at $0801.
const unsigned char kBasicLoop[] = {0x01, 0x08, 0x0F, 0x08, 0x0A, 0x00, 'A',  0xB2, 'A',
                                    0xAA, '1',  ':',  0x89, '1',  '0',  0x00, 0x00, 0x00};

// Processor seconds (user + system) the child used; negative if it could not run or failed.
double RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Best(const std::vector<std::string>& args, int runs) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double t = RunChild(args);
        if (t < 0) return -1;
        if (t < best) best = t;
    }
    return best;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    double shortSeconds = 50, longSeconds = 500;
    std::string zantrix = (std::filesystem::path(argv[0]).parent_path() / "zantrix").string();
    std::string roms = std::getenv("ZANTRIX_ROMS") ? std::getenv("ZANTRIX_ROMS") : "";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--runs")
            runs = std::max(1, std::atoi(value.c_str()));
        else if (option == "--zantrix")
            zantrix = value;
        else if (option == "--roms")
            roms = value;
        else if (option == "--short")
            shortSeconds = std::atof(value.c_str());
        else if (option == "--long")
            longSeconds = std::atof(value.c_str());
        else {
            std::fprintf(stderr, "bench_whole_process: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    char folderTemplate[] = "/tmp/zantrix-bench-XXXXXX";
    if (!mkdtemp(folderTemplate)) return 2;
    const std::string folder = folderTemplate;
    const std::string busy = AssembleProgram(kBusyCode);
    if (busy.empty() || !WriteFile(folder + "/busy.prg", busy) ||
        !WriteFile(folder + "/basic.prg",
                   std::string(reinterpret_cast<const char*>(kBasicLoop), sizeof kBasicLoop))) {
        std::fprintf(stderr, "bench_whole_process: cannot write the programs to %s\n", folder.c_str());
        return 2;
    }
    std::vector<std::string> base = {zantrix, "--headless", "--quiet"};
    if (!roms.empty()) base.insert(base.end(), {"--roms", roms});

    std::vector<std::string> startup = base;
    startup.insert(startup.end(), {"--frames", "0"});
    const double start = Best(startup, std::max(runs, 10));
    if (start < 0) {
        std::fprintf(stderr, "bench_whole_process: %s does not run (ROMs?)\n", zantrix.c_str());
        return 1;
    }
    std::printf("whole process, processor time (user + system), best of %d runs\n", runs);
    std::printf("start-up (--frames 0): %.2f ms\n", start * 1000);

    struct TLoad {
        const char* name;
        std::string program; // empty: idle at READY.
    };
    const TLoad loads[] = {
        {"idle", ""}, {"basic loop", folder + "/basic.prg"}, {"busy", folder + "/busy.prg"}};
    auto frames = [](double seconds) { return uint64_t(seconds * kPalClockHz / kCyclesPerFrame + 0.5); };
    for (const TLoad& load : loads) {
        for (bool sound : {true, false}) {
            double times[2] = {};
            const double lengths[2] = {shortSeconds, longSeconds};
            for (int i = 0; i < 2; ++i) {
                std::vector<std::string> args = base;
                args.insert(args.end(), {"--frames", std::to_string(frames(lengths[i]))});
                if (sound) args.insert(args.end(), {"--wav", "/dev/null"});
                if (!load.program.empty()) args.push_back(load.program);
                times[i] = Best(args, runs);
                if (times[i] < 0) {
                    std::fprintf(stderr, "bench_whole_process: the %s run failed\n", load.name);
                    return 1;
                }
            }
            const double steady = (lengths[1] - lengths[0]) / (times[1] - times[0]);
            std::printf("%-10s sound %-3s  %4.0f s: %7.1fx  %4.0f s: %7.1fx  steady state %7.1fx\n",
                        load.name, sound ? "on" : "off", lengths[0], lengths[0] / times[0], lengths[1],
                        lengths[1] / times[1], steady);
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
