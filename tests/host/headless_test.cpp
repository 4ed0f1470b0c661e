// Headless runs: the program writes the frame as PNG, and the machine driven by the line tick takes
// typed keys through the key feed, with the real ROMs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "common/machine_ptr.h"
#include "common/rom_env.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "cpu/cpu.h"
#include "frame_image.h"
#include "host/line_tick.h"
#include "machine/c64_core.h"
#include "machine/key_feed.h"
#include "support/rom_images.h"
#include "video/png_writer.h"
#include "video/vic.h"

namespace {

std::vector<std::string> PngScreen(const std::string& path, const std::string& chars, TRgbImage& image) {
    if (!ReadPng(path, image) || image.Width != 384 || image.Height != 272) return {};
    return ScreenText(image, 0, 0, reinterpret_cast<const uint8_t*>(chars.data()));
}

TEST(HeadlessProgram, ScreenshotShowsTheBootScreenInItsColours) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    std::string chars = ReadCharacterRom(roms);
    ASSERT_EQ(chars.size(), 4096u);
    TTempDir dir;
    std::string png = dir.File("boot.png");
    std::string command = std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms +
                          "' --frames 150 --screenshot '" + png + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    TRgbImage image;
    std::vector<std::string> screen = PngScreen(png, chars, image);
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[1], "    **** COMMODORE 64 BASIC V2 ****") << Join(screen);
    EXPECT_EQ(screen[3], " 64K RAM SYSTEM  38911 BASIC BYTES FREE") << Join(screen);
    EXPECT_EQ(screen[5], "READY.") << Join(screen);
    EXPECT_EQ(image.At(0, 0), kLightBlue) << "border";
    EXPECT_EQ(image.At(32, 35), kBlue) << "background";
    // Ink of the R of READY. (row 5, column 0; its top-left pixel is set).
    EXPECT_EQ(image.At(32 + 1, 35 + 5 * 8 + 1), kLightBlue) << "text";
}

TEST(HeadlessProgram, TheScreenshotTakesTheChosenPalette) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir dir;
    struct Case {
        const char* palette;
        uint32_t border, background; // light blue and blue, 0xRRGGBB
    } cases[] = {
        {"default", 0xA0A0FF, 0x4040E0},
        {"pepto", 0x6C5EB5, 0x352879},
        {"colodore", 0x706DEB, 0x2E2C9B},
    };
    for (const Case& c : cases) {
        std::string png = dir.File(std::string(c.palette) + ".png");
        TProgramRun run = RunProgram("'" ZANTRIX_BINARY "' --headless --roms '" + roms + "' --palette " +
                                     c.palette + " --frames 150 --screenshot '" + png + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        TRgbImage image;
        ASSERT_TRUE(ReadPng(png, image)) << c.palette;
        EXPECT_EQ(image.At(0, 0), c.border) << c.palette;
        EXPECT_EQ(image.At(32, 35), c.background) << c.palette;
    }
    TProgramRun bad = RunProgram("'" ZANTRIX_BINARY "' --headless --palette vice --frames 1");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("zantrix: option --palette: 'vice' is not a valid NAME"), std::string::npos)
        << bad.err;
}

TEST(HeadlessProgram, FramesWithoutScreenshotEndAndABadPathFails) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    std::string base = std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms + "' --frames 2";
    EXPECT_EQ(std::system((base + " > /dev/null").c_str()), 0);
    int status = std::system((base + " --screenshot /nonexistent/dir/x.png > /dev/null 2>&1").c_str());
    EXPECT_NE(status, 0);
}

// A headless run opens neither the SDL library nor the window system's and sound libraries behind
// it: the dynamic loader's own trace of what it loads says so (libpng is there, linked as usual).
TEST(HeadlessProgram, LoadsNoWindowOrSoundLibraries) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TProgramRun run = RunProgram("LD_DEBUG=libs '" + std::string(ZANTRIX_BINARY) +
                                 "' --headless --quiet --roms '" + roms + "' --frames 10");
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    EXPECT_NE(run.err.find("libpng"), std::string::npos) << "no loader trace";
    for (const char* library : {"libSDL2", "libX11", "libwayland", "libpulse", "libasound"})
        EXPECT_EQ(run.err.find(library), std::string::npos) << library << " was loaded";
}

