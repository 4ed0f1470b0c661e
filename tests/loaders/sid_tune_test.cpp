// Placing and starting tunes: driver areas, parameter blocks and the patches of each mode.
#include "loaders/sid_tune.h"

#include <gtest/gtest.h>

#include "common/test_machine.h"
#include "common/tune_builder.h"
#include "loaders/program_loader.h"
#include "machine/key_feed.h"
#include "sound/sid.h"
#include "support/qiva_stream.h"

namespace {

bool Load(TTestMachine& m, const TuneSpec& spec) {
    TQivaStream stream;
    stream.SetText(MakeTune(spec));
    stream.Seek(0);
    return LoadTune(*m.Machine, stream);
}

uint16_t Word(TCPU* cpu, uint16_t at) {
    return uint16_t(cpu->Ram[at] | cpu->Ram[at + 1] << 8);
}

TEST(SidTune, DriverBGoesIntoTheLargestFreeRunAndPlantsACartridge) {
    TTestMachine m;
    m.Poke(0x8000, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    m.Poke(0x0500, {0xAA});
    m.Poke(0x07F0, {0xAA});
    TuneSpec s;
    s.songs = 5, s.start = 2, s.speed = 0x12345678;
    ASSERT_TRUE(Load(m, s));
    const uint16_t d = 0x2000;
    TCPU* cpu = m.Cpu;
    EXPECT_EQ(cpu->Ram[d], 0x4C) << "driver code at the area's start";
    EXPECT_EQ(cpu->Ram[0x07F0], 0) << "$0000-$07FF cleared";
    EXPECT_EQ(cpu->Ram[0x0500], ' ') << "a blank of the player's screen (lines 2-13 hold its texts)";
    EXPECT_EQ(Word(cpu, 0x8000), d);
    EXPECT_EQ(Word(cpu, 0x8002), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&cpu->Ram[0x8004]), 5), "\xC3\xC2\xCD\x38\x30");
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(cpu->Ram[d + 3 + i], i + 1) << "saved $800" << i;
    EXPECT_EQ(cpu->Ram[d + 12], 2);
    EXPECT_EQ(cpu->Ram[d + 13], 5);
    EXPECT_EQ(Word(cpu, d + 14), 0x1000);
    EXPECT_EQ(Word(cpu, d + 16), 0x1000);
    EXPECT_EQ(Word(cpu, d + 18), 0x1003);
    EXPECT_EQ(Word(cpu, d + 20), 0x5678);
    EXPECT_EQ(Word(cpu, d + 22), 0x1234);
    EXPECT_EQ(cpu->Ram[d + 24], 1);
    EXPECT_EQ(cpu->Ram[0x1000], 0x60) << "tune data at its load address";
    EXPECT_EQ(cpu->PC, kTestCode) << "the processor was reset";
}

