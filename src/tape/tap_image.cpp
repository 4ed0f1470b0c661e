#include "tape/tap_image.h"

#include <algorithm>

#include "support/file_utils.h"

namespace {

constexpr size_t kHeaderSize = 0x14;
const std::string kSignature = "C64-TAPE-RAW";
constexpr uint32_t kUnit = 8; // cycles per step of a pulse byte
constexpr uint32_t kVersion0Pause = 256 * kUnit;
constexpr uintmax_t kLargestImage = 64u << 20; // far beyond a C90 of the densest turbo

} // namespace

bool HasTapSignature(const std::string& head) {
    return head.compare(0, kSignature.size(), kSignature) == 0;
}

bool ParseTap(const std::string& file, TTapImage& image, std::string& problem) {
    image = {};
    if (!HasTapSignature(file)) return problem = "no TAP signature", false;
    if (file.size() < kHeaderSize) return problem = "the header is cut short", false;
    const uint8_t version = uint8_t(file[0x0C]);
    if (version > 2) return problem = "version " + std::to_string(version) + " is unknown", false;
    image.Version = version;
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i)
        size = size << 8 | uint8_t(file[0x10 + i]);
    const size_t end = kHeaderSize + std::min<size_t>(size, file.size() - kHeaderSize);
    image.SizeRepaired = end - kHeaderSize != size;

    bool halfPending = false;
    uint32_t half = 0;
    for (size_t at = kHeaderSize; at < end; ++at) {
        uint32_t cycles = uint8_t(file[at]) * kUnit;
        if (cycles == 0) {
            if (version == 0) {
                cycles = kVersion0Pause;
            } else {
                if (at + 3 >= end) break; // a pause cut by the end of the tape
                cycles = uint8_t(file[at + 1]) | uint32_t(uint8_t(file[at + 2])) << 8 |
                         uint32_t(uint8_t(file[at + 3])) << 16;
                at += 3;
                if (cycles == 0) continue;
            }
        }
        if (version == 2) {
            // Half waves: a pulse is the sum of two.
            if (!halfPending) {
                half = cycles;
                halfPending = true;
                continue;
            }
            cycles += half;
            halfPending = false;
        }
        image.Pulses.push_back(cycles);
    }
    if (image.Pulses.empty()) return problem = "the image holds no pulse", false;
    return true;
}

bool ReadTapFile(const std::string& fileName, TTapImage& image, std::string& problem) {
    const std::string name = ExtractFileName(fileName);
    std::string file;
    switch (ReadFileUpTo(fileName, kLargestImage, file)) {
    case TFileRead::Ok: break;
    case TFileRead::Unreadable: return problem = "cannot read " + name, false;
    case TFileRead::TooLarge: return problem = name + " is a damaged TAP image: larger than any tape", false;
    }
    std::string reason;
    if (!ParseTap(file, image, reason)) return problem = name + " is a damaged TAP image: " + reason, false;
    return true;
}