// Headless, nobody sees the jammed machine: the run ends at the next frame with a message and
// status 3, also without --frames; the screenshot shows the machine as it stopped.
TEST(HeadlessProgram, AJamEndsTheRunWithStatus3) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir dir;
    // 10 SYS2061, then a JAM at $080D.
    const std::string prg("\x01\x08\x0B\x08\x0A\x00\x9E"
                          "2061"
                          "\x00\x00\x00\x02",
                          15);
    std::string file = dir.Write("jam.prg", prg);
    for (const char* frames : {" --frames 400", ""}) {
        std::string command = "timeout 60 " + std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms +
                              "' --autostart '" + file + "'" + frames + " --screenshot '" +
                              dir.File("jam.png") + "'";
        TProgramRun run = RunProgram(command);
        EXPECT_EQ(run.status, 3) << frames << " (124: the run did not end)\n" << run.err;
        EXPECT_NE(run.err.find("zantrix: the processor jammed at $080D\n"), std::string::npos) << run.err;
        EXPECT_TRUE(std::filesystem::exists(dir.File("jam.png")));
    }
}

// The debug cartridge of the field's test programs: a write to $D7FF ends the run with that status
// (and the screenshot of the run is written); without it the write is the sound chip's, and a cycle
// limit ends the run with status 1.
TEST(HeadlessProgram, DebugCartridgeAndCycleLimitEndTheRun) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir dir;
    // 10 SYS2061; $080D: LDA #42 / STA $D7FF / JMP $0812.
    const std::string prg("\x01\x08\x0B\x08\x0A\x00\x9E"
                          "2061"
                          "\x00\x00\x00\xA9\x2A\x8D\xFF\xD7\x4C\x12\x08",
                          22);
    const std::string file = dir.Write("cart.prg", prg);
    const struct {
        const char* options;
        int status;
    } cases[] = {
        {"--debugcart --limitcycles 20000000", 42},
        {"--limitcycles 20000000", 1},
        {"--debugcart --limitcycles 1000", 1}, // ends before the program is loaded
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir.File("end.png"));
        const TProgramRun run =
            RunProgram("timeout 60 " + std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms + "' " +
                       c.options + " '" + file + "' --screenshot '" + dir.File("end.png") + "'");
        EXPECT_EQ(run.status, c.status) << c.options << "\n" << run.err;
        EXPECT_TRUE(std::filesystem::exists(dir.File("end.png"))) << c.options;
    }
}

// The same through the natives: a script that turns the cartridge on and runs frames forever.
TEST(HeadlessProgram, DebugCartridgeNativesEndAScript) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir dir;
    const std::string script =
        dir.Write("cart.qs", "void main(){SetDebugCart(1);SetCIAModel(1);SetSIDModel(8580);SetVICModel(8565);"
                             "RunFrames(20);Poke(55295,7);RunFrames(1000);}");
    TProgramRun run = RunProgram("timeout 60 " + std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms +
                                 "' '" + script + "'");
    EXPECT_EQ(run.status, 7) << run.err;
    const std::string limited =
        dir.Write("limit.qs", "void main(){SetCycleLimit(100000);while(!ShouldExit())EmulateLine();}");
    run = RunProgram("timeout 60 " + std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms + "' '" +
                     limited + "'");
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string refused = dir.Write("bad.qs", "void main(){SetCIAModel(2);}");
    run = RunProgram("timeout 60 " + std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms + "' '" +
                     refused + "'");
    EXPECT_EQ(run.status, 70) << run.err;
    EXPECT_NE(run.err.find("SetCIAModel: the model is 0 (6526) or 1 (6526A)"), std::string::npos) << run.err;
}

