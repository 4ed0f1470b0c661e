// Whole-machine speed in warp: the real ROMs, headless, unthrottled, every frame drawn, driven by the
// program's own line tick. Four loads: idle at READY., the CPU-bound BASIC loop 10 A=A+1:GOTO 10,
// a BASIC loop that keeps three voices sounding (the sound chip busy rather than silent), and a
// busy machine-code program (a raster IRQ moving eight multicolour sprites, scrolling five text
// rows and playing three voices through the filter, BASIC idle at READY. meanwhile); each with
// sound generation on and off, under the recompiler and under the interpreter alone.
// Prints the speed as a multiple of a real PAL C64 (985,248 cycles per second), measured in processor
// time of this thread (what a loaded host disturbs least) and in wall time; each figure is the best
// of several runs.
//
//   bench_machine [frames] [recompiler|interpreter] [--runs N] [--load idle|basic|notes|busy] [--roms DIR]
//                 [--true-drive] [--breakpoint HEX]
//   (default 500 frames per run, 3 runs, both engines, every load; ROMs from ZANTRIX_ROMS; with
//   --true-drive the true 1541 is on the bus, idle, its motor off; with --breakpoint a monitor
//   holds an execution breakpoint at that address, which should not be reached)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "busy_program.h"
#include "cpu/cpu.h"
#include "cpu/recompiler.h"
#include "drive/drive1541.h"
#include "host/line_tick.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "machine/sound_output.h"
#include "monitor/monitor.h"
#include "sound/sid.h"
#include "support/rom_images.h"
#include "video/vic.h"

