// Cartridges in the running machine on the real ROMs: the KERNAL finds an 8K or 16K cartridge by
// its CBM80 signature and starts it, an ultimax cartridge owns the processor's vectors (and the
// video chip's $3000-$3FFF), EasyFlash switches its banks and lines by its registers while its code
// runs, Simons' BASIC switches ROMH by I/O 1, and a detach gives the plain machine back.
#include "cartridge/cartridge.h"
#include "common/cartridge_machine.h"
#include "common/crt_builder.h"
#include "machine/key_map.h"
#include "machine/keyboard.h"
#include "snapshot/snapshot.h"
#include "video/vic.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Cartridges = TCartridgeMachine;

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
    RunLines(200);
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

// The video chip fetches from ROMH in the ultimax mode: $3000-$3FFF of its bank is ROMH's upper
// half. An EasyFlash cartridge's code points the character base at $3000, whose first character
// differs in the two banks (four pixels of eight set, or all eight); a bank switch changes the
// screen at once.
TEST_F(Cartridges, VideoChipSeesRomHighInTheUltimaxMode) {
    const std::string code = AssembleBlock(
        ".START $E000\n.CODE\n SEI\n LDA #$1C\n STA $D018\n LDA #$1B\n STA $D011\n LDA #8\n STA $D016\n"
        " LDA #6\n STA $D020\n LDA #0\n STA $D021\n LDX #0\n"
        "fill: LDA #0\n STA $0400,X\n STA $0500,X\n STA $0600,X\n STA $0700,X\n LDA #1\n STA $D800,X\n"
        " STA $D900,X\n STA $DA00,X\n STA $DB00,X\n INX\n BNE fill\nloop: JMP loop\n",
        0x1000);
    auto high = [&](char glyph) {
        std::string block = code + std::string(8, glyph) + std::string(0x1000 - 8, '\0');
        block[0x1FFC] = 0x00;
        block[0x1FFD] = char(0xE0);
        return block;
    };
    Run(MakeCrt(32, 1, 0, {{0, 0xE000, high('\xF0')}, {1, 0xE000, high('\xFF')}}), 312 * 4);
    auto foreground = [&] {
        const uint8_t* frame = machine->VIC->FrameBuffer;
        return std::count(frame, frame + TVIC::kFrameWidth * TVIC::kFrameHeight, 1);
    };
    EXPECT_EQ(foreground(), 1000 * 8 * 4);
    machine->CPU->WriteByte(0xDE00, 1);
    RunLines(312 * 2);
    EXPECT_EQ(foreground(), 1000 * 8 * 8);

    // Restored from a snapshot into the plain machine, the video chip sees bank 1 again.
    const std::string snapshot = SnapshotBytes(*machine);
    DetachCartridge(*machine);
    std::string problem, warning;
    ASSERT_TRUE(RestoreSnapshot(*machine, snapshot, "s.zsn", problem, warning)) << problem;
    std::fill_n(machine->VIC->FrameBuffer, TVIC::kFrameWidth * TVIC::kFrameHeight, 0);
    RunLines(312 * 2);
    EXPECT_EQ(foreground(), 1000 * 8 * 8);
}

// Simons' BASIC: a read of I/O 1 switches ROMH off (BASIC shows at $A000), a write on again.
TEST_F(Cartridges, SimonsBasicSwitchesRomHighByIO1) {
    const std::string low = AssembleBlock(".START $8000\n.CODE\n" + kAutostartHeader +
                                              "cold: LDA $A000\n STA $C000\n LDA $DE00\n LDA $A000\n"
                                              " STA $C001\n STA $DE00\n LDA $A000\n STA $C002\n"
                                              "loop: JMP loop\n",
                                          0x2000);
    Run(MakeCrt(4, 0, 0, {{0, 0x8000, low}, {0, 0xA000, std::string(0x2000, '\x5B')}}));
    EXPECT_EQ(Ram(0xC000), 0x5B);
    EXPECT_EQ(Ram(0xC001), 0x94) << "BASIC's first byte";
    EXPECT_EQ(Ram(0xC002), 0x5B);
}

TEST_F(Cartridges, RefusedImagesLeaveTheMachineAsItWas) {
    std::string problem;
    EXPECT_FALSE(
        AttachCartridge(*machine, dir.Write("kcs.crt", MakeCrt(2, 0, 1, {{0, 0x8000, "x"}})), problem));
    EXPECT_EQ(
        problem,
        "kcs.crt is a cartridge of hardware type 2 (KCS Power Cartridge), which this C64 does not emulate");
    EXPECT_FALSE(AttachCartridge(*machine, dir.Write("cut.crt", "C64 CARTRIDGE   "), problem));
    EXPECT_EQ(problem, "cut.crt is a damaged cartridge image: the header is cut short");
    EXPECT_EQ(machine->Cartridge, nullptr);
}

} // namespace
