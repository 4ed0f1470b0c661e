// Whole machine in warp: the real ROMs, unthrottled, every frame drawn, driven by TC64Core::RunLine.
// Two loads (idle at READY., and the BASIC loop 10 A=A+1:GOTO 10), each with and without sound
// generation, under the recompiler and under the interpreter alone. Prints multiples of a real PAL
// C64 (985,248 cycles per second) in processor time of this thread, so a loaded host shows less noise.
//
//   bench_machine_loads [frames] [recompiler|interpreter]
//   (default 1000 frames per measurement, both processors; ROMs from ZANTRIX_ROMS)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "cpu/cpu.h"
#include "cpu/recompiler.h"
#include "machine/c64_core.h"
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

void RunFrames(TC64Core& machine, int frames) {
    for (int f = 0; f < frames; f++)
        for (int line = 0; line < 312; line++)
            machine.RunLine();
}

void Measure(TC64Core& machine, const char* load, const char* cpu, int frames) {
    for (bool sound : {true, false}) {
        machine.SID->SoundGeneration = sound;
        double start = ThreadSeconds();
        RunFrames(machine, frames);
        double seconds = ThreadSeconds() - start;
        double times = frames * kCyclesPerFrame / kPalClockHz / seconds;
        std::printf("%-12s %-12s sound %-3s %6.0f frames/s %6.1fx real time\n", load, cpu,
                    sound ? "on" : "off", frames / seconds, times);
    }
}

void TypeLine(TC64Core& machine, const char* text) {
    // Into the KERNAL's keyboard buffer ($0277, count at $C6), at most ten characters at a time.
    while (*text) {
        int n = 0;
        while (text[n] && n < 10) {
            machine.CPU->Ram[0x0277 + n] = uint8_t(text[n]);
            n++;
        }
        machine.CPU->Ram[0xC6] = uint8_t(n);
        text += n;
        RunFrames(machine, 5);
    }
}

} // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (frames <= 0) frames = 1000;
    const char* only = argc > 2 ? argv[2] : "";
    auto roms = std::make_unique<TRomImages>();
    std::string report;
    if (!LoadRomImages("", *roms, report)) {
        std::fprintf(stderr, "%s\n", report.c_str());
        return 2;
    }
    for (bool recompiler : {true, false}) {
        if (std::strcmp(only, recompiler ? "interpreter" : "recompiler") == 0) continue;
        TC64Core* machine = CreateMachine(*roms);
        if (!machine) return 1;
        if (!recompiler && machine->CPU->Recompiler) {
            TRecompiler::Destroy(machine->CPU->Recompiler);
            machine->CPU->Recompiler = nullptr;
        }
        const char* cpu = machine->CPU->Recompiler ? "recompiler" : "interpreter";
        machine->Reset();
        machine->SID->SpeedThrottling = false;
        machine->VIC->SetFrameSkip(1);
        RunFrames(*machine, 150); // to READY.
        Measure(*machine, "idle", cpu, frames);
        TypeLine(*machine, "10 A=A+1:GOTO 10\rRUN\r");
        Measure(*machine, "basic loop", cpu, frames);
        DestroyMachine(machine);
    }
    return 0;
}
