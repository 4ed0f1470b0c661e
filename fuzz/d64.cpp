// D64 image bytes attached to the drive and read through it: the directory listing, every file it
// names, the directory track as a file and block reads. Reading must never change the image, so
// the file is compared with the input afterwards.
//
// Input: the image with the directory track moved to the front (track 18, then tracks 1-17, then
// 19 onwards), padded with zeros to a standard image (35 tracks). A few kilobytes then hold a whole
// directory, and files stored on the directory track with it; longer inputs give 40 tracks.
#include "fuzz_support.h"
#include "media/bus_status.h"
#include "media/disk_drive.h"

namespace {

// Reads a channel to its end (or a bound) and gives the bytes.
std::string ReadAll(TDiskDrive& drive, int channel, size_t limit) {
    std::string bytes;
    uint8_t byte;
    while (bytes.size() < limit) {
        uint8_t status = drive.ReadChannel(channel, byte);
        if (status != bus::kOk && status != bus::kEndOfFile) break;
        bytes += char(byte);
        if (status == bus::kEndOfFile) break;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (fuzz::ScratchFolder() / "image.d64").string();
    constexpr size_t kTrack18 = size_t(d64::kBlockSize) * 357, kTrack18Size = size_t(d64::kBlockSize) * 19;
    constexpr size_t kMaxSize = size_t(d64::kBlockSize) * d64::kMaxBlocks;
    size = std::min(size, kMaxSize);
    // Kept between runs: large allocations cost more than the run itself.
    static std::vector<uint8_t> image, back;
    image.assign(std::max(size, size_t(d64::kStandardSize)), 0);
    size_t head = std::min(size, kTrack18Size);
    std::memcpy(image.data() + kTrack18, data, head);
    if (size > head) std::memcpy(image.data(), data + head, std::min(size - head, kTrack18));
    if (size > head + kTrack18)
        std::memcpy(image.data() + kTrack18 + kTrack18Size, data + head + kTrack18, size - head - kTrack18);
    fuzz::WriteFile(path, image.data(), image.size());

    static TDiskDrive drive;
    drive.ResetDrive();
    drive.ImageName = path;
    if (drive.AttachDisk()) {
        // The listing (a 664-block image lists well under 64 KiB; the bound only stops a runaway).
        drive.OpenRead(0, "$");
        ReadAll(drive, 0, 1 << 20);
        drive.OpenRead(2, "$");
        ReadAll(drive, 2, 1 << 20);
        drive.FreeBlocks();
        // Every file the directory names, found by its own name (and once by pattern).
        uint8_t block[d64::kBlockSize];
        d64::TChainGuard guard;
        int track = drive.Bam[0], sector = drive.Bam[1];
        int files = 0;
        while (track != 0 && guard.Visit(track, sector) && drive.Image.ReadBlock(track, sector, block)) {
            for (int k = 0; k < 8 && files < 144; ++k) {
                const uint8_t* entry = block + 32 * k;
                if (entry[2] == 0) continue;
                std::string name(reinterpret_cast<const char*>(entry + 5), 16);
                while (!name.empty() && uint8_t(name.back()) == 0xA0)
                    name.pop_back();
                drive.OpenRead(3, name);
                ReadAll(drive, 3, 1 << 20);
                ++files;
            }
            track = block[0];
            sector = block[1];
        }
        drive.OpenRead(4, "*");
        ReadAll(drive, 4, 1 << 20);
        // Block reads: the directory track, the blocks the input's last bytes point at, a bad one.
        for (int s = 0; s < 3; ++s) {
            drive.CommandString = "U1:5,0,18," + std::to_string(s);
            drive.ExecuteCommand();
            ReadAll(drive, 5, 300);
        }
        if (size >= 2) {
            drive.CommandString =
                "U1:6,0," + std::to_string(data[size - 2] % 42) + "," + std::to_string(data[size - 1] % 24);
            drive.ExecuteCommand();
            ReadAll(drive, 6, 300);
        }
        ReadAll(drive, 15, 100);
    }
    drive.ResetDrive();
    fuzz::ReadFile(path, back);
    if (back != image) fuzz::Fail("reading changed the image");
    return 0;
}
