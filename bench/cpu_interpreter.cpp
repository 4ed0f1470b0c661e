// Interpreter speed: a CPU-bound 6510 loop (copying, arithmetic, indirect and zero-page accesses,
// a subroutine call) run in raster-line portions of 63 cycles, as RunLine does. Prints emulated
// instructions per second and the emulated clock in MHz (a real C64 runs at 0.985 MHz).
#include <chrono>
#include <cstdio>
#include <memory>

#include "cpu/cpu.h"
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

    static const uint8_t program[] = {
        0xA9, 0x00, 0x85, 0xFB, 0xA9, 0x20, 0x85, 0xFC, // LDA #0; STA $FB; LDA #$20; STA $FC
        0xA0, 0x00,                                     // LDY #0
        0xA2, 0x00,                                     // outer: LDX #0
        0xBD, 0x00, 0x20,                               // copy: LDA $2000,X
        0x9D, 0x00, 0x30,                               // STA $3000,X
        0x18, 0x69, 0x01,                               // CLC; ADC #1
        0x51, 0xFB,                                     // EOR ($FB),Y
        0xE6, 0x02,                                     // INC $02
        0xE8,                                           // INX
        0xD0, 0xF0,                                     // BNE copy
        0x20, 0x30, 0x10,                               // JSR sub
        0x4C, 0x0A, 0x10,                               // JMP outer
    };
    for (size_t i = 0; i < sizeof program; i++)
        cpu.Ram[0x1000 + i] = program[i];
    const uint8_t sub[] = {0x48, 0xC8, 0x98, 0x0A, 0x68, 0x60}; // PHA INY TYA ASL PLA RTS
    for (size_t i = 0; i < sizeof sub; i++)
        cpu.Ram[0x1030 + i] = sub[i];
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
