#include "cartridge/cartridge.h"

#include "cartridge/crt_image.h"
#include "support/file_utils.h"

#include <algorithm>
#include <cstring>

namespace {

enum : uint16_t {
    kNormal = 0,
    kActionReplay = 1,
    kFinal3 = 3,
    kSimons = 4,
    kOcean = 5,
    kMagicDesk = 19,
    kEasyFlash = 32,
    kRetroReplay = 36,
};
constexpr uint32_t kBankSize = 0x4000;
constexpr uint32_t kMaxBanks = 256;

constexpr uintmax_t kLargestImage = 8u << 20; // 256 banks of 16K and their packet headers

bool Emulated(uint16_t type) {
    switch (type) {
    case kNormal:
    case kActionReplay:
    case kFinal3:
    case kSimons:
    case kOcean:
    case kMagicDesk:
    case kEasyFlash:
    case kRetroReplay: return true;
    default: return false;
    }
}

bool IsReplay(uint16_t type) {
    return type == kActionReplay || type == kRetroReplay;
}

} // namespace

std::unique_ptr<TCartridge> TCartridge::FromFile(const std::string& fileName, std::string& problem) {
    const std::string name = ExtractFileName(fileName);
    std::string file;
    switch (ReadFileUpTo(fileName, kLargestImage, file)) {
    case TFileRead::Ok: break;
    case TFileRead::Unreadable: problem = "cannot read " + name; return nullptr;
    case TFileRead::TooLarge:
        problem = name + " is a damaged cartridge image: larger than any cartridge";
        return nullptr;
    }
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
    if (!Emulated(type)) {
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
    if (IsReplay(type)) cart->CartRam.assign(type == kActionReplay ? 0x2000 : 0x8000, 0);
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

// The cartridge's RAM (Action and Retro Replay) keeps its bytes across resets.
void TCartridge::Reset() {
    std::memset(Ram, 0, sizeof Ram);
    CurrentBank = 0;
    Control = 0;
    Frozen = Disabled = RamAtLow = NmiPulled = false;
    ExtendedWritten = AllowBank = NoFreeze = ReuMapping = false;
    SelectBank(0);
    switch (Type) {
    case kEasyFlash: SetLines(false, true); break; // the boot jumper: ultimax
    case kActionReplay:
    case kRetroReplay: MapReplay(); break; // register 0: the 8K mode
    case kFinal3:
    case kSimons: SetLines(true, true); break; // the 16K mode
    default: SetLines(HeaderExrom, HeaderGame); break;
    }
    NmiRequested = false;
    Changed = false;
}

bool TCartridge::HasFreezeButton() const {
    return IsReplay(Type) || Type == kFinal3;
}

bool TCartridge::Freeze() {
    if (!HasFreezeButton() || Frozen || (Type == kRetroReplay && NoFreeze)) return false;
    Frozen = true;
    Disabled = false; // on again (Action and Retro Replay), the register visible again (FC III)
    if (IsReplay(Type)) {
        Control = 0x20; // bank 0, RAM at ROML
        RamAtLow = true;
        MapReplay();
    } else {
        SetLines(false, true); // GAME pulled: the ultimax mode, the bank kept
    }
    NmiRequested = true;
    return true;
}

void TCartridge::SelectBank(uint32_t bank) {
    if (bank >= Banks) bank %= Banks;
    if (bank != CurrentBank) Changed = true;
    CurrentBank = bank;
    const uint8_t* base = Rom.data() + size_t(bank) * kBankSize;
    RomL = base;
    // Ocean's 8K banks show at $A000 too when the image runs in the 16K mode; the Action and Retro
    // Replay's 8K banks at $A000 and $E000.
    RomH = Type == kOcean || IsReplay(Type) ? base : base + 0x2000;
}

// The RAM byte behind offset (0-$1FFF) of the window that I/O 1 or I/O 2 opens: the Retro Replay
// banks it with ROML only when allowed.
uint8_t* TCartridge::ReplayRamPage(uint32_t offset) {
    const uint32_t bank = Type == kRetroReplay && AllowBank ? CurrentBank & 3 : 0;
    return &CartRam[bank * 0x2000 + (offset & 0x1FFF)];
}

// The Action and Retro Replay's lines, bank and ROML from the register, the freeze and the switch.
void TCartridge::MapReplay() {
    const uint8_t* before = RomL;
    const uint8_t c = Control;
    SelectBank(((c >> 3) & 3) | (Type == kRetroReplay ? (c >> 5) & 4 : 0));
    LowRam = nullptr;
    if (RamAtLow) LowRam = &CartRam[Type == kRetroReplay ? (CurrentBank & 3) * 0x2000 : 0];
    if (LowRam) RomL = LowRam;
    if (RomL != before) Changed = true;
    if (Disabled)
        SetLines(false, false);
    else if (Frozen)
        SetLines(false, true);
    else
        SetLines((c & 2) == 0, (c & 1) != 0);
}

void TCartridge::WriteReplay(uint32_t address, uint8_t value) {
    if (Disabled) return;
    const uint32_t low = address & 0xFF;
    if ((address & 0xFF00) == 0xDF00) {
        if (RamAtLow && !(Type == kRetroReplay && ReuMapping)) *ReplayRamPage(0x1F00 + low) = value;
        return;
    }
    // The Action Replay's register fills I/O 1; the Retro Replay's two sit at $DE00 and $DE01.
    if (Type == kActionReplay || low == 0) {
        Control = value;
        RamAtLow = (value & 0x20) != 0;
        if (value & 0x40) Frozen = false;
        if (value & 4) Disabled = true;
        MapReplay();
    } else if (low == 1) {
        if (!ExtendedWritten) {
            ExtendedWritten = true;
            AllowBank = (value & 2) != 0;
            NoFreeze = (value & 4) != 0;
            ReuMapping = (value & 0x40) != 0;
        }
        Control = uint8_t((Control & ~0x98) | (value & 0x98)); // the bank bits mirror $DE00's
        MapReplay();
    } else if (ReuMapping && RamAtLow) {
        *ReplayRamPage(0x1E00 + low) = value;
    }
}

uint8_t TCartridge::ReadReplay(uint32_t address, uint8_t open) {
    if (Disabled) return open;
    const uint32_t low = address & 0xFF;
    uint32_t offset = 0x1F00 + low;
    if ((address & 0xFF00) == 0xDE00) {
        if (Type == kActionReplay) {
            WriteReplay(address, open);
            return open;
        }
        if (low <= 1) {
            const uint32_t bank = CurrentBank;
            return uint8_t((bank & 3) << 3 | (bank & 4) << 5 | (AllowBank ? 2 : 0) | (ReuMapping ? 0x40 : 0));
        }
        if (!ReuMapping) return open;
        offset = 0x1E00 + low;
    } else if (Type == kRetroReplay && ReuMapping) {
        return open;
    }
    return RamAtLow ? *ReplayRamPage(offset) : RomH[offset];
}

// Final Cartridge III's register at $DFFF; the rest of I/O 1 and I/O 2 is ROM.
void TCartridge::WriteFinal(uint32_t address, uint8_t value) {
    if ((address & 0xFFFF) != 0xDFFF || Disabled) return;
    Control = value;
    SelectBank(value & 3);
    SetLines((value & 0x10) == 0, (value & 0x20) == 0);
    Disabled = (value & 0x80) != 0;
    const bool pulled = (value & 0x40) == 0;
    if (pulled && !NmiPulled) NmiRequested = true;
    NmiPulled = pulled;
    if (!pulled) Frozen = false;
}

void TCartridge::WriteLow(uint32_t address, uint8_t value) {
    if (LowRam)
        LowRam[address & 0x1FFF] = value;
    else
        WriteFlash(0, address, value);
}

void TCartridge::SetLines(bool exrom, bool game) {
    if (exrom != ExromAsserted || game != GameAsserted) Changed = true;
    ExromAsserted = exrom;
    GameAsserted = game;
}

uint8_t TCartridge::ReadIO(uint32_t address, uint8_t open) {
    const bool io1 = (address & 0xFF00) == 0xDE00;
    switch (Type) {
    case kEasyFlash: return io1 ? open : Ram[address & 0xFF];
    case kActionReplay:
    case kRetroReplay: return ReadReplay(address, open);
    case kFinal3: return RomL[(io1 ? 0x1E00 : 0x1F00) + (address & 0xFF)];
    case kSimons:
        if (io1) SetLines(true, false);
        return open;
    default: return open;
    }
}

void TCartridge::WriteIO(uint32_t address, uint8_t value) {
    const bool io1 = (address & 0xFF00) == 0xDE00;
    switch (Type) {
    case kActionReplay:
    case kRetroReplay: WriteReplay(address, value); break;
    case kFinal3: WriteFinal(address, value); break;
    case kSimons:
        if (io1) SetLines(true, true);
        break;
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
