// Tiny tunes played by the real machine: the drivers call play once per frame when the raster
// times the song and at the CIA rate (60 Hz) when timer A does.
#include "common/machine_ptr.h"
#include "loaders/program_loader.h"
#include "loaders/sid_tune.h"
#include "machine/key_feed.h"

#include <gtest/gtest.h>
#include <memory>

#include "common/rom_env.h"
#include "common/tune_builder.h"
#include "cpu/cpu.h"
#include "machine/c64_core.h"
#include "sound/sid.h"
#include "support/qiva_stream.h"
#include "support/rom_images.h"
#include "video/vic.h"

namespace {

// A tune at $1000: init stores the song index at $C002, blanks the screen (so that every line
// gives the processor and the CIAs all 63 cycles) and starts voice 1; play counts its calls in
// $C000/$C001 and writes the count to voice 1's frequency.
std::string TinyTune() {
    const uint8_t code[] = {
        0x4C, 0x06, 0x10,                   // $1000 jmp init
        0x4C, 0x21, 0x10,                   // $1003 jmp play
        0x8D, 0x02, 0xC0,                   // $1006 init: sta $c002
        0xA9, 0x0B, 0x8D, 0x11, 0xD0,       //   lda #$0b : sta $d011 (screen off: no bad lines)
        0xA9, 0x00, 0x8D, 0x00, 0xC0,       //   lda #0 : sta $c000
        0x8D, 0x01, 0xC0,                   //   sta $c001
        0xA9, 0x0F, 0x8D, 0x18, 0xD4,       //   lda #$0f : sta $d418
        0xA9, 0x21, 0x8D, 0x04, 0xD4, 0x60, //   lda #$21 : sta $d404 : rts
        0xEE, 0x00, 0xC0,                   // $1021 play: inc $c000
        0xD0, 0x03,                         //   bne +3
        0xEE, 0x01, 0xC0,                   //   inc $c001
        0xAD, 0x00, 0xC0,                   //   lda $c000
        0x8D, 0x01, 0xD4, 0x60,             //   sta $d401 : rts
    };
    return std::string(reinterpret_cast<const char*>(code), sizeof code);
}

class SidTunePlay : public testing::Test {
  protected:
    TMachinePtr machine;

    // Brings the machine to the BASIC prompt as the program loader does.
    bool Boot() {
        std::string report;
        machine = MachineOnRoms(RomFolderFromEnvironment(), report);
        if (!machine) return false;
        for (int i = 0; i < 71750; i++)
            machine->RunLine();
        return true;
    }
    void RunFrames(int frames) {
        TVIC& vic = *machine->VIC;
        for (int done = 0; done < frames;) {
            uint16_t line = vic.RasterLine;
            machine->RunLine();
            done += vic.RasterLine < line;
        }
    }
    uint16_t PlayCalls() { return uint16_t(machine->CPU->Ram[0xC000] | machine->CPU->Ram[0xC001] << 8); }
};

TEST_F(SidTunePlay, PlayRateFollowsTheSpeedBitInEveryDriver) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    struct Case {
        const char* name;
        uint16_t version, flags;
        uint32_t speed;
        int callsPerSecond;
    } cases[] = {
        {"driver B, raster", 2, 0, 0x0, 50},
        {"driver B, CIA", 2, 0, 0x2, 60},
        {"driver A, raster", 1, 0, 0x0, 50},
        {"driver A, CIA", 2, 2, 0x2, 60},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Boot());
        TuneSpec spec;
        spec.version = c.version, spec.flags = c.flags, spec.speed = c.speed;
        spec.songs = 2, spec.start = 2, spec.play = 0x1003;
        spec.data = TinyTune();
        TQivaStream stream;
        stream.SetText(MakeTune(spec));
        stream.Seek(0);
        ASSERT_TRUE(LoadTune(*machine, stream)) << c.name;

        RunFrames(50); // the driver's start-up
        uint16_t before = PlayCalls();
        EXPECT_EQ(machine->CPU->Ram[0xC002], 1) << c.name << ": init gets the song index";
        RunFrames(100); // two seconds
        int calls = PlayCalls() - before;
        EXPECT_NEAR(calls, 2 * c.callsPerSecond, 1) << c.name;
        EXPECT_FALSE(machine->CPU->Halted) << c.name;
        EXPECT_EQ(machine->SID->Voice[0].Frequency >> 8, PlayCalls() & 0xFFu)
            << c.name << ": play writes the SID";
    }
}

TEST_F(SidTunePlay, ATuneFillingMemoryUpTo7FFFPlays) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ASSERT_TRUE(Boot());
    TuneSpec spec;
    spec.data = TinyTune();
    spec.data.resize(0x7000, '\0'); // $1000-$7FFF: the largest free run starts at $8000
    TQivaStream stream;
    stream.SetText(MakeTune(spec));
    stream.Seek(0);
    ASSERT_TRUE(LoadTune(*machine, stream));
    EXPECT_NE(machine->Tune.StartPage, 0x80);
    RunFrames(60);
    EXPECT_GT(PlayCalls(), 0) << "the tune plays";
}

TEST_F(SidTunePlay, TheProgramLoaderHandsTunesOverAndLoadsRejectedOnesAsPrograms) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ASSERT_TRUE(Boot());
    TuneSpec spec;
    spec.play = 0x1003, spec.data = TinyTune();
    TQivaStream stream;
    stream.SetText(MakeTune(spec));
    LoadProgram(*machine, &stream, 8);
    EXPECT_EQ(machine->Tune.Name, "TITLE");
    RunFrames(60);
    EXPECT_GT(PlayCalls(), 0) << "the tune plays";

    spec.flags = 1; // rejected: the file is a program whose load address is "PS"
    stream.SetText(MakeTune(spec));
    LoadProgram(*machine, &stream, 8);
    EXPECT_EQ(machine->CPU->Ram[0x5350], 'I') << "\"PSID\" minus its first two bytes at $5350";
    EXPECT_EQ(machine->KeyFeed.KernalKeys, "SYS21328\r");
}

} // namespace
