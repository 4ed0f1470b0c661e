#include "support/rom_images.h"

#include "support/crc32.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#ifdef ZANTRIX_EMBED_ROMS_DIR
// Generated at configure time from the folder given with -DZANTRIX_EMBED_ROMS.
extern const uint8_t kEmbeddedBasic[8192];
extern const uint8_t kEmbeddedCharacters[4096];
extern const uint8_t kEmbeddedKernal[8192];
#endif

namespace {

namespace fs = std::filesystem;

struct RomKind {
    const char* title;
    const char* fileName;
    const char* alias;
    const char* part; // Commodore part number
    uint32_t crc;
};

const RomKind kKinds[3] = {
    {"BASIC", "basic-901226-01.bin", "basic", "901226-01", 0xF833D117},
    {"character ROM", "characters-901225-01.bin", "chargen", "901225-01", 0xEC4272EE},
    {"KERNAL", "kernal-901227-03.bin", "kernal", "901227-03", 0xDBE3E7C7},
};

// The drive's DOS ROM in the order it is looked for.
const RomKind kDriveKinds[3] = {
    {"1541 DOS ROM", "dos1541-325302-01+901229-05.bin", nullptr, "325302-01+901229-05", 0x57224CDE},
    {"1541-II DOS ROM", "dos1541ii-251968-03.bin", nullptr, "251968-03", 0x899FA3C5},
    {"1541 DOS ROM", "dos1541", nullptr, "325302-01+901229-05", 0x57224CDE},
};

struct SearchFolder {
    std::string path;
    std::string origin; // how the folder was named, for messages
};

std::string Hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "$%08X", v);
    return text;
}

std::string ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::vector<SearchFolder> SearchFolders(const std::string& romsOption) {
    std::vector<SearchFolder> folders;
    if (!romsOption.empty()) folders.push_back({romsOption, "--roms"});
    if (const char* env = std::getenv("ZANTRIX_ROMS"); env && *env) folders.push_back({env, "ZANTRIX_ROMS"});
    if (std::string exe = ExecutableFolder(); !exe.empty())
        folders.push_back({(fs::path(exe) / "roms").string(), "beside the executable"});
    if (const char* home = std::getenv("HOME"); home && *home)
        folders.push_back({(fs::path(home) / ".local/share/zantrix/roms").string(), "user data"});
    return folders;
}

// Reads a file of exactly `size` bytes. False with `error` set when it has another size or cannot
// be read.
bool ReadExact(const fs::path& file, uint8_t* data, size_t size, std::string& error) {
    std::error_code ec;
    uintmax_t actual = fs::file_size(file, ec);
    if (ec) {
        error = file.string() + ": cannot be read (" + ec.message() + ")";
        return false;
    }
    if (actual != size) {
        error = file.string() + ": wrong size, " + std::to_string(actual) + " bytes where " +
                std::to_string(size) + " are expected; the file is refused";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(data), std::streamsize(size))) {
        error = file.string() + ": cannot be read";
        return false;
    }
    return true;
}

// The first file of the image in the search folders, under either name; empty if there is none.
std::string FindImage(const std::vector<SearchFolder>& folders, const RomKind& kind) {
    for (const SearchFolder& folder : folders) {
        for (const char* name : {kind.fileName, kind.alias}) {
            if (!name) continue;
            fs::path file = fs::path(folder.path) / name;
            std::error_code ec;
            if (fs::is_regular_file(file, ec)) return file.string();
        }
    }
    return std::string();
}

std::string FolderList(const std::vector<SearchFolder>& folders, const std::string& romsOption) {
    std::string text = "Folders searched:\n";
    for (const SearchFolder& folder : folders)
        text += "  " + folder.path + " (" + folder.origin + ")\n";
    if (romsOption.empty() && !std::getenv("ZANTRIX_ROMS"))
        text += "  (no --roms option, ZANTRIX_ROMS not set)\n";
    return text;
}

std::string g_sources;
std::string g_driveSource;

} // namespace

