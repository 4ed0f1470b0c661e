// Freezer cartridges in the running machine on the real ROMs: the freeze button interrupts a
// running program and enters the cartridge's code through the NMI vector its freeze mapping shows
// (Action and Retro Replay: the ultimax mode, bank 0, RAM at ROML; Final Cartridge III: the
// ultimax mode in the bank it had), and Final Cartridge III's register pulls the NMI line.
#include "cartridge/cartridge.h"
#include "common/cartridge_machine.h"
#include "common/crt_builder.h"
#include "machine/key_map.h"
#include "machine/keyboard.h"

#include <gtest/gtest.h>

namespace {

using Freezers = TCartridgeMachine;

// The same 8K in every bank's upper half at $F000 (ROMH in the ultimax mode), with the NMI vector.
std::string WithVectors(std::string block, uint16_t nmi) {
    block[0xFFA] = char(nmi & 0xFF);
    block[0xFFB] = char(nmi >> 8);
    return block;
}

// Action Replay and Retro Replay: the cartridge starts, copies a loop to $C000 that switches the
// cartridge off and counts; the freeze enters the handler at $F000 in bank 0 with RAM at ROML,
// whose register writes keep the ultimax mode until the write that ends the freeze.
class ReplayFreeze : public Freezers, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(ReplayFreeze, EntersTheCartridgeThroughItsNmiVector) {
    const std::string cold = AssembleBlock(".START $8000\n.CODE\n" + kAutostartHeader +
                                               "cold: SEI\n LDX #10\ncopy: LDA prog,X\n STA $C000,X\n DEX\n"
                                               " BPL copy\n JMP $C000\n"
                                               // LDA #4, STA $DE00, then INC $C100 and JMP $C005
                                               "prog: DB $A9,$04,$8D,$00,$DE,$EE,$00,$C1,$4C,$05,$C0\n",
                                           0x1000);
    const std::string handler = WithVectors(
        AssembleBlock(".START $F000\n.CODE\n INC $0210\n LDA #$5A\n STA $8000\n LDA $8000\n STA $0201\n"
                      " LDA #$33\n STA $DF07\n LDA $9F07\n STA $0202\n TSX\n LDA $0102,X\n STA $0203\n"
                      " LDA $0103,X\n STA $0204\n LDA #$10\n STA $DE00\n LDA $8000\n STA $0205\n"
                      " LDA $DF00\n STA $0206\n LDA #$43\n STA $DE00\n LDA $8004\n STA $0207\n"
                      "loop: JMP loop\n",
                      0x1000),
        0xF000);
    std::vector<CrtChip> chips;
    for (uint16_t bank = 0; bank < 4; ++bank) {
        std::string rom = (bank == 0 ? cold : std::string(0x1000, char(0xB0 + bank))) + handler;
        rom[0x1F00] = char(0xC0 + bank);
        chips.push_back({bank, 0x8000, rom});
    }
    Run(MakeCrt(GetParam(), 0, 1, chips));
    ASSERT_FALSE(machine->Cartridge->ExromAsserted) << "the program switched the cartridge off";
    const uint8_t counted = Ram(0xC100);
    RunLines(10);
    EXPECT_NE(Ram(0xC100), counted) << "the program runs";

    ASSERT_TRUE(machine->FreezeCartridge());
    RunLines(50);
    EXPECT_EQ(Ram(0x0210), 1) << "the handler ran once";
    EXPECT_EQ(Ram(0x0201), 0x5A) << "RAM at ROML";
    EXPECT_EQ(Ram(0x0202), 0x33) << "I/O 2 is the RAM's last page";
    EXPECT_EQ(Ram(0x0204), 0xC0) << "the interrupted program's address was pushed";
    EXPECT_GE(Ram(0x0203), 0x05);
    EXPECT_LE(Ram(0x0203), 0x0A);
    EXPECT_EQ(Ram(0x0205), 0xB2) << "bank 2's ROM, still in the ultimax mode";
    EXPECT_EQ(Ram(0x0206), 0xC2) << "I/O 2 is bank 2's last page";
    EXPECT_EQ(Ram(0x0207), 0xC3) << "bank 0's ROM after the freeze ended";

