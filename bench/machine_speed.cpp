// Whole-machine speed: the real ROMs, headless, unthrottled, every frame drawn and the SID on, driven
// by the same line tick as the program. Prints the emulated speed in percent of a real PAL C64
// (985,248 cycles per second) for two loads: idle at the READY prompt, and a CPU-bound BASIC loop.
//
//   bench_machine_speed [--roms DIR] [frames]     (default 3000 frames per measurement)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cpu/cpu.h"
#include "host/line_tick.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "sound/sid.h"
#include "support/rom_images.h"
#include "video/vic.h"

namespace {

constexpr double kCyclesPerFrame = 312.0 * 63.0;
constexpr double kPalClockHz = 985248.0;

void RunFrames(uint64_t frames) {
    uint64_t end = Host.Frames + frames;
    while (Host.Frames < end)
        EmulateLine();
}

void Measure(const char* what, uint64_t frames) {
    auto start = std::chrono::steady_clock::now();
    RunFrames(frames);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double percent = frames * kCyclesPerFrame / kPalClockHz / seconds * 100.0;
    std::printf("%-28s %6llu frames in %7.3f s: %8.0f %% of a PAL C64 (%.0f frames/s)\n", what,
                (unsigned long long)frames, seconds, percent, frames / seconds);
}

bool ScreenShows(const TC64Core& machine, const char* text) {
    // Screen codes of upper-case letters are 1-26; digits, space and punctuation equal ASCII.
    std::string codes;
    for (const char* p = text; *p; ++p)
        codes += (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 1) : *p;
    std::string screen(reinterpret_cast<const char*>(machine.CPU->Ram + 0x0400), 1000);
    return screen.find(codes) != std::string::npos;
}

} // namespace

int main(int argc, char** argv) {
    std::string romsFolder;
    uint64_t frames = 3000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--roms") == 0 && i + 1 < argc)
            romsFolder = argv[++i];
        else
            frames = std::strtoull(argv[i], nullptr, 10);
    }
    auto roms = std::make_unique<TRomImages>();
    std::string report;
    if (!LoadRomImages(romsFolder, *roms, report)) {
        std::fprintf(stderr, "%s", report.c_str());
        return 2;
    }
    TC64Core* machine = CreateMachine(*roms);
    if (!machine) return 1;
    machine->Reset();
    machine->SID->SoundGeneration = true;
    machine->SID->SpeedThrottling = false;
    machine->VIC->SetFrameSkip(1);
    StartStatistics();

    RunFrames(150); // the KERNAL's start-up: three seconds of machine time
    if (!ScreenShows(*machine, "READY.")) std::fprintf(stderr, "warning: no READY. after start-up\n");
    Measure("idle at READY.", frames);

    KeyFeed.KernalKeys = "10 A=A+1:GOTO 10\rRUN\r";
    RunFrames(50);
    Measure("BASIC loop A=A+1:GOTO 10", frames);

    machine->Reset();
    DestroyMachine(machine);
    return 0;
}