bool LoadRomImages(const std::string& romsOption, TRomImages& images, std::string& report) {
    report.clear();
    uint8_t* targets[3] = {images.Basic, images.Characters, images.Kernal};
    const size_t sizes[3] = {sizeof images.Basic, sizeof images.Characters, sizeof images.Kernal};
#ifdef ZANTRIX_EMBED_ROMS_DIR
    const uint8_t* embedded[3] = {kEmbeddedBasic, kEmbeddedCharacters, kEmbeddedKernal};
#endif

    std::vector<SearchFolder> folders = SearchFolders(romsOption);
    std::string sources, missing, errors;
    for (int k = 0; k < 3; ++k) {
        const RomKind& kind = kKinds[k];
        std::string source = FindImage(folders, kind);
        if (!source.empty()) {
            std::string error;
            if (!ReadExact(source, targets[k], sizes[k], error)) {
                errors += std::string("zantrix: ") + kind.title + " image " + error + "\n";
                continue;
            }
        }
#ifdef ZANTRIX_EMBED_ROMS_DIR
        if (source.empty()) {
            std::copy(embedded[k], embedded[k] + sizes[k], targets[k]);
            source = "built in";
        }
#endif
        if (source.empty()) {
            missing += std::string("  ") + kind.fileName + " (or " + kind.alias + "): " + kind.title + ", " +
                       std::to_string(sizes[k]) + " bytes\n";
            continue;
        }
        uint32_t crc = Crc32(targets[k], sizes[k]);
        if (crc != kind.crc)
            report += "zantrix: warning: " + source + ": unknown CRC-32 " + Hex32(crc) + " (" + kind.title +
                      " " + kind.part + " has " + Hex32(kind.crc) + "); using it anyway\n";
        sources += std::string(kind.title) + ": " + source + " (CRC-32 " + Hex32(crc) + ")\n";
    }
    g_sources = sources;

    if (!missing.empty()) {
        errors +=
            "zantrix: the Commodore ROM images are missing:\n" + missing + FolderList(folders, romsOption);
        errors += "Put the images in one of these folders, or name their folder with --roms DIR.\n";
    }
    if (!errors.empty()) {
        report = errors + report;
        return false;
    }
    return true;
}

bool LoadDriveRomImage(const std::string& romsOption, TDriveRomImage& image, std::string& report) {
    report.clear();
    g_driveSource.clear();
    std::vector<SearchFolder> folders = SearchFolders(romsOption);
    for (const SearchFolder& folder : folders) {
        for (const RomKind& kind : kDriveKinds) {
            fs::path file = fs::path(folder.path) / kind.fileName;
            std::error_code ec;
            if (!fs::is_regular_file(file, ec)) continue;
            std::string error;
            if (!ReadExact(file, image.Dos, sizeof image.Dos, error)) {
                report = std::string("zantrix: ") + kind.title + " image " + error +
                         "\nzantrix: the true drive is unavailable\n";
                return false;
            }
            uint32_t crc = Crc32(image.Dos, sizeof image.Dos);
            if (crc != kind.crc)
                report += "zantrix: warning: " + file.string() + ": unknown CRC-32 " + Hex32(crc) + " (" +
                          kind.title + " " + kind.part + " has " + Hex32(kind.crc) + "); using it anyway\n";
            g_driveSource = std::string(kind.title) + ": " + file.string() + " (CRC-32 " + Hex32(crc) + ")\n";
            return true;
        }
    }
    report = "zantrix: the 1541 drive ROM image is missing, so the true drive is unavailable:\n";
    for (int k = 0; k < 2; ++k) // the alias is named below
        report += std::string("  ") + kDriveKinds[k].fileName + ": " + kDriveKinds[k].title + ", " +
                  std::to_string(sizeof image.Dos) + " bytes\n";
    report += std::string("  dos1541: either of them\n") + FolderList(folders, romsOption) +
              "Put the image in one of these folders, or name its folder with --roms DIR.\n";
    return false;
}

std::string DescribeRomSources() {
    return g_sources + g_driveSource;
}
