// Helpers shared by the fuzz targets: a scratch folder, the one machine, and a consistency check
// of a D64 image as the drive left it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cia/cia.h"
#include "cpu/cpu.h"
#include "machine/c64_core.h"
#include "machine/sound_output.h"
#include "media/d64_bam.h"
#include "media/d64_image.h"
#include "sound/sid.h"
#include "support/low_memory.h"
#include "support/rom_images.h"
#include "video/vic.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ZANTRIX_FUZZ_LSAN 1
#endif
#endif

namespace fuzz {

// Stops the run with a message; libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

// A private folder for files a target writes; made once per process.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/zantrix-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) Fail("no scratch folder");
        std::filesystem::path path(name.data());
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(ScratchFolder(), error);
        });
        return path;
    }();
    return folder;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail("cannot write " + path);
    if (size && std::fwrite(data, 1, size, f) != size) Fail("short write to " + path);
    std::fclose(f);
}

inline void ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
}

// The machine every target shares: on the ROM images of ZANTRIX_ROMS when they load, otherwise on
// zero images (the loaders do not need working ROMs). Silent and unthrottled.
inline TC64Core& Machine() {
    static TC64Core* machine = [] {
        auto images = std::make_unique<TRomImages>();
        std::memset(images.get(), 0, sizeof(TRomImages));
        std::string report;
        const char* roms = std::getenv("ZANTRIX_ROMS");
        if (!roms || !LoadRomImages(roms, *images, report)) std::memset(images.get(), 0, sizeof(TRomImages));
        TC64Core* m = CreateMachine(*images);
#ifdef ZANTRIX_FUZZ_LSAN
        // The machine lives in low memory, which the leak checker does not scan by itself: what
        // the machine points to would count as leaked.
        __lsan_register_root_region(reinterpret_cast<void*>(uintptr_t(0x10000)), kLowMemoryLimit - 0x10000);
#endif
        m->Reset();
        m->SID->SoundGeneration = false;
        m->Sound->SpeedThrottling = false;
        return m;
    }();
    return *machine;
}

// A saved machine state to start each input from: RAM and the ROM images as the machine holds them
// (with the KERNAL patches). Restore also resets the processor and the chips; it skips the work of
// a full reset that inputs cannot undo (memory handler tables, host files, power-on RAM).
struct TMachineState {
    std::vector<uint8_t> Ram, Basic, Kernal;
    void Save(const TC64Core& m) {
        Ram.assign(m.CPU->Ram, m.CPU->Ram + 65536);
        Basic.assign(m.BasicRom, m.BasicRom + sizeof m.BasicRom);
        Kernal.assign(m.KernalRom, m.KernalRom + sizeof m.KernalRom);
    }
    void Restore(TC64Core& m) const {
        std::memcpy(m.CPU->Ram, Ram.data(), Ram.size());
        std::memcpy(m.BasicRom, Basic.data(), Basic.size());
        std::memcpy(m.KernalRom, Kernal.data(), Kernal.size());
        m.CPU->Reset();
        m.SID->Reset();
        m.VIC->Reset();
        m.CIA1->Reset();
        m.CIA2->Reset();
        m.SID->SoundGeneration = false;
        m.Sound->SpeedThrottling = false;
    }
};

inline bool HasRoms() {
    const char* roms = std::getenv("ZANTRIX_ROMS");
    return roms && *roms;
}

// Checks a standard image as a disk operating system would find it at rest: the directory chain and
// every file chain run through valid blocks without meeting each other, each block they use is
// allocated in the BAM, each allocated block (tracks 1-35) is used by them, and every track's free
// count matches its map. An empty string means consistent.
inline std::string CheckImage(const TD64Image& image) {
    uint8_t bam[d64::kBlockSize], block[d64::kBlockSize], dir[d64::kBlockSize];
    if (!image.ReadBlock(d64::kDirectoryTrack, 0, bam)) return "BAM unreadable";
    std::vector<std::string> owner(d64::kMaxBlocks);
    auto claim = [&](int track, int sector, const std::string& who) -> std::string {
        int index = d64::BlockIndex(track, sector);
        if (index < 0)
            return who + " links to invalid block " + std::to_string(track) + "/" + std::to_string(sector);
        if (!owner[size_t(index)].empty())
            return who + " and " + owner[size_t(index)] + " share block " + std::to_string(track) + "/" +
                   std::to_string(sector);
        owner[size_t(index)] = who;
        return std::string();
    };
    std::string problem = claim(d64::kDirectoryTrack, 0, "BAM");
    int track = bam[0], sector = bam[1];
    int entryNumber = 0;
    while (problem.empty() && track != 0) {
        if ((problem = claim(track, sector, "directory")).size()) break;
        if (!image.ReadBlock(track, sector, dir)) return "directory block unreadable";
        for (int k = 0; k < 8 && problem.empty(); ++k, ++entryNumber) {
            const uint8_t* entry = dir + 32 * k;
            if (entry[2] == 0) continue;
            std::string who = "file " + std::to_string(entryNumber);
            int t = entry[3], s = entry[4];
            while (problem.empty() && t != 0) {
                if ((problem = claim(t, s, who)).size()) break;
                if (!image.ReadBlock(t, s, block)) return who + " block unreadable";
                t = block[0];
                s = block[1];
            }
        }
        track = dir[0];
        sector = dir[1];
    }
    if (!problem.empty()) return problem;
    for (int t = 1; t <= d64::kStandardTracks; ++t) {
        uint32_t entry = d64::BamEntry(bam, t);
        int free = 0;
        for (int s = 0; s < d64::SectorsOnTrack(t); ++s) {
            bool isFree = (entry >> (8 + s)) & 1;
            free += isFree;
            const std::string& who = owner[size_t(d64::BlockIndex(t, s))];
            std::string at = std::to_string(t) + "/" + std::to_string(s);
            if (isFree && !who.empty()) return "block " + at + " of " + who + " is free in the BAM";
            if (!isFree && who.empty()) return "block " + at + " is allocated but unused (lost)";
        }
        if (free != int(entry & 0xFF))
            return "track " + std::to_string(t) + " free count differs from its map";
    }
    return std::string();
}

} // namespace fuzz
