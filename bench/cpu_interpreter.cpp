// Interpreter speed: a CPU-bound 6510 loop (copying, arithmetic, indirect and zero-page accesses,
// a subroutine call) run in raster-line portions of 63 cycles, as RunLine does. Prints emulated
// instructions per second and the emulated clock in MHz (a real C64 runs at 0.985 MHz).
#include <chrono>
#include <cstdio>
#include <memory>

#include "cpu/cpu.h"
#include "cpu_loop.h"
#include "machine/c64_core.h"
#include "support/rom_images.h"

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    auto roms = std::make_unique<TRomImages>();
    *roms = {};
    roms->Kernal[0x1FFC] = 0x00; // reset vector $1000
    roms->Kernal[0x1FFD] = 0x10;
    TC64Core* machine = CreateMachine(*roms);
    if (!machine) return 1;
    machine->Reset();
    TCPU& cpu = *machine->CPU;

    for (size_t i = 0; i < kCpuBenchLoop.size(); i++)
        cpu.Ram[0x1000 + i] = kCpuBenchLoop[i];
    cpu.PC = 0x1000;

    using Clock = std::chrono::steady_clock;
    uint64_t instructions = 0, cycles = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    int32_t budget = 0;
    while (elapsed < seconds) {
        for (int line = 0; line < 312 * 50; line++) {
            // The execution loop of TCPU::Execute, counting instructions.
            const int32_t before = budget;
            while (budget >= 0 && cpu.Halted == 0) {
                budget = cpu.Interpret(budget);
                instructions++;
            }
            cycles += uint64_t(before - budget);
            budget += 63;
        }
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    // The same work through Execute, as the machine calls it.
    const int64_t counterBefore = cpu.CycleCounter;
    const auto startExecute = Clock::now();
    for (int line = 0; line < 312 * 50 * 20; line++)
        budget = cpu.Execute(budget) + 63;
    const double executeSeconds = std::chrono::duration<double>(Clock::now() - startExecute).count();
    const double executeCycles = double(cpu.CycleCounter - counterBefore);

    std::printf("interpreter: %.1f million instructions/s, %.1f emulated MHz (%.0fx a PAL C64)\n",
                double(instructions) / elapsed / 1e6, double(cycles) / elapsed / 1e6,
                double(cycles) / elapsed / 985248.0);
    std::printf("Execute per 63-cycle line: %.1f emulated MHz\n", executeCycles / executeSeconds / 1e6);
    std::printf("halted: %d\n", cpu.Halted);
    DestroyMachine(machine);
    return cpu.Halted != 0;
}
