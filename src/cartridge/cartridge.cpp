#include "cartridge/cartridge.h"

#include "cartridge/crt_image.h"
#include "support/file_utils.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

enum : uint16_t { kNormal = 0, kOcean = 5, kMagicDesk = 19, kEasyFlash = 32 };
constexpr uint32_t kBankSize = 0x4000;
constexpr uint32_t kMaxBanks = 256;

constexpr uintmax_t kLargestImage = 8u << 20; // 256 banks of 16K and their packet headers

} // namespace

std::unique_ptr<TCartridge> TCartridge::FromFile(const std::string& fileName, std::string& problem) {
    const std::string name = ExtractFileName(fileName);
    std::error_code code;
    const uintmax_t size = std::filesystem::file_size(fileName, code);
    std::ifstream in(fileName, std::ios::binary);
    if (code || !in) {
        problem = "cannot read " + name;
        return nullptr;
    }
    if (size > kLargestImage) {
        problem = name + " is a damaged cartridge image: larger than any cartridge";
        return nullptr;
    }
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TCrtImage image;
    std::string reason;
    if (!ParseCrt(file, image, reason)) {
        problem = name + " is a damaged cartridge image: " + reason;
        return nullptr;
    }
    std::unique_ptr<TCartridge> cartridge = TCartridge::Create(image, reason);
    if (!cartridge) problem = name + " is " + reason;
    return cartridge;
}

std::unique_ptr<TCartridge> TCartridge::Create(const TCrtImage& image, std::string& problem) {
    const uint16_t type = image.HardwareType;
    if (type != kNormal && type != kOcean && type != kMagicDesk && type != kEasyFlash) {
        const std::string name = CrtTypeName(type);
        problem = "a cartridge of hardware type " + std::to_string(type) +
                  (name.empty() ? "" : " (" + name + ")") + ", which this C64 does not emulate";
        return nullptr;
    }
    auto cart = std::make_unique<TCartridge>();
    cart->Type = type;
    cart->Name = image.Name;
    cart->HeaderExrom = image.ExromAsserted;
    cart->HeaderGame = image.GameAsserted;
    uint32_t banks = 1;
    for (const TCrtChip& chip : image.Chips)
        banks = std::max<uint32_t>(banks, chip.Bank + 1u);
    if (banks > kMaxBanks) {
        problem =
            "a cartridge of " + std::to_string(banks) + " banks, more than " + std::to_string(kMaxBanks);
        return nullptr;
    }
    if (type == kEasyFlash) banks = std::max(banks, 64u); // its two flash chips, whatever the image holds
    cart->Banks = banks;
    cart->Rom.assign(size_t(banks) * kBankSize, 0xFF); // erased flash, unfilled ROM sockets
    for (const TCrtChip& chip : image.Chips) {
        // $8000-$BFFF fill ROML and ROMH in order; $E000-$FFFF is ROMH (ultimax).
        uint32_t offset = chip.Load >= 0xE000 ? 0x2000 + (chip.Load & 0x1FFF) : chip.Load - 0x8000u;
        if (chip.Load >= 0xC000 && chip.Load < 0xE000) continue; // no chip answers there
        // An Ocean bank is one 8K chip that shows at $8000 and at $A000 (256K images load their
        // upper banks at $A000).
        if (type == kOcean && chip.Load == 0xA000) offset = 0;
        uint8_t* bank = cart->Rom.data() + size_t(chip.Bank) * kBankSize;
        const uint32_t size = uint32_t(std::min<size_t>(chip.Data.size(), kBankSize - offset));
        std::memcpy(bank + offset, chip.Data.data(), size);
        // A 4K chip shows in both halves of its 8K window.
        if (size == 0x1000) std::memcpy(bank + (offset ^ 0x1000), chip.Data.data(), size);
    }
    cart->Reset();
    return cart;
}

void TCartridge::Reset() {
    std::memset(Ram, 0, sizeof Ram);
    CurrentBank = 0;
    SelectBank(0);
    switch (Type) {
    case kEasyFlash: SetLines(false, true); break; // the boot jumper: ultimax
    default: SetLines(HeaderExrom, HeaderGame); break;
    }
    Changed = false;
}

void TCartridge::SelectBank(uint32_t bank) {
    if (bank >= Banks) bank %= Banks;
    if (bank != CurrentBank) Changed = true;
    CurrentBank = bank;
    const uint8_t* base = Rom.data() + size_t(bank) * kBankSize;
    RomL = base;
    // Ocean's 8K banks show at $A000 too when the image runs in the 16K mode.
    RomH = Type == kOcean ? base : base + 0x2000;
}

