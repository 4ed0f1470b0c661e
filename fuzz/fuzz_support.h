// Helpers shared by the fuzz targets: a scratch folder and the one machine.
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

} // namespace fuzz