namespace {

constexpr double kCyclesPerFrame = 312.0 * 63.0;
constexpr double kPalClockHz = 985248.0;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RunFrames(uint64_t frames) {
    uint64_t end = Host.Frames + frames;
    while (Host.Frames < end)
        EmulateLine();
}

// Multiple of a real C64 for `frames` frames taking `seconds`.
double Times(uint64_t frames, double seconds) {
    return double(frames) * kCyclesPerFrame / kPalClockHz / seconds;
}

void Measure(const char* load, const char* engine, uint64_t frames, int runs) {
    for (bool sound : {true, false}) {
        C64->SID->SoundGeneration = sound;
        double bestThread = 1e30, bestWall = 1e30;
        for (int run = 0; run < runs; run++) {
            double thread = ThreadSeconds(), wall = WallSeconds();
            RunFrames(frames);
            thread = ThreadSeconds() - thread;
            wall = WallSeconds() - wall;
            if (thread < bestThread) bestThread = thread;
            if (wall < bestWall) bestWall = wall;
        }
        std::printf("%-11s %-12s sound %-3s %7.1fx (thread time)  %7.1fx (wall)  %6.0f frames/s\n", load,
                    engine, sound ? "on" : "off", Times(frames, bestThread), Times(frames, bestWall),
                    double(frames) / bestThread);
    }
}

bool ScreenShows(const char* text) {
    // Screen codes of upper-case letters are 1-26; digits, space and punctuation equal ASCII.
    std::string codes;
    for (const char* p = text; *p; ++p)
        codes += (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 1) : *p;
    std::string screen(reinterpret_cast<const char*>(C64->CPU->Ram + 0x0400), 1000);
    return screen.find(codes) != std::string::npos;
}

struct TLoad {
    const char* name;
    const char* program; // typed at READY. and run; none for idle
    uint8_t line;        // BASIC line the program loops in; 0: BASIC waits at READY.
    const char* code;    // machine code assembled to $C000 before the program is typed; or none
};

const TLoad kLoads[] = {
    {"idle", "", 0, nullptr},
    {"basic loop", "10 A=A+1:GOTO 10\rRUN\r", 10, nullptr},
    // Saw, pulse and triangle held at their sustain level, the first voice's pitch changing.
    {"notes loop",
     "10 S=54272:POKES+24,15:FORV=0TO14STEP7:POKES+V+5,9:POKES+V+6,248:NEXT\r"
     "15 POKES+1,9:POKES+8,16:POKES+15,23:POKES+10,8\r"
     "20 POKES+4,33:POKES+11,65:POKES+18,17\r30 A=A+1:POKES+1,AAND63:GOTO30\rRUN\r",
     30, nullptr},
    {"busy", "SYS49152\r", 0, kBusyCode},
};

// A fresh machine for each load, booted to READY. and given the load's program.
const TDriveRomImage* g_driveRom = nullptr; // --true-drive
int32_t Breakpoint = -1;                    // --breakpoint

bool RunLoad(const TRomImages& roms, bool recompiler, const TLoad& load, uint64_t frames, int runs) {
    TC64Core* machine = CreateMachine(roms);
    if (!machine) return false;
    if (g_driveRom && !machine->AttachTrueDrive(*g_driveRom)) return false;
    if (!recompiler && machine->CPU->Recompiler) {
        TRecompiler::Destroy(machine->CPU->Recompiler);
        machine->CPU->Recompiler = nullptr;
    }
    const char* engine = machine->CPU->Recompiler ? "recompiler" : "interpreter";
    machine->Reset();
    machine->Sound->SpeedThrottling = false;
    machine->VIC->SetFrameSkip(1);
    StartStatistics();

    RunFrames(150); // the KERNAL's start-up
    if (!ScreenShows("READY.")) std::fprintf(stderr, "warning: no READY. after start-up\n");
    if (load.code) {
        const std::string program = AssembleProgram(load.code);
        if (program.empty()) {
            std::fprintf(stderr, "the %s load does not assemble:\n%s\n", load.name,
                         AssemblerErrors().c_str());
            return false;
        }
        const uint16_t start = uint16_t(uint8_t(program[0]) | uint8_t(program[1]) << 8);
        std::memcpy(machine->CPU->Ram + start, program.data() + 2, program.size() - 2);
    }
    if (*load.program) {
        machine->KeyFeed.KernalKeys = load.program;
        RunFrames(100);
        // BASIC's current line number ($39/$3A) while the program runs; $FF in the high byte at READY.
        if (load.line && (machine->CPU->Ram[0x39] != load.line || machine->CPU->Ram[0x3A] != 0))
            std::fprintf(stderr, "warning: the %s program is not running\n", load.name);
        if (load.code && machine->CPU->Ram[0x0315] != 0xC0)
            std::fprintf(stderr, "warning: the %s program did not take the IRQ vector\n", load.name);
    }
    std::unique_ptr<TMonitor> monitor;
    if (Breakpoint >= 0) {
        monitor = std::make_unique<TMonitor>(*machine);
        monitor->AddCheckpoint(uint16_t(Breakpoint), uint16_t(Breakpoint), CheckExec);
    }
    Measure(load.name, engine, frames, runs);
    if (monitor && monitor->Stopped()) std::fprintf(stderr, "warning: the breakpoint was reached\n");

    monitor.reset();
    DestroyMachine(machine);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string romsFolder;
    uint64_t frames = 500;
    int runs = 3;
    const char* only = "";
    std::string onlyLoad;
    bool trueDrive = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--true-drive") == 0)
            trueDrive = true;
        else if (std::strcmp(argv[i], "--roms") == 0 && i + 1 < argc)
            romsFolder = argv[++i];
        else if (std::strcmp(argv[i], "--load") == 0 && i + 1 < argc)
            onlyLoad = argv[++i];
        else if (std::strcmp(argv[i], "--breakpoint") == 0 && i + 1 < argc)
            Breakpoint = int32_t(std::strtoul(argv[++i], nullptr, 16) & 0xFFFF);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "recompiler") == 0 || std::strcmp(argv[i], "interpreter") == 0)
            only = argv[i];
        else
            frames = std::strtoull(argv[i], nullptr, 10);
    }
    if (frames == 0) frames = 500;
    if (runs <= 0) runs = 1;
    auto roms = std::make_unique<TRomImages>();
    std::string report;
    if (!LoadRomImages(romsFolder, *roms, report)) {
        std::fprintf(stderr, "%s\n", report.c_str());
        return 2;
    }
    auto driveRom = std::make_unique<TDriveRomImage>();
    if (trueDrive) {
        if (!LoadDriveRomImage(romsFolder, *driveRom, report)) {
            std::fprintf(stderr, "%s\n", report.c_str());
            return 2;
        }
        g_driveRom = driveRom.get();
    }
    std::printf("%llu frames per run, best of %d runs, headless, every frame drawn%s\n",
                (unsigned long long)frames, runs, trueDrive ? ", the true drive idle on the bus" : "");
    for (bool recompiler : {true, false}) {
        if (std::strcmp(only, recompiler ? "interpreter" : "recompiler") == 0) continue;
        for (const TLoad& load : kLoads)
            if (std::string(load.name).rfind(onlyLoad, 0) == 0 &&
                !RunLoad(*roms, recompiler, load, frames, runs))
                return 1;
    }
    return 0;
}
