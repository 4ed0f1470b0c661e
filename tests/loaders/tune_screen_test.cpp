// The player's screen: a tune's texts and song number in screen memory, in the lines the tune and its
// driver leave free, and not one sample of the sound changed by them.
#include "loaders/tune_screen.h"

#include <gtest/gtest.h>
#include <vector>

#include "common/machine_ptr.h"
#include "common/rom_env.h"
#include "common/screen_text.h"
#include "common/temp_dir.h"
#include "common/tune_builder.h"
#include "cpu/cpu.h"
#include "loaders/program_loader.h"
#include "loaders/sid_tune.h"
#include "machine/c64_core.h"
#include "machine/sound_output.h"
#include "sound/sid.h"
#include "support/qiva_stream.h"
#include "video/vic.h"

namespace {

// A tune at $1000 that plays: init starts voice 1 (song index into $C002), play sweeps its pitch.
std::string SweepTune() {
    const uint8_t code[] = {
        0x4C, 0x06, 0x10,             // $1000 jmp init
        0x4C, 0x1E, 0x10,             // $1003 jmp play
        0x8D, 0x02, 0xC0,             // $1006 init: sta $c002
        0xA9, 0x0F, 0x8D, 0x18, 0xD4, //   lda #$0f : sta $d418
        0xA9, 0x09, 0x8D, 0x05, 0xD4, //   lda #$09 : sta $d405
        0xA9, 0xF0, 0x8D, 0x06, 0xD4, //   lda #$f0 : sta $d406
        0xA9, 0x21, 0x8D, 0x04, 0xD4, //   lda #$21 : sta $d404
        0x60,                         //   rts
        0xEE, 0x01, 0xD4, 0x60,       // $101e play: inc $d401 : rts
    };
    return std::string(reinterpret_cast<const char*>(code), sizeof code);
}

std::string TuneFile(TuneSpec spec, const std::string& author, const std::string& released) {
    std::string file = MakeTune(spec);
    file.replace(54, author.size(), author);
    file.replace(86, released.size(), released);
    return file;
}

class TuneScreen : public testing::Test {
  protected:
    TMachinePtr machine;

    bool Boot() {
        std::string report;
        machine = MachineOnRoms(RomFolderFromEnvironment(), report);
        if (!machine) return false;
        ResetToPrompt(*machine);
        return true;
    }
    bool Load(const std::string& file) {
        TQivaStream stream;
        stream.SetText(file);
        stream.Seek(0);
        return LoadTune(*machine, stream);
    }
    void RunFrames(int frames) {
        TVIC& vic = *machine->VIC;
        for (int done = 0; done < frames;) {
            uint16_t line = vic.RasterLine;
            machine->RunLine();
            done += vic.RasterLine < line;
        }
    }
    std::vector<std::string> Screen() const {
        std::vector<std::string> rows;
        for (int row = 0; row < 25; ++row)
            rows.push_back(ScreenRow(machine->CPU->Ram + 0x400, row));
        return rows;
    }
};

TEST_F(TuneScreen, ShowsTheTextsAndTheSongInEveryDriver) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    struct Case {
        const char* name;
        uint16_t version, flags;
    } cases[] = {{"driver B", 2, 0}, {"driver A", 1, 0}, {"driver A, PSID 2", 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Boot());
        TuneSpec spec;
        spec.version = c.version, spec.flags = c.flags, spec.songs = 3, spec.start = 2;
        spec.data = SweepTune();
        ASSERT_TRUE(Load(TuneFile(spec, "Someone (Group)", "1987 Label")));
        RunFrames(60); // the driver's start and the tune's init leave the screen alone
        std::vector<std::string> screen = Screen();
        const std::vector<std::string> expected = {"",
                                                   "",
                                                   " NAME",
                                                   "   TITLE",
                                                   "",
                                                   " AUTHOR",
                                                   "   SOMEONE (GROUP)",
                                                   "",
                                                   " RELEASED",
                                                   "   1987 LABEL",
                                                   "",
                                                   " SONG 2 OF 3",
                                                   "",
                                                   " + AND - CHOOSE THE SONG"};
        for (size_t row = 0; row < 25; ++row)
            EXPECT_EQ(screen[row], row < expected.size() ? expected[row] : "") << "row " << row << "\n"
                                                                               << Join(screen);
        EXPECT_EQ(machine->VIC->ColorRAM[3 * 40 + 3] & 15, 1) << "the name in white";
        EXPECT_EQ(machine->VIC->ColorRAM[2 * 40 + 1] & 15, 14) << "its heading in light blue";
        EXPECT_EQ(machine->CPU->Ram[0xC002], 1) << "init ran for song 2";

        // Another song: the machine starts afresh with it, and the screen says which.
        ResetToPrompt(*machine);
        StartTune(*machine, 3);
        RunFrames(60);
        EXPECT_EQ(Screen()[11], " SONG 3 OF 3");
        EXPECT_EQ(machine->CPU->Ram[0xC002], 2);
    }
}

