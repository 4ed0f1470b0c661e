#include "loaders/sid_tune.h"

#include <cstring>
#include <vector>

#include "cpu/cpu.h"
#include "loaders/tune_screen.h"
#include "machine/c64_core.h"
#include "media/o65_relocator.h"
#include "media/player_driver_images.h"
#include "sound/sid.h"
#include "support/qiva_stream.h"

namespace {

// Every store goes through the processor's writes in the current configuration, so bytes
// meant for $D000-$DFFF reach the I/O chips.
void Store(TC64Core& m, uint32_t address, uint8_t value) {
    m.CPU->WriteByte(address & 0xFFFF, value);
}
void Store16(TC64Core& m, uint32_t address, uint16_t value) {
    Store(m, address, uint8_t(value));
    Store(m, address + 1, uint8_t(value >> 8));
}
void StoreBytes(TC64Core& m, uint32_t address, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; i++)
        Store(m, address + uint32_t(i), bytes[i]);
}
void StoreData(TC64Core& m) {
    StoreBytes(m, m.Tune.LoadAddress, reinterpret_cast<const uint8_t*>(m.Tune.Data.data()),
               m.Tune.Data.size());
}

void PatchBasic(TC64Core& m, uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        m.BasicRom[address++ - 0xA000] = b;
}

// Memory configuration that shows RAM, or the ROM a routine needs, at its address.
uint8_t ConfigurationFor(uint16_t address) {
    if (address == 0) return 0;
    if (address < 0xA000) return 0x37;
    if (address < 0xD000) return 0x36;
    if (address < 0xE000) return 0x34;
    return 0x35;
}

// Speed bit of a 1-based song; songs past 32 share bit 31.
uint8_t SpeedBit(const TTune& tune, uint32_t song) {
    uint32_t bit = song - 1 < 32 ? song - 1 : 31;
    return uint8_t((tune.Speed >> bit) & 1);
}

bool Relocated(const uint8_t* image, uint32_t size, uint16_t base, std::vector<uint8_t>& copy,
               TO65Text& text) {
    copy.assign(image, image + size);
    return RelocateO65(copy.data(), size, base, text);
}

// Both drivers return the number of bytes of driver code stored at the area's start (0: none).
uint32_t StartDriverB(TC64Core& m, uint32_t song) {
    const uint32_t d = uint32_t(m.Tune.StartPage) << 8;
    for (uint32_t a = 0; a < 0x800; a++)
        Store(m, a, 0);
    std::vector<uint8_t> image;
    TO65Text text;
    if (!Relocated(PlayerDriverB, PlayerDriverBSize, uint16_t(d), image, text)) return 0;
    StoreBytes(m, d, text.Text, text.Length);
    StoreData(m);

    Store(m, d + 12, 0);
    Store(m, d + 13, uint8_t(m.Tune.Songs));
    Store16(m, d + 14, m.Tune.LoadAddress);
    Store16(m, d + 16, m.Tune.InitAddress);
    Store16(m, d + 18, m.Tune.PlayAddress);
    Store16(m, d + 20, uint16_t(m.Tune.Speed));
    Store16(m, d + 22, uint16_t(m.Tune.Speed >> 16));
    Store(m, d + 24, 1);

    // A cartridge signature at $8000 makes the KERNAL's reset jump to the driver, which puts
    // the saved bytes back.
    for (uint32_t i = 0; i < 9; i++)
        Store(m, d + 3 + i, m.CPU->ReadByte(0x8000 + i));
    Store16(m, 0x8000, uint16_t(d));
    Store16(m, 0x8002, 0);
    StoreBytes(m, 0x8004, reinterpret_cast<const uint8_t*>("\xC3\xC2\xCD\x38\x30"), 5);
    Store(m, d + 12, uint8_t(song));
    m.CPU->Reset();
    return text.Length;
}