TEST(SidTune, DriverAModesPatchVectorsAndBasic) {
    struct Case {
        const char* magic;
        uint16_t version, flags;
        uint16_t init, play;
        uint32_t speed;
        uint8_t configInit, configPlay, rsidFlag, speedBit;
        bool allVectors;
    } cases[] = {
        {"PSID", 1, 0, 0x1000, 0x1003, 0x4, 0x37, 0x37, 4, 1, true}, // song 3 of speed $4: CIA
        {"PSID", 2, 2, 0xE000, 0xC000, 0x0, 0x35, 0x36, 4, 0, true},
        {"RSID", 2, 0, 0x1000, 0x1003, 0x0, 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        TTestMachine m;
        m.Poke(0x0314, {0, 0, 0, 0, 0, 0});
        TuneSpec s;
        s.magic = c.magic, s.version = c.version, s.flags = c.flags;
        s.init = c.init, s.play = c.play, s.speed = c.speed, s.songs = 3, s.start = 3;
        ASSERT_TRUE(Load(m, s)) << c.magic << c.version;
        TCPU* cpu = m.Cpu;
        const uint16_t d = 0x2000;
        EXPECT_EQ(cpu->Ram[d + 0], 2) << "song - 1";
        EXPECT_EQ(cpu->Ram[d + 1], c.speedBit);
        EXPECT_EQ(Word(cpu, d + 2), c.init);
        EXPECT_EQ(Word(cpu, d + 4), c.play);
        EXPECT_EQ(cpu->Ram[d + 6], 0x22);
        EXPECT_EQ(cpu->Ram[d + 7], 0x44);
        EXPECT_EQ(cpu->Ram[d + 8], c.configInit);
        EXPECT_EQ(cpu->Ram[d + 9], c.configPlay);
        EXPECT_EQ(cpu->Ram[d + 11], c.rsidFlag);

        const uint16_t reset = uint16_t(m.Machine->KernalRom[0x1FFC] | m.Machine->KernalRom[0x1FFD] << 8);
        EXPECT_GT(reset, d + 12) << "reset vector into the driver's code";
        EXPECT_LT(reset, d + 0x200);
        EXPECT_EQ(cpu->PC, reset);
        EXPECT_EQ(Word(cpu, 0x0314), 0xEA31) << "default IRQ: the KERNAL's routine";
        EXPECT_EQ(Word(cpu, 0x0316) != 0, c.allVectors);
        EXPECT_EQ(Word(cpu, 0x0318) != 0, c.allVectors);
        EXPECT_GT(Word(cpu, 0x0328), d);
        EXPECT_EQ(m.Machine->BasicRom[0xA7AE - 0xA000 + 1], 0xE1);
        EXPECT_EQ(Word(cpu, 0x2D), 0x2000);
        EXPECT_EQ(Word(cpu, 0xAC), 0x1000);
        EXPECT_EQ(Word(cpu, 0xAE), 0x2000);
    }
}

TEST(SidTune, RsidBasicStartsAtTheBasicPatchWithTheSongNumber) {
    TTestMachine m;
    TuneSpec s;
    s.magic = "RSID", s.flags = 2, s.load = 0x0801, s.songs = 4, s.start = 3, s.dataSize = 0x100;
    ASSERT_TRUE(Load(m, s));
    TCPU* cpu = m.Cpu;
    EXPECT_EQ(cpu->PC, 0xBF53);
    EXPECT_EQ(Word(cpu, 0x0402), 0xBF55) << "init in the parameter block at $0400";
    const uint8_t* basic = m.Machine->BasicRom;
    EXPECT_EQ(basic[0xA7AE - 0xA000], 0x4C);
    EXPECT_EQ(basic[0xA7AF - 0xA000], 0x53);
    EXPECT_EQ(basic[0xA7B0 - 0xA000], 0xBF);
    m.Step(); // LDA #song-1
    m.Step(); // STA $030C
    EXPECT_EQ(cpu->Ram[0x030C], 2);
}

TEST(SidTune, RejectedTunesLeaveTheMachineAlone) {
    TTestMachine m;
    TuneSpec s;
    s.flags = 1;
    EXPECT_FALSE(Load(m, s));
    s = {}, s.startPage = 0xFF;
    EXPECT_FALSE(Load(m, s));
    EXPECT_EQ(m.Cpu->Ram[0x1000], 0);
    EXPECT_EQ(m.Cpu->PC, kTestCode);
}

} // namespace

TEST(SidTune, LoadersFillTheMachineTheyAreGivenNotTheLatest) {
    TTestMachine given;
    TTestMachine latest; // the process-wide machine now
    TuneSpec s;
    s.data = std::string("\x60\x60\x60\xA9", 4);
    ASSERT_TRUE(Load(given, s));
    EXPECT_EQ(given.Cpu->Ram[0x1003], 0xA9);
    EXPECT_EQ(latest.Cpu->Ram[0x1003], 0x00);
    EXPECT_EQ(latest.Cpu->PC, kTestCode);

    TQivaStream program;
    program.SetText(std::string("\x00\xC0\x11\x22\x33\x44\x55\x66", 8)); // six bytes for $C000
    PlaceProgram(*given.Machine, program, 8);
    EXPECT_EQ(given.Cpu->Ram[0xC001], 0x22);
    EXPECT_EQ(latest.Cpu->Ram[0xC001], 0x00);
    EXPECT_EQ(given.Machine->KeyFeed.KernalKeys, "SYS49152\r"); // the start goes to the given machine
    EXPECT_EQ(latest.Machine->KeyFeed.KernalKeys, "");
}

// Flags bits 4-5 of the header choose the chip model; unknown or either leaves the one in use.
TEST(SidTune, TheHeaderModelFlagChoosesTheChip) {
    struct Case {
        uint16_t flags;
        int32_t before, after;
    } cases[] = {
        {0x10, 8580, 6581}, {0x20, 6581, 8580}, {0x30, 8580, 8580}, {0x00, 8580, 8580}, {0x00, 6581, 6581},
    };
    for (const Case& c : cases) {
        TTestMachine m;
        m.Machine->SID->Model = c.before;
        TuneSpec s;
        s.flags = c.flags;
        ASSERT_TRUE(Load(m, s));
        EXPECT_EQ(m.Machine->SID->Model, c.after) << "flags " << c.flags;
    }
}
