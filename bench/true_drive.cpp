// The true drive's cost: a 200-block program (50,800 bytes) loaded through it by LOAD typed at the
// BASIC prompt, in warp, as host time against the emulated time (which is a real 1541's), and the
// same load through the high-level drive for comparison. ROMs from $ZANTRIX_ROMS.
//
//   bench_true_drive
#include "cpu/cpu.h"
#include "loaders/program_loader.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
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
constexpr int kFileSize = 200 * 254;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Load(const TRomImages& images, const TDriveRomImage* driveRom, const std::string& image) {
    TC64Core* machine = CreateMachine(images);
    if (!machine) return;
    if (driveRom) machine->AttachTrueDrive(*driveRom);
    ResetToPrompt(*machine);
    machine->Drive.ImageName = image;
    machine->Drive.AttachDisk();
    machine->KeyFeed.KernalKeys = "LOAD\"DATA\",8,1\r";
    KeyFeedStep(*machine);
    const auto start = Clock::now();
    int lines = 0;
    const uint8_t* ram = machine->CPU->Ram;
    const uint32_t end = 0x0801 + kFileSize - 2; // below the I/O area at $D000
    while (lines < 312 * 50 * 600 && uint32_t(ram[0xAE] | ram[0xAF] << 8) != end) {
        machine->RunLine();
        if (++lines % 624 == 0) KeyFeedStep(*machine);
    }
    const double host = Seconds(start), emulated = lines / (312.0 * 50.0);
    std::printf("%-13s LOAD of 200 blocks: %7.2f emulated s, %6.3f host s: %5.1fx a real 1541%s\n",
                driveRom ? "true drive" : "virtual drive", emulated, host, emulated / host,
                uint32_t(ram[0xAE] | ram[0xAF] << 8) == end ? "" : " (did not finish)");
    DestroyMachine(machine);
}

} // namespace

int main() {
    const char* roms = std::getenv("ZANTRIX_ROMS");
    auto images = std::make_unique<TRomImages>();
    auto driveRom = std::make_unique<TDriveRomImage>();
    std::string report;
    if (!roms || !LoadRomImages(roms, *images, report) || !LoadDriveRomImage(roms, *driveRom, report)) {
        std::printf("skipped: ZANTRIX_ROMS unset or images missing\n%s", report.c_str());
        return 0;
    }
    const std::string folder = "/tmp/zantrix_bench_true_drive_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    {
        TDiskDrive drive;
        drive.CommandString = "N:BENCH,01";
        drive.ExecuteCommand();
        drive.OpenWrite(1, "DATA");
        for (int i = 0; i < kFileSize; ++i) {
            const uint8_t byte = i == 0 ? 0x01 : i == 1 ? 0x08 : uint8_t(i * 13);
            drive.WriteChannel(1, byte, i + 1 == kFileSize);
        }
        drive.CloseChannel(1);
        drive.ResetDrive();
    }
    Load(*images, nullptr, folder + "/BENCH.D64");
    Load(*images, driveRom.get(), folder + "/BENCH.D64");
    std::filesystem::remove_all(folder);
    return 0;
}
