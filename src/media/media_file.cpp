#include "media/media_file.h"

#include "cartridge/cartridge.h"
#include "cartridge/crt_image.h"
#include "media/d64_image.h"
#include "media/g64_image.h"
#include "media/sid_tune_header.h"
#include "media/t64_image.h"
#include "support/file_utils.h"
#include "tape/tap_image.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr uintmax_t kLargestTune = 124 + 0x10000; // header and a full 64 KB of data
constexpr uintmax_t kLargestT64 = 16u << 20;      // far beyond any real archive

struct TForeignFormat {
    const char* Extension; // upper case, with the dot
    const char* Signature; // at offset 0; nullptr when the format has none
    const char* What;
};

// Formats with a signature are recognised by it under any name; the others by their extension.
const TForeignFormat kForeignFormats[] = {
    {".D71", nullptr, "a D71 (1571) disk image; the 1541 here reads D64 images only"},
    {".D81", nullptr, "a D81 (1581) disk image; the 1541 here reads D64 images only"},
};

bool HasSignature(const char* head, uintmax_t size, const TForeignFormat& format) {
    return format.Signature && size >= std::strlen(format.Signature) &&
           std::memcmp(head, format.Signature, std::strlen(format.Signature)) == 0;
}

TMediaFile Refuse(const std::string& name, const std::string& what) {
    return {TMediaKind::Refused, name + " is " + what};
}

} // namespace

TMediaFile ClassifyMediaFile(const std::string& path) {
    std::string name = ExtractFileName(path);
    std::error_code code;
    uintmax_t size = std::filesystem::file_size(path, code);
    std::ifstream in(path, std::ios::binary);
    if (code || !in || !std::filesystem::is_regular_file(path, code))
        return {TMediaKind::Refused, "cannot read " + name};
    char head[64] = {};
    in.read(head, sizeof head);
    std::string extension = UpperText(ExtractFileExt(path));
    if (HasG64Signature(reinterpret_cast<const uint8_t*>(head), size) || extension == ".G64") {
        uint8_t tables[g64::kHeaderSize + 8 * g64::kMaxHalfTracks] = {};
        in.clear();
        in.seekg(0);
        in.read(reinterpret_cast<char*>(tables), sizeof tables);
        g64::TLayout layout;
        std::string problem;
        if (!g64::ParseHeader(tables, size_t(in.gcount()), size, layout, problem))
            return Refuse(name, problem);
        return {TMediaKind::DiskImage, ""};
    }

    for (const TForeignFormat& format : kForeignFormats)
        if (HasSignature(head, size, format)) return Refuse(name, format.What);
    for (const TForeignFormat& format : kForeignFormats)
        if (extension == format.Extension) return Refuse(name, format.What);

    if (HasCrtSignature(std::string(head, sizeof head)) || extension == ".CRT") {
        std::string problem;
        if (!TCartridge::FromFile(path, problem)) return {TMediaKind::Refused, problem};
        return {TMediaKind::Cartridge, ""};
    }
    if (HasTapSignature(std::string(head, sizeof head)) || extension == ".TAP") {
        TTapImage image;
        std::string problem;
        if (!ReadTapFile(path, image, problem)) return {TMediaKind::Refused, problem};
        return {TMediaKind::TapeImage, ""};
    }
    if (HasT64Signature(std::string(head, sizeof head)) || extension == ".T64") {
        std::string file;
        if (size <= kLargestT64) {
            in.clear();
            in.seekg(0);
            file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        TT64Image image;
        std::string problem = "larger than any T64 archive";
        if (size > kLargestT64 || !ParseT64(file, image, problem))
            return Refuse(name, "a damaged T64 archive: " + problem);
        return {TMediaKind::TapeArchive, ""};
    }
    if (extension == ".D64") {
        if (size < d64::kStandardSize)
            return Refuse(name, "no readable D64 disk image: " + std::to_string(size) +
                                    " bytes, fewer than " + std::to_string(d64::kStandardSize));
        return {TMediaKind::DiskImage, ""};
    }
    if (size >= 4 && (std::memcmp(head, "PSID", 4) == 0 || std::memcmp(head, "RSID", 4) == 0)) {
        std::string file;
        if (size <= kLargestTune) {
            file.resize(size_t(size));
            in.clear();
            in.seekg(0);
            in.read(file.data(), std::streamsize(size));
        }
        TTune tune;
        if (!ParseTune(file, tune))
            return Refuse(name, "a SID tune this player cannot play (an unknown version, MUS data, or data "
                                "beyond $FFFF)");
        return {TMediaKind::Tune, ""};
    }
    bool p00 = size >= 8 && std::memcmp(head, "C64File", 8) == 0;
    if (size < (p00 ? 29u : 3u)) return Refuse(name, "too short to be a program");
    return {TMediaKind::Program, ""};
}

bool IsForeignMediaFile(const std::string& path) {
    const std::string extension = UpperText(ExtractFileExt(path));
    for (const TForeignFormat& format : kForeignFormats)
        if (extension == format.Extension) return true;
    std::error_code code;
    const uintmax_t size = std::filesystem::file_size(path, code);
    std::ifstream in(path, std::ios::binary);
    if (code || !in) return false;
    char head[64] = {};
    in.read(head, sizeof head);
    for (const TForeignFormat& format : kForeignFormats)
        if (HasSignature(head, size, format)) return true;
    return false;
}