TEST_F(TuneScreen, LinesTheTuneOrItsDriverUseAreLeftAlone) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ASSERT_TRUE(Boot());
    // A tune of RTS bytes at $0400-$04FF, its driver at $C000: lines 0-6 reach into the tune.
    TuneSpec spec;
    spec.load = spec.init = spec.play = 0x0400;
    spec.dataSize = 0x100;
    spec.startPage = 0xC0, spec.pageLength = 4;
    ASSERT_TRUE(Load(MakeTune(spec)));
    for (uint32_t a = 0x400; a < 0x500; ++a)
        ASSERT_EQ(machine->CPU->Ram[a], 0x60) << std::hex << a;
    EXPECT_EQ(machine->CPU->Ram[0x517], 0) << "line 6 is partly the tune's: not written";
    EXPECT_EQ(machine->CPU->Ram[0x518], ' ') << "line 7 is free";
    std::vector<std::string> screen = Screen();
    EXPECT_EQ(screen[8], " RELEASED") << Join(screen);
    EXPECT_EQ(screen[11], " SONG 1 OF 1") << Join(screen);
    EXPECT_EQ(screen[13], "") << "one song: no keys to choose it";

    // The driver's own bytes are not overwritten either: the area given at $0400 holds it.
    ASSERT_TRUE(Boot());
    TuneSpec given;
    given.data = SweepTune();
    given.startPage = 4, given.pageLength = 4;
    ASSERT_TRUE(Load(MakeTune(given)));
    EXPECT_EQ(machine->CPU->Ram[0x400], 0x4C) << "the driver starts with a jump";
    EXPECT_EQ(Screen()[8], " RELEASED") << "the first line after the driver's bytes";
    RunFrames(60);
    EXPECT_EQ(machine->CPU->Ram[0xC002], 0) << "the driver ran the tune's init";
}

TEST_F(TuneScreen, TheSoundIsTheSameSampleForSample) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir dir("tune_screen");
    for (uint16_t version : {uint16_t(2), uint16_t(1)}) {
        SCOPED_TRACE(version == 2 ? "driver B" : "driver A");
        TuneSpec spec;
        spec.version = version, spec.songs = 2, spec.data = SweepTune();
        const std::string file = TuneFile(spec, "Someone", "2027");
        std::string wav[2];
        for (int withoutScreen = 0; withoutScreen < 2; ++withoutScreen) {
            ASSERT_TRUE(Boot());
            uint8_t ram[0x400], colours[0x400];
            std::copy_n(machine->CPU->Ram + 0x400, 0x400, ram);
            std::copy_n(machine->VIC->ColorRAM, 0x400, colours);
            ASSERT_TRUE(Load(file));
            if (withoutScreen) {
                // The screen as the drivers leave it: cleared by driver B, the prompt's under driver A.
                if (machine->Tune.Mode == TTuneMode::DriverB) std::fill_n(ram, 0x3E8, 0);
                for (uint32_t a = 0; a < 0x3E8; ++a)
                    machine->CPU->WriteByte(0x400 + a, ram[a]);
                std::copy_n(colours, 0x400, machine->VIC->ColorRAM);
            }
            wav[withoutScreen] = dir.File("tune" + std::to_string(withoutScreen) + ".wav");
            machine->SID->SoundGeneration = true;
            ASSERT_TRUE(machine->Sound->StartWav(wav[withoutScreen]));
            RunFrames(150);
            machine->Sound->StopWav();
        }
        const std::string with = ReadWholeFile(wav[0]), without = ReadWholeFile(wav[1]);
        ASSERT_GT(with.size(), 44u + 2 * 44100) << "three seconds of sound";
        EXPECT_TRUE(with == without) << "the screen changed the sound";
        EXPECT_NE(with.find_first_not_of('\0', 44), std::string::npos) << "the tune sounds";
    }
}

} // namespace
