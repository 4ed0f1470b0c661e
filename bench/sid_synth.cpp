// SID synthesis speed: three busy voices through the filter, clocked the way the machine clocks
// the chip (cycles reported per raster line, a player writing registers once a frame, the frame
// end catching up). A second tune adds hard sync and a test-bit drum, which couple the voices.
// Prints emulated seconds per second of this thread's processor time, best of three runs.
//
//   bench_sid_synth [emulated seconds]   (default 60)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

#include "sound/sid.h"

namespace {

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds of processor time for `seconds` of emulated sound.
double Play(int seconds, bool coupled, uint64_t& samples) {
    TSID sid;
    sid.SoundGeneration = true;
    const uint8_t setup[][2] = {
        {0x00, 0x00}, {0x01, 0x1D}, {0x02, 0x00}, {0x03, 0x08}, {0x05, 0x09}, {0x06, 0xA8}, // voice 1
        {0x07, 0x20}, {0x08, 0x2B}, {0x09, 0x00}, {0x0A, 0x06}, {0x0C, 0x00}, {0x0D, 0xF4}, // voice 2
        {0x0E, 0x80}, {0x0F, 0x0B}, {0x13, 0x22}, {0x14, 0x6A},                             // voice 3
        {0x15, 0x05}, {0x16, 0x40}, {0x17, 0xF7}, {0x18, 0x3F},                             // filter
        {0x04, 0x41}, {0x0B, 0x21}, {0x12, 0x15}};
    for (auto& w : setup)
        sid.WriteRegister(w[0], w[1]);
    if (coupled) sid.WriteRegister(0x0B, 0x23); // voice 2 synchronised by voice 1

    double start = ThreadSeconds();
    int frames = seconds * 50;
    for (int frame = 0; frame < frames; frame++) {
        // The player: a filter sweep, a pulse-width sweep and a new note every 16 frames.
        sid.WriteRegister(0x16, static_cast<uint8_t>(0x20 + (frame * 3) % 0xC0));
        sid.WriteRegister(0x0A, static_cast<uint8_t>((frame >> 2) & 0x0F));
        sid.WriteRegister(0x01, static_cast<uint8_t>(0x10 + (frame >> 4) % 0x20));
        if (frame % 16 == 0) sid.WriteRegister(0x04, 0x40);
        if (frame % 16 == 1) sid.WriteRegister(0x04, 0x41);
        // Voice 3: a note, or with coupling a drum that holds the test bit for one frame.
        if (frame % 16 == 8) sid.WriteRegister(0x12, coupled ? 0x89 : 0x14);
        if (frame % 16 == 9) sid.WriteRegister(0x12, coupled ? 0x81 : 0x15);
        for (int line = 0; line < 312; line++)
            sid.AddCycles(63);
        sid.FinishFrame();
    }
    samples = sid.SamplesProduced;
    return ThreadSeconds() - start;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (seconds <= 0) seconds = 60;
    for (bool coupled : {false, true}) {
        double best = 1e30;
        uint64_t samples = 0;
        for (int run = 0; run < 3; run++) {
            double used = Play(seconds, coupled, samples);
            if (used < best) best = used;
        }
        std::printf("%-34s %6.0fx real time, %5.1f ns per sample\n",
                    coupled ? "with sync, ring and a test-bit drum" : "three voices, ring, filter sweep",
                    seconds / best, best * 1e9 / double(samples));
    }
    return 0;
}
