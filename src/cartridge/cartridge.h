// A cartridge in the expansion port: its ROM banks, what ROML ($8000-$9FFF) and ROMH ($A000-$BFFF,
// or $E000-$FFFF in the ultimax mode) show, the EXROM and GAME lines, and the registers it has in
// I/O 1 ($DE00-$DEFF) and I/O 2 ($DF00-$DFFF).
//
// Hardware types: 0 normal (8K, 16K or ultimax, by the image's lines), 5 Ocean type 1 ($DE00
// selects the 8K bank), 19 Magic Desk ($DE00 selects the bank, bit 7 switches the cartridge off),
// 32 EasyFlash ($DE00 bank, $DE02 control: bit 0 GAME, bit 1 EXROM, bit 2 GAME from bit 0 instead
// of the boot jumper; 256 bytes of RAM at $DF00). A write that changes the lines or the bank sets
// Changed; the memory map then updates the configuration and drops stale translations.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TCrtImage;
class TStateArchive;

class TCartridge {
  public:
    // The cartridge of an image, or null with the reason when its type is not emulated.
    static std::unique_ptr<TCartridge> Create(const TCrtImage& image, std::string& problem);
    // The cartridge of a CRT file, or null with the reason naming the file ("game.crt is a damaged
    // cartridge image: ...", "game.crt is a cartridge of hardware type 36 (Retro Replay), ...").
    static std::unique_ptr<TCartridge> FromFile(const std::string& fileName, std::string& problem);

    uint16_t Type = 0;
    std::string Name;
    bool ExromAsserted = false, GameAsserted = false;
    bool Changed = false; // set by a register write that changed the lines or the bank

    void Reset();
    // Bank, lines, RAM and flash progress saved or loaded (cartridge_state.cpp); the ROM travels as
    // the image SaveCrt makes.
    void TransferState(TStateArchive& a);
    uint8_t ReadLow(uint32_t address) const { return RomL[address & 0x1FFF]; }
    uint8_t ReadHigh(uint32_t address) const { return RomH[address & 0x1FFF]; }
    // I/O 1 and I/O 2; `open` is what an unanswered read gives (the bus value).
    uint8_t ReadIO(uint32_t address, uint8_t open) const;
    void WriteIO(uint32_t address, uint8_t value);
    // A processor write that reaches ROML or ROMH (the ultimax mode): EasyFlash's flash chips take
    // the AMD command sequences (unlock $AA at $555 and $55 at $2AA, then $A0 program a byte, or
    // $80 and a second unlock, then $30 erase a 64K sector or $10 the chip). The changes stay in
    // memory; FlashChanged says that there are some, SaveCrt writes them out.
    void WriteLow(uint32_t address, uint8_t value) { WriteFlash(0, address, value); }
    void WriteHigh(uint32_t address, uint8_t value) { WriteFlash(1, address, value); }
    bool FlashChanged = false;
    // The cartridge as a CRT image: header and one CHIP packet per bank and chip holding data.
    std::string SaveCrt() const;
    uint32_t Bank() const { return CurrentBank; }

  private:
    void SelectBank(uint32_t bank);
    void SetLines(bool exrom, bool game);
    void WriteFlash(int chip, uint32_t address, uint8_t value);

    std::vector<uint8_t> Rom; // 16K per bank: ROML, then ROMH
    uint32_t Banks = 1;
    uint32_t CurrentBank = 0;
    const uint8_t* RomL = nullptr;
    const uint8_t* RomH = nullptr;
    bool HeaderExrom = false, HeaderGame = false;
    uint8_t Ram[256] = {}; // EasyFlash
    int FlashStep[2] = {}; // progress of each chip's command sequence
    bool FlashErase[2] = {};
};