// A script's paddles: after the KERNAL's start CIA 1 switches control port 1 onto the SID, so POTX
// reads the paddle set there.
TEST(HeadlessProgram, SetPaddlesTurnsThePaddlesPOTXReads) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir dir;
    const std::string script =
        dir.Write("paddles.qs", "void main(){SetPaddles(1,77,-1);RunFrames(10);Quit(Peek(54297));}");
    TProgramRun run = RunProgram("timeout 60 " + std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms +
                                 "' '" + script + "'");
    EXPECT_EQ(run.status, 77) << run.err;
    const std::string refused = dir.Write("bad.qs", "void main(){SetPaddles(1,256,0);}");
    run = RunProgram("timeout 60 " + std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms + "' '" +
                     refused + "'");
    EXPECT_EQ(run.status, 70) << run.err;
    EXPECT_NE(run.err.find("SetPaddles: a paddle is 0-255, or -1 for none"), std::string::npos) << run.err;
}

// The machine on the real ROMs, stepped by the line tick as the program does it.
struct HeadlessMachine : ::testing::Test {
    TMachinePtr machine;
    std::string chars;

    void SetUp() override {
        ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
        std::string report;
        machine = MachineOnRoms(roms, report);
        ASSERT_TRUE(machine) << report;
        chars.assign(reinterpret_cast<const char*>(machine->CharacterRom), 4096);
        StartStatistics();
        RunFrames(150);
    }
    void TearDown() override {
        if (!machine) return;
        machine->Reset();
        machine.reset();
    }
    void RunFrames(uint64_t frames) {
        uint64_t end = Host.Frames + frames;
        while (Host.Frames < end)
            EmulateLine();
    }
    // Host virtual keys for text: letters, digits and space are their own codes.
    static std::string Keys(const std::string& text) {
        std::string keys;
        for (char c : text) {
            switch (c) {
            case '*': keys += char(0xDD); break; // right of the at sign on the C64, of P's neighbour on a PC
            case ',': keys += char(0xBC); break;
            case '\n': keys += char(0x0D); break;
            default: keys += c; break;
            }
        }
        return keys;
    }
    // Types through the key feed and runs until it has typed everything and the machine had time to react.
    void Type(const std::string& text) {
        TKeyFeed& feed = machine->KeyFeed;
        feed.Keys = Keys(text);
        feed.LineCounter = 0;
        for (int frames = 0; frames < 2000 && (!feed.Keys.empty() || feed.PendingKey); ++frames)
            RunFrames(1);
        RunFrames(25);
    }
    std::string ScreenLine(int row) const { return ScreenRow(machine->CPU->Ram + 0x0400, row); }
};

TEST_F(HeadlessMachine, KeyFeedTypesABasicStatement) {
    if (!machine) return;
    EXPECT_EQ(ScreenLine(5), "READY.");
    Type("PRINT 6*7\n");
    EXPECT_EQ(ScreenLine(6), "PRINT 6*7");
    EXPECT_EQ(ScreenLine(7), " 42");
    EXPECT_EQ(ScreenLine(9), "READY.");
}

TEST_F(HeadlessMachine, ProgramPokingTheBorderColourShowsInThePng) {
    if (!machine) return;
    Type("10 POKE 53280,2\nRUN\n");
    TTempDir dir;
    std::string png = dir.File("red.png");
    ASSERT_TRUE(WriteFramePNG(*machine->VIC, png));
    TRgbImage image;
    std::vector<std::string> screen = PngScreen(png, chars, image);
    EXPECT_TRUE(ScreenHas(screen, "10 POKE 53280,2")) << Join(screen);
    EXPECT_EQ(image.At(0, 0), kRed) << "border";
    EXPECT_EQ(image.At(383, 271), kRed) << "border";
    EXPECT_EQ(image.At(32, 35), kBlue) << "background";
}

// The title's speed counts every cycle of a raster line, also those the video chip takes from the
// processor on bad lines: a frame is 312 x 63 cycles, so a real-time second reads 100%.
TEST_F(HeadlessMachine, SpeedCountsTheCyclesTheVideoChipTakes) {
    if (!machine) return;
    uint64_t frame = Host.Frames;
    while (Host.Frames == frame)
        EmulateLine();
    StartStatistics();
    machine->CPU->CycleCounter = 0;
    frame = Host.Frames;
    while (Host.Frames < frame + 5)
        EmulateLine();
    EXPECT_EQ(Host.SystemCycles, 5u * 312 * 63);
    EXPECT_LT(uint64_t(machine->CPU->CycleCounter), Host.SystemCycles) << "bad lines give the processor less";
}

} // namespace