uint32_t StartDriverA(TC64Core& m, uint32_t song) {
    if (m.Tune.Mode == TTuneMode::RsidBasic) m.Tune.StartPage = 4, m.Tune.PageLength = 3;
    const uint32_t d = uint32_t(m.Tune.StartPage) << 8;
    std::vector<uint8_t> image;
    TO65Text text;
    if (!Relocated(PlayerDriverA, PlayerDriverASize, uint16_t(d - 10), image, text) || text.Length < 10 + 13)
        return 0;
    auto vector = [&](int n) { return uint16_t(text.Text[2 * n] | text.Text[2 * n + 1] << 8); };
    const uint16_t reset = vector(0), irq = vector(1), brk = vector(2), nmi = vector(3), stop = vector(4);
    StoreBytes(m, d, text.Text + 10, text.Length - 10);

    m.KernalRom[0x1FFC] = uint8_t(reset);
    m.KernalRom[0x1FFD] = uint8_t(reset >> 8);
    if (m.Tune.Mode == TTuneMode::DriverA) {
        Store16(m, 0x0314, irq);
        Store16(m, 0x0316, brk);
        Store16(m, 0x0318, nmi);
    } else if (m.Tune.Mode == TTuneMode::RsidA) {
        Store16(m, 0x0314, irq);
    }
    if (m.Tune.Mode == TTuneMode::RsidBasic) {
        PatchBasic(m, 0xBF53,
                   {0xA9, uint8_t(song - 1), 0x8D, 0x0C, 0x03, 0x20, 0x2C, 0xA8, 0x4C, 0xB1, 0xA7});
        PatchBasic(m, 0xA474, {0x20, 0x59, 0xA6, 0x4C, 0xAE, 0xA7});
        PatchBasic(m, 0xA7AE, {0x4C, 0x53, 0xBF});
    } else {
        Store16(m, 0x0328, stop);
        PatchBasic(m, 0xA474, {0x20, 0x59, 0xA6, 0x4C, 0xAE, 0xA7});
        PatchBasic(m, 0xA7AE, {0x4C, 0xE1, 0xFF});
    }

    const bool psid = m.Tune.Mode == TTuneMode::DriverA;
    Store(m, d + 0, uint8_t(song - 1));
    Store(m, d + 1, SpeedBit(m.Tune, song));
    Store16(m, d + 2, m.Tune.Mode == TTuneMode::RsidBasic ? 0xBF55 : m.Tune.InitAddress);
    Store16(m, d + 4, m.Tune.PlayAddress);
    Store(m, d + 6, 0x22);
    Store(m, d + 7, 0x44);
    Store(m, d + 8, psid ? ConfigurationFor(m.Tune.InitAddress) : 0);
    Store(m, d + 9, psid ? ConfigurationFor(m.Tune.PlayAddress) : 0);
    Store(m, d + 11, m.Tune.Mode == TTuneMode::RsidA ? 0 : 4);

    const uint16_t end = uint16_t(m.Tune.LoadAddress + m.Tune.Data.size());
    Store16(m, 0x2D, end);
    Store16(m, 0x2F, end);
    Store16(m, 0x31, end);
    Store16(m, 0xAC, m.Tune.LoadAddress);
    Store16(m, 0xAE, end);
    StoreData(m);

    if (m.Tune.Mode == TTuneMode::RsidBasic)
        m.CPU->PC = 0xBF53;
    else
        m.CPU->Reset();
    return text.Length - 10;
}

} // namespace

bool LoadTune(TC64Core& m, TQivaStream& stream) {
    m.Tune = TTune{};
    int32_t start = stream.Position(), size = stream.Size();
    if (start < 0 || size < start || size - start > 0x10000 + 124) return false;
    std::string file(size_t(size - start), '\0');
    if (stream.Read(file.data(), int32_t(file.size())) != int32_t(file.size())) return false;

    TTune tune;
    if (!ParseTune(file, tune) || !ChooseDriverArea(tune)) return false;
    m.Tune = std::move(tune);
    // Flags bits 4-5 name the chip the tune was made for: 1 the 6581, 2 the 8580 (3: either).
    const uint32_t chip = (m.Tune.Flags >> 4) & 3;
    if (chip == 1) m.SID->Model = 6581;
    if (chip == 2) m.SID->Model = 8580;
    StartTune(m, m.Tune.StartSong);
    return true;
}

void StartTune(TC64Core& m, uint32_t song) {
    if (m.Tune.Data.empty()) return;
    if (song == 0 || song > m.Tune.Songs) song = 1;
    const uint32_t driverLength =
        m.Tune.Mode == TTuneMode::DriverB ? StartDriverB(m, song) : StartDriverA(m, song);
    if (driverLength == 0) return;
    m.Tune.Playing = true;
    m.Tune.CurrentSong = uint16_t(song);
    // A BASIC tune prints on the screen itself.
    if (m.Tune.Mode != TTuneMode::RsidBasic)
        ShowTuneScreen(m, song, uint32_t(m.Tune.StartPage) << 8, driverLength);
    m.CPU->InvalidateAll();
}
