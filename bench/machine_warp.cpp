// Whole-machine speed in warp: boots the real ROMs and runs raster lines as fast as possible, with
// every chip stepped as in a normal run (the video chip draws every line). Prints frames per second
// and the speed as a multiple of a real PAL C64 (50 frames, 985,248 cycles per second).
// Usage: bench_machine_warp [seconds] [--sound]; the ROM folder comes from ZANTRIX_ROMS.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cpu/cpu.h"
#include "machine/c64_core.h"
#include "sound/sid.h"
#include "support/rom_images.h"

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    auto roms = std::make_unique<TRomImages>();
    std::string report;
    if (!LoadRomImages("", *roms, report)) {
        std::fprintf(stderr, "%s\n", report.c_str());
        return 2;
    }
    TC64Core* machine = CreateMachine(*roms);
    if (!machine) return 1;
    machine->Reset();
    machine->SID->SpeedThrottling = false;
    const bool sound = argc > 2 && std::string(argv[2]) == "--sound";
    machine->SID->SoundGeneration = sound;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    uint64_t lines = 0, cycles = 0;
    double elapsed = 0;
    while (elapsed < seconds) {
        for (int i = 0; i < 312 * 10; i++) {
            const int64_t before = machine->CPU->CycleCounter;
            machine->RunLine();
            cycles += uint64_t(machine->CPU->CycleCounter - before);
            lines++;
        }
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double frames = double(lines) / 312.0;
    std::printf("machine (BASIC idle loop, sound %s): %.0f frames/s, %.1fx a PAL C64, %.1f processor MHz\n",
                sound ? "on" : "off", frames / elapsed, frames / elapsed / 50.0,
                double(cycles) / elapsed / 1e6);
    DestroyMachine(machine);
    return 0;
}