void TCartridge::SetLines(bool exrom, bool game) {
    if (exrom != ExromAsserted || game != GameAsserted) Changed = true;
    ExromAsserted = exrom;
    GameAsserted = game;
}

uint8_t TCartridge::ReadIO(uint32_t address, uint8_t open) const {
    if (Type == kEasyFlash && (address & 0xFF00) == 0xDF00) return Ram[address & 0xFF];
    return open;
}

void TCartridge::WriteIO(uint32_t address, uint8_t value) {
    const bool io1 = (address & 0xFF00) == 0xDE00;
    switch (Type) {
    case kOcean:
        if (io1) SelectBank(value & 0x3F);
        break;
    case kMagicDesk:
        if (io1) {
            SelectBank(value & 0x7F);
            SetLines(!(value & 0x80), false);
        }
        break;
    case kEasyFlash:
        if (!io1) {
            Ram[address & 0xFF] = value;
        } else if ((address & 0xFF) == 0) {
            SelectBank(value & 0x3F);
        } else if ((address & 0xFF) == 2) {
            const bool game = (value & 4) ? (value & 1) != 0 : true; // the boot jumper asserts GAME
            SetLines((value & 2) != 0, game);
        }
        break;
    default: break;
    }
}

// The flash chip's command decoder; the chip's address bits 0-11 decide the unlock cycles.
void TCartridge::WriteFlash(int chip, uint32_t address, uint8_t value) {
    if (Type != kEasyFlash) return;
    int& step = FlashStep[chip];
    const uint32_t low = address & 0x7FF;
    if (value == 0xF0) { // reset to reading
        step = 0;
        return;
    }
    switch (step) {
    case 0:
    case 3: step = (low == 0x555 && value == 0xAA) ? step + 1 : 0; break;
    case 1:
    case 4: step = (low == 0x2AA && value == 0x55) ? step + 1 : 0; break;
    case 2:
        step = 0;
        if (low == 0x555 && value == 0xA0) step = 6; // program the next byte
        if (low == 0x555 && value == 0x80) step = 3; // erase: a second unlock follows
        break;
    case 5: {
        step = 0;
        const size_t half = size_t(chip) * 0x2000;
        if (low == 0x555 && value == 0x10) {
            for (uint32_t bank = 0; bank < Banks; ++bank)
                std::memset(Rom.data() + bank * kBankSize + half, 0xFF, 0x2000);
            FlashChanged = true;
        } else if (value == 0x30) {
            // A sector is 64K of the chip: eight banks.
            const uint32_t first = CurrentBank & ~7u;
            for (uint32_t bank = first; bank < std::min(first + 8, Banks); ++bank)
                std::memset(Rom.data() + bank * kBankSize + half, 0xFF, 0x2000);
            FlashChanged = true;
        }
        break;
    }
    case 6: {
        step = 0;
        // Programming can only clear bits.
        uint8_t& cell = Rom[size_t(CurrentBank) * kBankSize + size_t(chip) * 0x2000 + (address & 0x1FFF)];
        cell &= value;
        FlashChanged = true;
        break;
    }
    default: step = 0; break;
    }
}

std::string TCartridge::SaveCrt() const {
    auto put16 = [](std::string& s, uint32_t v) {
        s += char(v >> 8);
        s += char(v & 0xFF);
    };
    std::string file = "C64 CARTRIDGE   ";
    put16(file, 0);
    put16(file, 0x40);
    put16(file, 0x0100);
    put16(file, Type);
    file += char(HeaderExrom ? 0 : 1);
    file += char(HeaderGame ? 0 : 1);
    file += std::string(6, '\0');
    std::string name = Name.substr(0, 32);
    file += name + std::string(32 - name.size(), '\0');
    const bool ultimaxHigh = Type == kEasyFlash || (!HeaderExrom && HeaderGame);
    for (uint32_t bank = 0; bank < Banks; ++bank)
        for (int chip = 0; chip < 2; ++chip) {
            const uint8_t* data = Rom.data() + bank * kBankSize + chip * 0x2000;
            // Erased chips are left out, as EasyFlash images do.
            if (std::all_of(data, data + 0x2000, [](uint8_t b) { return b == 0xFF; })) continue;
            file += "CHIP";
            put16(file, 0);
            put16(file, 0x2010);
            put16(file, Type == kEasyFlash ? 2 : 0);
            put16(file, bank);
            put16(file, chip == 0 ? 0x8000 : (ultimaxHigh ? 0xE000 : 0xA000));
            put16(file, 0x2000);
            file.append(reinterpret_cast<const char*>(data), 0x2000);
        }
    return file;
}
