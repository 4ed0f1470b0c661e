// The whole machine, headless and unthrottled, running a CPU-bound BASIC program on the real ROMs:
// speed in percent of a real PAL C64 with the recompiler and with the interpreter alone.
//
// bench_recompiler_machine [ROM folder] [seconds of emulated time]; the folder defaults to
// $ZANTRIX_ROMS. The machine boots, types the program through the KERNAL keyboard buffer, runs it
// for a few seconds, then the measured stretch follows. Every frame is drawn and the SID runs.
// Times are processor time of this thread (a shared machine's load does not count).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "cpu/cpu.h"
#include "cpu/recompiler.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "sound/sid.h"
#include "support/rom_images.h"

namespace {

constexpr int kLinesPerFrame = 312;
constexpr double kCyclesPerFrame = 312 * 63;
constexpr double kClock = 985248;

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void RunFrames(TC64Core& m, int frames, int& feed) {
    for (int line = 0; line < frames * kLinesPerFrame; line++) {
        m.RunLine();
        if (++feed >= 624) {
            feed = 0;
            KeyFeedStep(m);
        }
    }
}

// Percent of a real C64 while the program runs.
double Measure(const TRomImages& roms, bool recompile, double seconds) {
    TC64Core* m = CreateMachine(roms);
    if (!m) return 0;
    m->Reset();
    if (!recompile) {
        TRecompiler::Destroy(m->CPU->Recompiler);
        m->CPU->Recompiler = nullptr;
    }
    m->SID->SetSpeedThrottling(false);
    KeyFeed = TKeyFeed();
    int feed = 0;
    RunFrames(*m, 150, feed); // boot to the prompt
    KeyFeed.KernalKeys = "10 A=0:FOR I=1 TO 100000:A=A+SIN(I)*I:B$=STR$(I):NEXT\rRUN\r";
    RunFrames(*m, 100, feed);
    const int frames = int(seconds * kClock / kCyclesPerFrame);
    const double start = CpuSeconds();
    RunFrames(*m, frames, feed);
    const double used = CpuSeconds() - start;
    const bool halted = m->CPU->Halted != 0;
    // BASIC's current line number ($39/$3A) is 10 while the program runs, $FFxx at the prompt.
    const bool running = m->CPU->Ram[0x39] == 10 && m->CPU->Ram[0x3A] == 0;
    DestroyMachine(m);
    KeyFeed = TKeyFeed();
    if (halted) std::fprintf(stderr, "the processor halted\n");
    if (!running) std::fprintf(stderr, "the BASIC program is not running\n");
    return frames * kCyclesPerFrame / kClock / used * 100;
}

} // namespace

int main(int argc, char** argv) {
    const char* env = std::getenv("ZANTRIX_ROMS");
    const std::string folder = argc > 1 ? argv[1] : env ? env : "";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60;
    auto roms = std::make_unique<TRomImages>();
    std::string report;
    if (folder.empty() || !LoadRomImages(folder, *roms, report)) {
        std::fprintf(stderr, "ROM images not found (give the folder or set ZANTRIX_ROMS)\n%s\n",
                     report.c_str());
        return 2;
    }
    std::printf("CPU-bound BASIC, %.0f emulated seconds, headless, unthrottled, every frame drawn\n",
                seconds);
    const double interpreted = Measure(*roms, false, seconds / 3);
    const double recompiled = Measure(*roms, true, seconds);
    std::printf("interpreter: %7.0f%% of a C64\n", interpreted);
    std::printf("recompiler:  %7.0f%% of a C64 (%.1fx)\n", recompiled, recompiled / interpreted);
    return 0;
}
