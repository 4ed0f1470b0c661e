// A cartridge in the expansion port: its ROM banks, what ROML ($8000-$9FFF) and ROMH ($A000-$BFFF,
// or $E000-$FFFF in the ultimax mode) show, the EXROM and GAME lines, and the registers it has in
// I/O 1 ($DE00-$DEFF) and I/O 2 ($DF00-$DFFF).
//
// Hardware types: 0 normal (8K, 16K or ultimax, by the image's lines), 5 Ocean type 1 ($DE00
// selects the 8K bank), 19 Magic Desk ($DE00 selects the bank, bit 7 switches the cartridge off),
// 32 EasyFlash ($DE00 bank, $DE02 control: bit 0 GAME, bit 1 EXROM, bit 2 GAME from bit 0 instead
// of the boot jumper; 256 bytes of RAM at $DF00).
//
// 1 Action Replay and 36 Retro Replay: 8K ROM banks (4 and 8) that show at ROML and ROMH alike,
// 8K and 32K of RAM. $DE00 (write): bit 0 asserts GAME, bit 1 releases EXROM, bit 2 switches the
// cartridge off until a reset or a freeze, bits 3-4 (and 7 on the Retro Replay) the bank, bit 5 RAM
// in place of ROM at ROML and in I/O 2, bit 6 ends the freeze. I/O 2 shows the last page of ROML's
// 8K. The Action Replay decodes no R/W line: a read of I/O 1 writes the bus value into its register.
// The Retro Replay reads its state at $DE00/$DE01 and has an extended register at $DE01, whose
// bits 1 (RAM banks in I/O 2 too), 2 (no freeze) and 6 (the REU-compatible map: the RAM/ROM window
// at $DE02-$DEFF instead of I/O 2) can be written once after a reset. The freeze button pulls the NMI
// line and maps the ultimax mode, bank 0 and RAM at ROML; the lines stay in the ultimax mode until
// a write with bit 6 ends the freeze.
//
// 3 Final Cartridge III: four 16K banks, I/O 1 and I/O 2 show the last two pages of ROML's bank;
// the register at $DFFF (write): bits 0-1 bank, 4 EXROM and 5 GAME (0 asserts), 6 the NMI line (0
// pulls it), 7 hides the register until a reset or a freeze. The freeze button pulls the NMI line and
// asserts GAME (the ultimax mode, bank kept) until the next register write.
//
// 4 Simons' BASIC: 16K, in the 16K mode after a reset; a read of I/O 1 switches ROMH off (the 8K
// mode), a write switches it on again.
//
// A read or write that changes the lines or what ROML and ROMH show sets Changed; the memory map
// then updates the configuration and drops stale translations. A pull of the NMI line sets
// NmiRequested, which the memory map hands to the machine.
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
    bool NmiRequested = false; // set when the cartridge pulled the NMI line
    uint8_t ReadLow(uint32_t address) const { return RomL[address & 0x1FFF]; }
    uint8_t ReadHigh(uint32_t address) const { return RomH[address & 0x1FFF]; }
    // I/O 1 and I/O 2; `open` is what an unanswered read gives (the bus value). Some cartridges
    // act on reads (Simons' BASIC, the Action Replay's register).
    uint8_t ReadIO(uint32_t address, uint8_t open);
    void WriteIO(uint32_t address, uint8_t value);
    // A processor write that reaches ROML or ROMH (the ultimax mode): the RAM at ROML of the
    // Action and Retro Replay, or EasyFlash's flash chips, which take the AMD command sequences
    // (unlock $AA at $555 and $55 at $2AA, then $A0 program a byte, or $80 and a second unlock,
    // then $30 erase a 64K sector or $10 the chip). The flash changes stay in memory; FlashChanged
    // says that there are some, SaveCrt writes them out.
    void WriteLow(uint32_t address, uint8_t value);
    void WriteHigh(uint32_t address, uint8_t value) { WriteFlash(1, address, value); }
    bool FlashChanged = false;
    // The cartridge as a CRT image: header and one CHIP packet per bank and chip holding data.
    std::string SaveCrt() const;
    uint32_t Bank() const { return CurrentBank; }
    // The freeze button: the cartridge's freeze mapping and a pull of the NMI line. False, changing
    // nothing, for a type without the button, a Retro Replay told to ignore it, or a freeze that
    // has not been ended yet.
    bool Freeze();
    bool HasFreezeButton() const;
    // What the video chip sees where the PLA gives it ROMH (the ultimax mode, $3000-$3FFF of each
    // bank): the upper 4K of ROMH's 8K.
    const uint8_t* VideoHigh() const { return RomH + 0x1000; }

  private:
    void SelectBank(uint32_t bank);
    void SetLines(bool exrom, bool game);
    void WriteFlash(int chip, uint32_t address, uint8_t value);
    void WriteReplay(uint32_t address, uint8_t value);
    uint8_t ReadReplay(uint32_t address, uint8_t open);
    void WriteFinal(uint32_t address, uint8_t value);
    void MapReplay();
    uint8_t* ReplayRamPage(uint32_t offset);

    std::vector<uint8_t> Rom; // 16K per bank: ROML, then ROMH
    uint32_t Banks = 1;
    uint32_t CurrentBank = 0;
    const uint8_t* RomL = nullptr;
    const uint8_t* RomH = nullptr;
    bool HeaderExrom = false, HeaderGame = false;
    uint8_t Ram[256] = {};        // EasyFlash
    std::vector<uint8_t> CartRam; // Action Replay 8K, Retro Replay 32K: 8K banks
    uint8_t Control = 0;          // the last write to $DE00 (Action and Retro Replay) or $DFFF (FC III)
    bool Frozen = false;          // the freeze button was pressed and the freeze not yet ended
    bool Disabled = false;        // switched off (FC III: its register hidden) until a reset or a freeze
    bool RamAtLow = false;        // ROML (and the I/O window) show the RAM
    uint8_t* LowRam = nullptr;    // the RAM that ROML shows, or null
    bool NmiPulled = false;       // FC III's register holds the NMI line
    bool ExtendedWritten = false; // Retro Replay's $DE01 took its one write
    bool AllowBank = false, NoFreeze = false, ReuMapping = false; // Retro Replay's $DE01
    int FlashStep[2] = {};                                        // progress of each chip's command sequence
    bool FlashErase[2] = {};
};
