// Drawing speed of the VIC-II alone: a busy screen in every text and bitmap mode with eight
// sprites (expanded, multicolour, overlapping, behind the text), every frame drawn.
// Prints frames per second and the multiple of a real PAL machine's 50 frames per second.
// Usage: bench_vic_draw [frames per mode]; NOSPRITES=1 leaves the sprites off.
#include "video/vic.h"
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

// Processor time of this thread: steadier than wall time on a shared machine.
static double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int main(int argc, char** argv) {
    std::vector<uint8_t> ram(65536), charset(4096);
    for (size_t i = 0; i < ram.size(); ++i)
        ram[i] = uint8_t(i * 7 + (i >> 8));
    for (size_t i = 0; i < charset.size(); ++i)
        charset[i] = uint8_t(i * 13 + 5);
    TVIC vic;
    vic.Connect(ram.data(), charset.data());
    vic.Reset();
    for (int i = 0; i < 1000; ++i)
        vic.WriteColorRAM(i, uint8_t(i));
    vic.WriteRegister(0x16, 0x08);
    vic.WriteRegister(0x15, std::getenv("NOSPRITES") ? 0 : 0xFF);
    vic.WriteRegister(0x1B, 0x0F);
    vic.WriteRegister(0x1C, 0xAA);
    vic.WriteRegister(0x1D, 0x33);
    vic.WriteRegister(0x17, 0x05);
    for (int n = 0; n < 8; ++n) {
        vic.WriteRegister(2 * n, uint8_t(30 + 28 * n));
        vic.WriteRegister(2 * n + 1, uint8_t(60 + 12 * n));
    }

    struct Mode {
        const char* name;
        uint8_t d011, d016, d018;
    };
    const Mode modes[] = {
        {"standard text", 0x1B, 0x08, 0x14},        {"multicolour text", 0x1B, 0x18, 0x14},
        {"standard bitmap", 0x3B, 0x08, 0x18},      {"multicolour bitmap", 0x3B, 0x18, 0x18},
        {"extended colour text", 0x5B, 0x08, 0x14},
    };
    const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
    double total = 0;
    for (const auto& mode : modes) {
        vic.WriteRegister(0x11, mode.d011);
        vic.WriteRegister(0x16, mode.d016);
        vic.WriteRegister(0x18, mode.d018);
        double start = CpuSeconds();
        int32_t cycles = 0;
        for (int i = 0; i < frames * TVIC::kLinesPerFrame; ++i) {
            cycles += vic.StepLine().Cycles;
            if ((i & 63) == 0) vic.ReadRegister(0x1E); // keep collisions coming
        }
        double seconds = CpuSeconds() - start;
        total += seconds;
        std::printf("%-22s %9.0f frames/s  %6.0fx real time  (%d cycles/frame)\n", mode.name,
                    frames / seconds, frames / seconds / 50.0, cycles / frames);
    }
    std::printf("%-22s %9.0f frames/s  %6.0fx real time\n", "all modes", frames * 5 / total,
                frames * 5 / total / 50.0);
    return 0;
}
