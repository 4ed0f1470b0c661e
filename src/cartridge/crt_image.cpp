#include "cartridge/crt_image.h"

#include <algorithm>

namespace {

constexpr size_t kHeaderSize = 0x40;
constexpr size_t kChipHeaderSize = 0x10;
const std::string kSignature = "C64 CARTRIDGE   ";

uint32_t Big16(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 8 | uint8_t(s[at + 1]);
}
uint32_t Big32(const std::string& s, size_t at) {
    return Big16(s, at) << 16 | Big16(s, at + 2);
}

std::string Hex4(uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "$";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += digits[(value >> shift) & 15];
    return text;
}

std::string TrimName(std::string name) {
    name.resize(std::min(name.find('\0'), name.size()));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

} // namespace

bool HasCrtSignature(const std::string& head) {
    return head.compare(0, kSignature.size(), kSignature) == 0;
}

bool ParseCrt(const std::string& file, TCrtImage& image, std::string& problem) {
    image = {};
    if (!HasCrtSignature(file)) return problem = "no CRT signature", false;
    if (file.size() < kHeaderSize) return problem = "the header is cut short", false;
    image.HardwareType = uint16_t(Big16(file, 0x16));
    image.ExromAsserted = file[0x18] == 0;
    image.GameAsserted = file[0x19] == 0;
    image.Name = TrimName(file.substr(0x20, 32));
    // Some images give a header length of $20; the header is never shorter than $40.
    size_t at = std::max<size_t>(Big32(file, 0x10), kHeaderSize);
    while (at + kChipHeaderSize <= file.size()) {
        if (file.compare(at, 4, "CHIP") != 0)
            return problem = "no CHIP packet at offset " + std::to_string(at), false;
        const uint32_t length = Big32(file, at + 4);
        TCrtChip chip;
        chip.Type = uint16_t(Big16(file, at + 8));
        chip.Bank = uint16_t(Big16(file, at + 10));
        chip.Load = uint16_t(Big16(file, at + 12));
        const uint32_t size = Big16(file, at + 14);
        if (size == 0 || size > 0x4000 || chip.Load < 0x8000 || chip.Load + size > 0x10000)
            return problem = "a chip of " + std::to_string(size) + " bytes at " + Hex4(chip.Load) +
                             " lies outside the cartridge space",
                   false;
        if (at + kChipHeaderSize + size > file.size())
            return problem = "the chip at offset " + std::to_string(at) + " is cut short", false;
        chip.Data = file.substr(at + kChipHeaderSize, size);
        image.Chips.push_back(std::move(chip));
        // The packet length counts the header; a smaller one is taken as header and data.
        at += std::max<size_t>(length, kChipHeaderSize + size);
    }
    if (image.Chips.empty()) return problem = "the image holds no chip", false;
    return true;
}

const char* CrtTypeName(uint16_t type) {
    switch (type) {
    case 0: return "normal cartridge";
    case 1: return "Action Replay";
    case 2: return "KCS Power Cartridge";
    case 3: return "Final Cartridge III";
    case 4: return "Simons' BASIC";
    case 5: return "Ocean type 1";
    case 6: return "Expert Cartridge";
    case 7: return "Fun Play";
    case 8: return "Super Games";
    case 9: return "Atomic Power";
    case 10: return "Epyx Fastload";
    case 11: return "Westermann Learning";
    case 12: return "Rex Utility";
    case 13: return "Final Cartridge I";
    case 14: return "Magic Formel";
    case 15: return "C64 Game System";
    case 16: return "Warp Speed";
    case 17: return "Dinamic";
    case 18: return "Zaxxon";
    case 19: return "Magic Desk";
    case 20: return "Super Snapshot 5";
    case 21: return "Comal-80";
    case 32: return "EasyFlash";
    case 36: return "Retro Replay";
    case 60: return "GMod2";
    default: return "";
    }
}
