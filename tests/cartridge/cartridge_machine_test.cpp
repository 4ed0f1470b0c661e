// Cartridges in the running machine on the real ROMs: the KERNAL finds an 8K or 16K cartridge by
// its CBM80 signature and starts it, an ultimax cartridge owns the processor's vectors, EasyFlash
// switches its banks and lines by its registers while its code runs, and a detach gives the
// plain machine back.
#include "cartridge/cartridge.h"
#include "common/crt_builder.h"
#include "common/machine_ptr.h"
#include "common/rom_env.h"
#include "common/temp_dir.h"
#include "cpu/cpu.h"
#include "loaders/cartridge_loader.h"
#include "machine/c64_core.h"
#include "machine/key_map.h"
#include "machine/keyboard.h"

#include <gtest/gtest.h>

namespace {

// The ROML header of an 8K or 16K cartridge: cold and warm start vectors, then "CBM80".
const std::string kAutostartHeader = " DW cold\n DW cold\n DB $C3,$C2,$CD,$38,$30\n";

struct Cartridges : ::testing::Test {
    TMachinePtr machine;
    TTempDir dir;
    void SetUp() override {
        const std::string roms = RomFolderFromEnvironment();
        if (roms.empty()) {
            if (RomsRequired()) FAIL() << "ZANTRIX_ROMS is not set";
            GTEST_SKIP() << "no ROM images (set ZANTRIX_ROMS)";
        }
        std::string report;
        machine = MachineOnRoms(roms, report);
        ASSERT_TRUE(machine) << report;
    }
    // Attaches the image (which resets the machine) and runs it for a few frames.
    void Run(const std::string& crt, int lines = 3000) {
        std::string problem;
        ASSERT_TRUE(AttachCartridge(*machine, dir.Write("test.crt", crt), problem)) << problem;
        for (int i = 0; i < lines; i++)
            machine->RunLine();
    }
    uint8_t Ram(uint16_t address) const { return machine->CPU->Ram[address]; }
};

TEST_F(Cartridges, EightKAndSixteenKStartThroughTheirSignature) {
    const std::string low8 = AssembleBlock(".START $8000\n.CODE\n" + kAutostartHeader +
                                               "cold: LDA #$2A\n STA $C000\n LDA data\n STA $C001\n"
                                               "loop: JMP loop\ndata: DB $81\n",
                                           0x2000);
    ASSERT_EQ(low8.size(), 0x2000u);
    Run(MakeCrt(0, 0, 1, {{0, 0x8000, low8}}));
    EXPECT_EQ(Ram(0xC000), 0x2A);
    EXPECT_EQ(Ram(0xC001), 0x81);
    EXPECT_EQ(machine->CPU->ReadByte(0xA000), 0x94) << "BASIC stays at $A000 with an 8K cartridge";

    // 16K: one chip over ROML and ROMH; the code goes on in ROMH.
    const std::string low16 =
        AssembleBlock(".START $8000\n.CODE\n" + kAutostartHeader + "cold: JMP $A000\n", 0x2000);
    const std::string high16 = AssembleBlock(".START $A000\n.CODE\n LDA #$16\n STA $C000\n LDA $BFFF\n"
                                             " STA $C001\nloop: JMP loop\n",
                                             0x1FFF) +
                               "\x5A";
    Run(MakeCrt(0, 0, 0, {{0, 0x8000, low16 + high16}}));
    EXPECT_EQ(Ram(0xC000), 0x16);
    EXPECT_EQ(Ram(0xC001), 0x5A);

    // Taken out (Ctrl+F12), the machine boots to BASIC again with $8000 as RAM.
    InputCodeDown(*machine, kCmdDetachCartridge);
    EXPECT_EQ(machine->Cartridge, nullptr);
    for (int i = 0; i < 200; i++)
        machine->RunLine();
    EXPECT_EQ(machine->CPU->ReadByte(0x8000), machine->CPU->Ram[0x8000]);
    EXPECT_EQ(machine->CPU->ReadByte(0xA000), 0x94);
}

TEST_F(Cartridges, UltimaxOwnsTheVectors) {
    std::string high =
        AssembleBlock(".START $E000\n.CODE\n SEI\n LDA #$55\n STA $0200\n LDA $8000\n STA $0201\n"
                      " LDA $4000\n STA $0202\nloop: JMP loop\n",
                      0x2000);
    high[0x1FFC] = 0x00; // reset vector: $E000
    high[0x1FFD] = char(0xE0);
    Run(MakeCrt(0, 1, 0, {{0, 0x8000, std::string(0x2000, '\x77')}, {0, 0xE000, high}}), 100);
    EXPECT_EQ(Ram(0x0200), 0x55);
    EXPECT_EQ(Ram(0x0201), 0x77) << "ROML";
    EXPECT_EQ(Ram(0x0202), 0x00) << "$4000 is unmapped in the ultimax mode";
}

// EasyFlash boots in the ultimax mode from bank 0's ROMH; its code selects bank 1, reads ROML,
// goes back to bank 0, uses its RAM at $DF00 and programs a byte of its flash. Both banks hold the same code
// in ROMH, so it runs on across the switches (translated code included: the bytes behind it change banks).
TEST_F(Cartridges, EasyFlashSwitchesBanksByItsRegister) {
    std::string high =
        AssembleBlock(".START $E000\n.CODE\n SEI\n LDA #1\n STA $DE00\n LDA $8000\n STA $0200\n"
                      " LDA #0\n STA $DE00\n LDA $8000\n STA $0201\n LDA #$77\n STA $DF10\n"
                      " LDA $DF10\n STA $0202\n LDA #5\n STA $DE02\n LDA $8000\n STA $0203\n"
                      " LDA #$AA\n STA $8555\n LDA #$55\n STA $82AA\n LDA #$A0\n STA $8555\n"
                      " LDA #$6F\n STA $8100\n LDA $8100\n STA $0204\n"
                      "loop: JMP loop\n",
                      0x2000);
    high[0x1FFC] = 0x00;
    high[0x1FFD] = char(0xE0);
    // $DE02 = 5: GAME from bit 0 (asserted), EXROM not: still the ultimax mode.
    Run(MakeCrt(32, 1, 0,
                {{0, 0x8000, std::string(0x2000, '\xE0')},
                 {0, 0xE000, high},
                 {1, 0x8000, std::string(0x2000, '\xE1')},
                 {1, 0xE000, high}}),
        100);
    EXPECT_EQ(Ram(0x0200), 0xE1);
    EXPECT_EQ(Ram(0x0201), 0xE0);
    EXPECT_EQ(Ram(0x0202), 0x77);
    EXPECT_EQ(Ram(0x0203), 0xE0);
    EXPECT_EQ(Ram(0x0204), 0xE0 & 0x6F) << "a byte programmed into ROML's flash";
    EXPECT_TRUE(machine->Cartridge->FlashChanged);
    EXPECT_EQ(machine->Cartridge->Bank(), 0u);
}

TEST_F(Cartridges, RefusedImagesLeaveTheMachineAsItWas) {
    std::string problem;
    EXPECT_FALSE(
        AttachCartridge(*machine, dir.Write("rr.crt", MakeCrt(36, 0, 1, {{0, 0x8000, "x"}})), problem));
    EXPECT_EQ(problem,
              "rr.crt is a cartridge of hardware type 36 (Retro Replay), which this C64 does not emulate");
    EXPECT_FALSE(AttachCartridge(*machine, dir.Write("cut.crt", "C64 CARTRIDGE   "), problem));
    EXPECT_EQ(problem, "cut.crt is a damaged cartridge image: the header is cut short");
    EXPECT_EQ(machine->Cartridge, nullptr);
}

} // namespace
