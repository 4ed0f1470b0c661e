// The assembler's output in the running machine: the BASIC section equals what the C64's own
// BASIC stores when the same lines are typed, and a program with a SYS line runs.
#include "assemble_helper.h"
#include "common/machine_ptr.h"
#include "common/rom_env.h"
#include "cpu/cpu.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "support/rom_images.h"
#include "video/vic.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs whole frames; the key feed takes one step per frame.
void RunFrames(TC64Core& machine, int frames) {
    TVIC& vic = *machine.VIC;
    for (int done = 0; done < frames;) {
        const uint16_t line = vic.RasterLine;
        machine.RunLine();
        if (vic.RasterLine < line) {
            ++done;
            KeyFeedStep(machine);
        }
    }
}

// Types the text through the KERNAL's keyboard buffer and waits until it has been taken.
void Type(TC64Core& machine, const std::string& text) {
    machine.KeyFeed.KernalKeys += text;
    for (int i = 0; i < 2000 && (!machine.KeyFeed.KernalKeys.empty() || machine.CPU->Ram[0xC6] != 0); ++i)
        RunFrames(machine, 1);
    RunFrames(machine, 10);
}

uint16_t Word(const TC64Core& machine, uint16_t address) {
    return uint16_t(machine.CPU->Ram[address] | machine.CPU->Ram[address + 1] << 8);
}

// Lines are written without a blank after the line number: the C64 drops blanks there while
// the assembler keeps them (10 SYS gives $20 $9E), which is the one place the two differ.
TEST(AssemblerInMachineTest, BasicSectionEqualsTheLinesTypedIntoBasic) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const std::string lines[] = {
        "10PRINT\"HELLO, PRINT AND GOTO\";A$;CHR$(65)",
        "20FORI=1TO10STEP2:NEXTI",
        "30IFA=1THENGOTO10",
        "40POKE53280,PEEK(53281)AND15:X=-1*2/3^2",
        "50SYS @START",
        "60REM PRINT STAYS \"AS TYPED",
        "70INPUT#1,A:PRINT#1,A:GOSUB10:RETURN",
    };
    std::string source = ".BASIC\n";
    for (const std::string& line : lines)
        source += line + "\n";
    source += ".CODE\nSTART: RTS\n";
    const TAsmResult assembled = AssembleText(source);
    ASSERT_TRUE(assembled.Ok) << assembled.Errors;
    const std::vector<uint8_t> program = assembled.Body();
    ASSERT_GE(program.size(), 1u);
    const uint16_t start = uint16_t(0x0801 + program.size() - 1); // the RTS at START
    ASSERT_EQ(program.back(), 0x60);

    std::string report;
    TMachinePtr machine = MachineOnRoms(roms, report);
    ASSERT_TRUE(machine) << report;
    RunFrames(*machine, 150);
    for (std::string line : lines) {
        const size_t at = line.find("@START");
        if (at != std::string::npos) {
            char digits[6];
            std::snprintf(digits, sizeof digits, "%05u", unsigned(start));
            line.replace(at, 6, digits);
        }
        Type(*machine, line + "\r");
    }
    const uint16_t end = Word(*machine, 0x2D); // BASIC's end of program (start of variables)
    ASSERT_EQ(end - 0x0801, int(program.size()) - 1) << "typed program length";
    const uint8_t* ram = machine->CPU->Ram;
    for (size_t i = 0; i + 1 < program.size(); ++i)
        ASSERT_EQ(int(ram[0x0801 + i]), int(program[i])) << "first difference at $" << std::hex << 0x0801 + i;
}

TEST(AssemblerInMachineTest, ProgramWithASysLineRunsAndWritesTheScreen) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const TAsmResult assembled = AssembleText(R"(
.BASIC
10 SYS @START
.CODE
ROW EQU 10
SCREEN(r) EQU $0400 + 40 * r
COLOURS(r) EQU $D800 + 40 * r
START:  LDX #0
LOOP:   LDA MESSAGE,X
        BEQ DONE
        STA SCREEN(ROW),X
        LDA #1
        STA COLOURS(ROW),X
        INX
        BNE LOOP
DONE:   LDA #2
        STA $D020
        RTS
MESSAGE: DB 8, 9, 32, 1, 19, 19, 5, 13, 2, 12, 5, 18, 0 ; "HI ASSEMBLER" in screen codes
)");
    ASSERT_TRUE(assembled.Ok) << assembled.Errors;
    const std::vector<uint8_t> program = assembled.Body();

    std::string report;
    TMachinePtr machine = MachineOnRoms(roms, report);
    ASSERT_TRUE(machine) << report;
    RunFrames(*machine, 150);
    // Load as LOAD would: the bytes at $0801, then BASIC's end-of-program pointers.
    uint8_t* ram = machine->CPU->Ram;
    std::copy(program.begin(), program.end(), ram + 0x0801);
    const uint16_t end = uint16_t(0x0801 + program.size());
    for (uint16_t pointer : {0x2D, 0x2F, 0x31}) {
        ram[pointer] = uint8_t(end);
        ram[pointer + 1] = uint8_t(end >> 8);
    }
    Type(*machine, "RUN\r");
    RunFrames(*machine, 20);

    const uint8_t expected[] = {8, 9, 32, 1, 19, 19, 5, 13, 2, 12, 5, 18};
    for (size_t i = 0; i < sizeof expected; ++i) {
        EXPECT_EQ(ram[0x0400 + 400 + i], expected[i]) << "screen column " << i;
        EXPECT_EQ(machine->VIC->ColorRAM[400 + i] & 15, 1) << "colour column " << i;
    }
    EXPECT_EQ(machine->VIC->Registers[0x20] & 15, 2) << "border colour";
}

} // namespace
