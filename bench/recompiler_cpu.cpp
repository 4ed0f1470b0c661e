// CPU-bound 6510 loops, recompiled versus interpreted: emulated MHz and the ratio. The first is the
// loop of the interpreter benchmark.
//
// Times are processor time of the thread. The processor runs in bursts of 63 cycles, as the machine's line
// tick grants them. Two loops: "translated" uses only instructions the recompiler translates (indexed loads
// and stores, zero-page read-modify-write, branches, JSR/RTS); "with ADC" adds the decimal-sensitive ADC,
// which always runs in the interpreter.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/recompiler.h"
#include "cpu_loop.h"
#include "machine/c64_core.h"
#include "support/rom_images.h"

namespace {
int32_t kBurst = 63;

const std::vector<uint8_t> kTranslatedLoop = {
    0xA2, 0x00,       // $1000 LDX #0
    0xBD, 0x00, 0x20, // $1002 LDA $2000,X
    0x49, 0x55,       //       EOR #$55
    0x9D, 0x00, 0x21, //       STA $2100,X
    0xE6, 0xFB,       //       INC $FB
    0xD0, 0x02,       //       BNE +2
    0xE6, 0xFC,       //       INC $FC
    0x20, 0x00, 0x11, //       JSR $1100
    0xE8,             //       INX
    0xD0, 0xEC,       //       BNE $1002
    0x4C, 0x00, 0x10, //       JMP $1000
};
const std::vector<uint8_t> kAdcLoop = {
    0xA2, 0x00,       // $1000 LDX #0
    0xBD, 0x00, 0x20, // $1002 LDA $2000,X
    0x18,             //       CLC
    0x69, 0x03,       //       ADC #3
    0x9D, 0x00, 0x21, //       STA $2100,X
    0xE6, 0xFB,       //       INC $FB
    0xD0, 0x02,       //       BNE +2
    0xE6, 0xFC,       //       INC $FC
    0x20, 0x00, 0x11, //       JSR $1100
    0xE8,             //       INX
    0xD0, 0xEB,       //       BNE $1002
    0x4C, 0x00, 0x10, //       JMP $1000
};
const std::vector<uint8_t> kSubroutine = {
    0xA5, 0xFB, // $1100 LDA $FB
    0x29, 0x0F, //       AND #$0F
    0x85, 0xFD, //       STA $FD
    0xC9, 0x08, //       CMP #8
    0x60,       //       RTS
};

// Processor time of this thread: other programs on a shared machine do not count.
double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Run(TC64Core& m, const std::vector<uint8_t>& loop, bool interpret, int64_t cycles) {
    m.Reset();
    TCPU& c = *m.CPU;
    c.Recompiler->ClearInterpretList();
    std::memcpy(&c.Ram[0x1000], loop.data(), loop.size());
    if (&loop != &kCpuBenchLoop) std::memcpy(&c.Ram[0x1100], kSubroutine.data(), kSubroutine.size());
    c.PC = 0x1000;
    // Interpreted: the processor as it runs without a recompiler, through the same Execute.
    TRecompiler* recompiler = c.Recompiler;
    if (interpret) c.Recompiler = nullptr;
    int32_t budget = 0;
    int64_t done = 0;
    const double start = CpuSeconds();
    while (done < cycles) {
        const int32_t before = budget;
        budget = c.Execute(budget);
        done += before - budget;
        if (budget < 0) budget += kBurst;
    }
    const double seconds = CpuSeconds() - start;
    c.Recompiler = recompiler;
    return double(done) / seconds / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) kBurst = std::atoi(argv[1]);
    auto roms = std::make_unique<TRomImages>();
    std::memset(roms.get(), 0, sizeof *roms);
    roms->Kernal[0x1FFC] = 0x00; // reset vector $1000
    roms->Kernal[0x1FFD] = 0x10;
    TC64Core* m = CreateMachine(*roms);
    if (!m || !m->CPU->Recompiler) {
        std::fprintf(stderr, "no machine or no recompiler (low memory)\n");
        return 1;
    }
    const int64_t cycles = 200'000'000;
    std::printf("%-12s %12s %12s %8s\n", "loop", "interpreted", "recompiled", "ratio");
    for (const auto& [name, loop] :
         {std::pair{"interp. bench", &kCpuBenchLoop}, std::pair{"translated", &kTranslatedLoop},
          std::pair{"with ADC", &kAdcLoop}}) {
        // Best of five alternating runs: the figures of a shared machine vary from run to run.
        double slow = 0, fast = 0;
        for (int i = 0; i < 5; i++) {
            slow = std::max(slow, Run(*m, *loop, true, cycles / 20));
            fast = std::max(fast, Run(*m, *loop, false, cycles / 5));
        }
        std::printf("%-12s %8.1f MHz %8.1f MHz %7.1fx\n", name, slow, fast, fast / slow);
    }
    DestroyMachine(m);
    return 0;
}
