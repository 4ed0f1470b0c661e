// Disk loading speed: a 40,000-byte program saved to a fresh image and loaded back, once straight
// through the drive's channel (host speed of the disk operating system) and once by LOAD typed at
// the BASIC prompt on the real ROMs (emulated time and host time). ROMs from $ZANTRIX_ROMS.
#include "cpu/cpu.h"
#include "loaders/program_loader.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "media/bus_status.h"
#include "media/disk_drive.h"
#include "support/rom_images.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

constexpr int kFileSize = 40000;

} // namespace

int main() {
    std::string folder = "/tmp/zantrix_bench_disk_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);

    TDiskDrive drive; // on its own: no machine needed for the channel reads
    drive.CommandString = "N:BENCH,01";
    drive.ExecuteCommand();
    drive.OpenWrite(1, "DATA");
    // A load address of $1000, then a pattern.
    for (int i = 0; i < kFileSize; ++i) {
        uint8_t byte = i == 0 ? 0x00 : i == 1 ? 0x10 : uint8_t(i * 13);
        drive.WriteChannel(1, byte, i + 1 == kFileSize);
    }
    drive.CloseChannel(1);

    const int rounds = 50;
    auto start = Clock::now();
    long bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        drive.OpenRead(0, "DATA");
        uint8_t byte, status = bus::kOk;
        while (status == bus::kOk) {
            status = drive.ReadChannel(0, byte);
            ++bytes;
        }
    }
    double seconds = Seconds(start);
    std::printf("drive channel read: %.1f MB/s (%ld bytes in %.3f s)\n", bytes / seconds / 1e6, bytes,
                seconds);

    const char* roms = std::getenv("ZANTRIX_ROMS");
    auto images = std::make_unique<TRomImages>();
    std::string report;
    if (!roms || !LoadRomImages(roms, *images, report)) {
        std::printf("KERNAL LOAD: skipped (ZANTRIX_ROMS unset or images missing)\n");
        std::filesystem::remove_all(folder);
        return 0;
    }
    TC64Core* machine = CreateMachine(*images);
    ResetToPrompt(*machine);
    machine->Drive.ImageName = folder + "/BENCH.D64";
    machine->Drive.AttachDisk();
    machine->KeyFeed.KernalKeys = "LOAD\"DATA\",8,1\r";
    KeyFeedStep(*machine);
    start = Clock::now();
    int lines = 0;
    // Until the load's end address appears in the KERNAL's pointer.
    const uint8_t* ram = machine->CPU->Ram;
    uint32_t end = 0x1000 + kFileSize - 2;
    while (lines < 312 * 50 * 60 && uint32_t(ram[0xAE] | ram[0xAF] << 8) != end) {
        machine->RunLine();
        if (++lines % 624 == 0) KeyFeedStep(*machine);
    }
    seconds = Seconds(start);
    std::printf("KERNAL LOAD of %d bytes: %.2f emulated s (%d raster lines), %.3f host s\n", kFileSize,
                lines / (312.0 * 50.0), lines, seconds);
    DestroyMachine(machine);
    drive.ResetDrive();
    std::filesystem::remove_all(folder);
    return 0;
}
