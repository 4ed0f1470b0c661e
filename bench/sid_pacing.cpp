// Real-time pacing of the whole machine. With sound generation and speed throttling on it should
// hold one frame per 20 ms of emulated sound (50.1 frames per second on PAL); with throttling off
// it runs as fast as it can. Uses the ROM images when they are found (the machine idles at the
// BASIC prompt with a tone playing), else a tiny program on empty ROMs.
//
//   bench_sid_pacing [seconds] [--audio]    --audio also feeds the default audio device
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cpu/cpu.h"
#include "host/wave_device.h"
#include "machine/c64_core.h"
#include "machine/sound_output.h"
#include "sound/sid.h"
#include "support/rom_images.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the machine for a span of wall time; returns frames per second.
double MeasureFrameRate(TC64Core& machine, double seconds) {
    uint64_t firstFrame = machine.SID->FramesFinished;
    double start = Now(), elapsed = 0;
    while (elapsed < seconds) {
        for (int line = 0; line < 312; line++)
            machine.RunLine();
        elapsed = Now() - start;
    }
    return static_cast<double>(machine.SID->FramesFinished - firstFrame) / elapsed;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    bool audio = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--audio") == 0)
            audio = true;
        else
            seconds = std::atof(argv[i]);
    }

    auto roms = std::make_unique<TRomImages>();
    std::string report;
    bool realRoms = LoadRomImages("", *roms, report);
    if (!realRoms) {
        // Empty ROMs whose reset vector points at the program poked into RAM below.
        std::memset(roms.get(), 0, sizeof *roms);
        roms->Kernal[0x1FFC] = 0x00, roms->Kernal[0x1FFD] = 0x10;
    }
    TC64Core* machine = CreateMachine(*roms);
    if (!machine) {
        std::fprintf(stderr, "cannot create the machine\n");
        return 1;
    }
    machine->Reset();
    TSID& sid = *machine->SID;
    if (realRoms) {
        for (int f = 0; f < 150; f++)
            for (int line = 0; line < 312; line++)
                machine->RunLine(); // to the BASIC prompt
    } else {
        const uint8_t program[] = {0x78, 0x4C, 0x01, 0x10}; // sei; jmp *
        std::memcpy(&machine->CPU->Ram[0x1000], program, sizeof program);
    }
    // A tone, so that the chip has work to do.
    const uint8_t tone[][2] = {{0x00, 0x25}, {0x01, 0x1D}, {0x05, 0x09},
                               {0x06, 0xF0}, {0x18, 0x0F}, {0x04, 0x21}};
    for (auto& w : tone)
        sid.WriteRegister(w[0], w[1]);
    TSoundOutput& output = *machine->Sound;
    TWaveDevice device;
    if (audio && !output.OpenAudio(device)) std::fprintf(stderr, "no audio device: blocks are dropped\n");

    sid.SoundGeneration = true;
    output.SpeedThrottling = true;
    double paced = MeasureFrameRate(*machine, seconds);
    std::printf("%s, sound on, throttling on: %.2f frames per second over %.0f s (target 50.0 +- 0.5)\n",
                realRoms ? "BASIC idle" : "busy loop", paced, seconds);

    output.SpeedThrottling = false;
    double warpSeconds = seconds < 3 ? seconds : 3;
    for (bool sound : {true, false}) {
        sid.SoundGeneration = sound;
        double warp = MeasureFrameRate(*machine, warpSeconds);
        std::printf("sound %s, throttling off: %.0f frames per second, %.0fx real time\n",
                    sound ? "on" : "off", warp, warp * 312 * 63 / 985248.0);
    }
    DestroyMachine(machine);
    return 0;
}