    // Ended by its register, the freeze can come again (Ctrl+F10); it interrupts the handler now.
    InputCodeDown(*machine, kCmdFreezeCartridge);
    RunLines(50);
    EXPECT_EQ(Ram(0x0210), 2);
    EXPECT_EQ(Ram(0x0204), 0xF0);
}

INSTANTIATE_TEST_SUITE_P(ActionAndRetroReplay, ReplayFreeze, ::testing::Values(1, 36));

// Final Cartridge III: the same code in ROML of all four banks. It switches banks and reads the
// I/O mirrors, pulls the NMI line through $DFFF (an edge each time the line goes from released to
// pulled: the KERNAL's NMI entry leads to the handler at $0318), hides the register in bank 2; the
// freeze then enters ROMH's handler in bank 2 with the register visible again.
TEST_F(Freezers, FinalCartridgeThreeRegisterNmiAndFreeze) {
    const std::string low = AssembleBlock(
        ".START $8000\n.CODE\n" + kAutostartHeader +
            "cold: SEI\n LDA #<nmi\n STA $0318\n LDA #>nmi\n STA $0319\n LDA $9000\n STA $0200\n"
            " LDA #$41\n STA $DFFF\n LDA $9000\n STA $0201\n LDA $DE05\n STA $0202\n LDA $DF07\n STA $0203\n"
            " LDA #$01\n STA $DFFF\n NOP\n NOP\n LDA #$01\n STA $DFFF\n NOP\n NOP\n"
            " LDA #$41\n STA $DFFF\n LDA #$01\n STA $DFFF\n NOP\n NOP\n"
            " LDA #$C2\n STA $DFFF\n LDA #$40\n STA $DFFF\n LDA $9000\n STA $0204\n"
            "loop: JMP loop\nnmi: INC $0210\n RTI\n",
        0x1000);
    const std::string freeze = WithVectors(
        AssembleBlock(
            ".START $F000\n.CODE\n INC $0211\n LDA $9000\n STA $0205\n TSX\n LDA $0103,X\n STA $0207\n"
            " LDA #$53\n STA $DFFF\n LDA $9000\n STA $0206\nloop: JMP loop\n",
            0x1000),
        0xF000);
    std::vector<CrtChip> chips;
    for (uint16_t bank = 0; bank < 4; ++bank) {
        std::string rom = low + std::string(0x1000, '\0') + std::string(0x1000, '\0') + freeze;
        rom[0x1000] = char(0xF0 + bank);
        rom[0x1E05] = char(0xE0 + bank);
        rom[0x1F07] = char(0xD0 + bank);
        chips.push_back({bank, 0x8000, rom});
    }
    Run(MakeCrt(3, 0, 0, chips));
    EXPECT_EQ(Ram(0x0200), 0xF0);
    EXPECT_EQ(Ram(0x0201), 0xF1);
    EXPECT_EQ(Ram(0x0202), 0xE1) << "I/O 1 shows ROML's page $1E";
    EXPECT_EQ(Ram(0x0203), 0xD1) << "I/O 2 shows ROML's page $1F";
    EXPECT_EQ(Ram(0x0210), 2) << "two pulls of the NMI line from released";
    EXPECT_EQ(Ram(0x0204), 0xF2) << "the hidden register ignores writes";

    ASSERT_TRUE(machine->FreezeCartridge());
    RunLines(50);
    EXPECT_EQ(Ram(0x0211), 1);
    EXPECT_EQ(Ram(0x0205), 0xF2) << "the freeze keeps the bank";
    EXPECT_EQ(Ram(0x0207), 0x80) << "the loop in ROML was interrupted";
    EXPECT_EQ(Ram(0x0206), 0xF3) << "the register answers again";
}

TEST_F(Freezers, CartridgesWithoutTheButtonRefuseIt) {
    EXPECT_FALSE(machine->FreezeCartridge()) << "an empty port";
    const std::string code =
        AssembleBlock(".START $8000\n.CODE\n" + kAutostartHeader + "cold: JMP cold\n", 0x2000);
    Run(MakeCrt(0, 0, 1, {{0, 0x8000, code}}), 100);
    const uint16_t pc = machine->CPU->PC;
    EXPECT_FALSE(machine->FreezeCartridge());
    EXPECT_EQ(machine->CPU->PC, pc);
}

} // namespace
