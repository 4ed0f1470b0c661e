// SID synthesis speed: three busy voices through the filter, clocked the way the machine clocks
// the chip (cycles reported per raster line, a player writing registers once a frame, the frame
// end catching up). Prints emulated seconds per wall second.
#include <chrono>
#include <cstdio>

#include "sound/sid.h"

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 60; // emulated seconds
    TSID sid;
    sid.SoundGeneration = true;
    sid.SpeedThrottling = false;
    const uint8_t setup[][2] = {
        {0x00, 0x00}, {0x01, 0x1D}, {0x02, 0x00}, {0x03, 0x08}, {0x05, 0x09}, {0x06, 0xA8}, // voice 1
        {0x07, 0x20}, {0x08, 0x2B}, {0x09, 0x00}, {0x0A, 0x06}, {0x0C, 0x00}, {0x0D, 0xF4}, // voice 2
        {0x0E, 0x80}, {0x0F, 0x0B}, {0x13, 0x22}, {0x14, 0x6A},                             // voice 3
        {0x15, 0x05}, {0x16, 0x40}, {0x17, 0xF7}, {0x18, 0x3F},                             // filter
        {0x04, 0x41}, {0x0B, 0x21}, {0x12, 0x15}};
    for (auto& w : setup)
        sid.WriteRegister(w[0], w[1]);

    auto start = std::chrono::steady_clock::now();
    int frames = seconds * 50;
    for (int frame = 0; frame < frames; frame++) {
        // The player: a filter sweep, a pulse-width sweep and a new note every 16 frames.
        sid.WriteRegister(0x16, static_cast<uint8_t>(0x20 + (frame * 3) % 0xC0));
        sid.WriteRegister(0x0A, static_cast<uint8_t>((frame >> 2) & 0x0F));
        sid.WriteRegister(0x01, static_cast<uint8_t>(0x10 + (frame >> 4) % 0x20));
        if (frame % 16 == 0) sid.WriteRegister(0x04, 0x40);
        if (frame % 16 == 1) sid.WriteRegister(0x04, 0x41);
        if (frame % 16 == 8) sid.WriteRegister(0x12, 0x14);
        if (frame % 16 == 9) sid.WriteRegister(0x12, 0x15);
        for (int line = 0; line < 312; line++)
            sid.AddCycles(63);
        sid.FinishFrame();
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double emulated = frames * 312.0 * 63.0 / 985248.0;
    std::printf("emulated %.1f s in %.3f s wall: %.0fx real time, %.0f ns per sample\n", emulated, wall,
                emulated / wall, wall * 1e9 / static_cast<double>(sid.SamplesProduced));
    return 0;
}
