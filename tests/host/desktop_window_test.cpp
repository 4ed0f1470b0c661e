// The window as a C64 user meets it, on a private X server: a plain start runs in real time with the
// sound chip running, the title tells warp, pause and sound off, files dropped onto the window run or
// go into the drive, the disk stays in across a reset, Alt+Enter fills the screen, a halted processor
// and a refused file say so in the title, Shift+F9 stops the machine in the monitor on the terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/peer_tools.h"
#include "common/rom_env.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "program_window.h"

namespace {

// Types keys (xdotool key names) at about ten a second and waits for their echo on the last line.
bool TypeLine(const TProgramWindow& w, const std::string& keys, const std::string& echo,
              std::vector<std::string>& screen) {
    return TypeLineAndReturn(w, keys, echo, screen, 100);
}

bool TitleHas(const TProgramWindow& w, const std::string& part) {
    return w.WaitForTitle([&part](const std::string& t) { return t.find(part) != std::string::npos; });
}

bool TitleLacks(const TProgramWindow& w, const std::string& part) {
    return w.WaitForTitle([&part](const std::string& t) {
        return t.find("FPS/") != std::string::npos && t.find(part) == std::string::npos;
    });
}

int TitleFramesPerSecond(const std::string& title) {
    size_t product = title.find("Glimmerfax/");
    if (product == std::string::npos || title.find("FPS/") == std::string::npos) return -1;
    return std::atoi(title.c_str() + product + 11);
}

// The numbers on a line of the screen.
std::vector<int> Numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<int> numbers;
    for (int n; in >> n;)
        numbers.push_back(n);
    return numbers;
}

// A BASIC program at $0801: 10 PRINT "text".
std::string PrintProgram(const std::string& text) {
    std::string line = std::string("\x0A\x00\x99 \"", 5) + text + "\"" + std::string(1, '\0');
    uint16_t next = uint16_t(0x0801 + 2 + line.size());
    std::string program = {char(0x01), char(0x08), char(next & 0xFF), char(next >> 8)};
    return program + line + std::string(2, '\0');
}

struct TDesktop {
    std::string Roms, Chars;
    TXDisplay X;
    explicit TDesktop(const std::string& roms) : Roms(roms), Chars(ReadCharacterRom(roms)) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
};

const std::string kPeek3 = "p e e k shift+9 5 4 2 9 9 shift+0 ";
const std::string kPeekLine = "p r i n t " + kPeek3 + kPeek3 + kPeek3;
const std::string kPeekEcho = "PRINTPEEK(54299)PEEK(54299)PEEK(54299)";

TEST(DesktopWindow, PlainStartRunsInRealTimeWithSoundAndTheTitleTellsTheSettings) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TDesktop d(roms);
    if (!d.X.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << d.X.Failure());
    TProgramWindow w(d.X, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1"}, d.Chars);
    ASSERT_TRUE(w.Ok()) << "no window appeared";
    std::vector<std::string> screen;
    ASSERT_TRUE(w.WaitForText("READY.", screen)) << Join(screen);

    // Held to a real machine's pace: at most 50 frames and 100% a second (a slow host, such as a
    // sanitizer build on a busy machine, may stay below).
    ASSERT_TRUE(w.WaitForTitle([](const std::string& t) { return TitleSpeedPercent(t) >= 0; }));
    std::string title = w.Title();
    EXPECT_LE(TitleSpeedPercent(title), 110) << title;
    EXPECT_LE(TitleFramesPerSecond(title), 55) << title;
    EXPECT_EQ(title.find(" - "), title.find(" - Version")) << "nothing switched away from normal: " << title;
    w.Snapshot("plain_start");

    // Typed at a person's pace, keys neither repeat nor get lost.
    ASSERT_TRUE(w.Focus()) << "the window never took the keyboard focus";
    ASSERT_TRUE(TypeLine(w, "1 0 space p r i n t space 1", "10 PRINT 1", screen)) << Join(screen);
    ASSERT_TRUE(TypeLine(w, "l i s t", "LIST", screen)) << Join(screen);
    EXPECT_TRUE(w.WaitForScreen(
        [](const std::vector<std::string>& s) {
            return LastLines(s, 3) == std::vector<std::string>{"LIST", "10 PRINT 1", "READY."};
        },
        screen))
        << Join(screen);

    // The sound chip runs, with sound on as with sound off: voice 3's oscillator moves between
    // three reads.
    ASSERT_TRUE(TypeLine(w, "p o k e 5 4 2 8 7 comma 9 9 colon p o k e 5 4 2 9 0 comma 3 3",
                         "POKE54287,99:POKE54290,33", screen))
        << Join(screen);
    ASSERT_TRUE(w.WaitForText("READY.", screen));
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "sound on" : "sound off");
        if (!sound) {
            w.Keys("keydown shift key F11 keyup shift");
            EXPECT_TRUE(TitleHas(w, " - sound off")) << w.Title();
        }
        ASSERT_TRUE(TypeLine(w, kPeekLine, kPeekEcho, screen)) << Join(screen);
        ASSERT_TRUE(w.WaitForScreen(
            [](const std::vector<std::string>& s) {
                std::vector<std::string> last = LastLines(s, 3);
                return last.size() == 3 && last[0] == kPeekEcho && last[2] == "READY.";
            },
            screen))
            << Join(screen);
        w.Snapshot(sound ? "peek_sound_on" : "peek_sound_off");
        std::vector<int> values = Numbers(LastLines(screen, 2)[0]);
        ASSERT_EQ(values.size(), 3u) << Join(screen);
        bool varies = values[0] != values[1] || values[1] != values[2];
        EXPECT_TRUE(varies) << LastLines(screen, 2)[0];
    }
    w.Keys("keydown shift key F11 keyup shift");
    EXPECT_TRUE(TitleLacks(w, " - sound off")) << w.Title();

    w.Keys("keydown shift key F12 keyup shift");
    EXPECT_TRUE(TitleHas(w, " - warp")) << w.Title();
    w.Keys("key Pause");
    EXPECT_TRUE(TitleHas(w, " - warp - paused")) << w.Title();
    w.Snapshot("warp_paused");
    w.Keys("key Pause");
    w.Keys("keydown shift key F12 keyup shift");
    EXPECT_TRUE(TitleLacks(w, " - warp")) << w.Title();
    EXPECT_TRUE(TitleLacks(w, " - paused")) << w.Title();

    // F11 draws one frame in 50, and the title says so until F11 draws every frame again.
    w.Keys("key F11");
    EXPECT_TRUE(TitleHas(w, " - frame skip 50")) << w.Title();
    w.Keys("key F11");
    EXPECT_TRUE(TitleLacks(w, " - frame skip")) << w.Title();

    EXPECT_EQ(w.Close(), 0);
}

TEST(DesktopWindow, OpensAtTwiceThePictureAndAltEnterFillsTheScreen) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TDesktop d(roms);
    if (!d.X.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << d.X.Failure());
    // Full screen is granted by the desktop's window manager.
    TProcessGuard manager{d.X.StartWindowManager()};
    if (manager.Pid < 0) ZANTRIX_SKIP_OR_FAIL("no window manager (evilwm) for the full-screen request");
    TProgramWindow w(d.X, {ZANTRIX_BINARY, "--roms", roms}, d.Chars);
    ASSERT_TRUE(w.Ok()) << "no window appeared";
    EXPECT_EQ(w.Width, 768);
    EXPECT_EQ(w.Height, 544);
    // Each pixel of the picture is two by two: the border's edge to the screen is at 2 x (32, 35).
    auto doubled = [&w](const TRgbImage& image) {
        w.ReadGeometry(); // the window manager may place the window after it appeared
        return image.At(w.Left + 63, w.Top + 100) == kLightBlue &&
               image.At(w.Left + 64, w.Top + 100) == kBlue &&
               image.At(w.Left + 100, w.Top + 69) == kLightBlue &&
               image.At(w.Left + 100, w.Top + 70) == kBlue;
    };
    EXPECT_TRUE(w.WaitFor(doubled));
    w.Snapshot("window_2x");

    ASSERT_TRUE(w.Focus());
    w.Keys("key alt+Return");
    EXPECT_TRUE(w.WaitFor([&w](const TRgbImage&) {
        w.ReadGeometry();
        return w.Width == 1024 && w.Height == 768;
    })) << w.Width
        << " x " << w.Height;
    // 1024 wide keeps the proportions at 725 high: black bars of 21 lines above and below.
    EXPECT_TRUE(w.WaitFor([](const TRgbImage& image) {
        return image.At(512, 10) == 0 && image.At(512, 30) == kLightBlue && image.At(512, 757) == 0 &&
               image.At(512, 740) == kLightBlue;
    }));
    w.Snapshot("full_screen");
    w.Keys("key alt+Return");
    EXPECT_TRUE(w.WaitFor([&w](const TRgbImage&) {
        w.ReadGeometry();
        return w.Width == 768 && w.Height == 544;
    })) << w.Width
        << " x " << w.Height;
    EXPECT_EQ(w.Close(), 0);
}

// Without a window manager nobody answers a full-screen request: the window fills the screen itself
// (the picture whole, with bars above and below) and comes back to its place and size.
TEST(DesktopWindow, AltEnterWithoutAWindowManagerFillsTheScreenAndComesBack) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TDesktop d(roms);
    if (!d.X.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << d.X.Failure());
    TProgramWindow w(d.X, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1"}, d.Chars);
    ASSERT_TRUE(w.Ok()) << "no window appeared";
    const int left = w.Left, top = w.Top;
    std::vector<std::string> screen;
    ASSERT_TRUE(w.WaitForText("READY.", screen)) << Join(screen);
    // The picture at one to one: border, background and the boot text in the window.
    auto inWindow = [&w, left, top](const TRgbImage& image) {
        w.ReadGeometry();
        return w.Left == left && w.Top == top && w.Width == 384 && w.Height == 272 &&
               image.At(left + 31, top + 100) == kLightBlue && image.At(left + 32, top + 100) == kBlue &&
               image.At(left + 100, top + 34) == kLightBlue && image.At(left + 100, top + 35) == kBlue &&
               image.At(left + 383, top + 271) == kLightBlue;
    };
    ASSERT_TRUE(w.WaitFor(inWindow));
    // The window's picture above the blinking cursor (frame rows 0-66: border, boot text, READY.).
    auto abovePrompt = [left, top](const TRgbImage& image) {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 67; ++y)
            for (int x = 0; x < 384; ++x)
                pixels.push_back(image.At(left + x, top + y));
        return pixels;
    };
    TRgbImage before;
    ASSERT_TRUE(w.Picture(before));
    ASSERT_TRUE(w.Focus());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        w.Keys("key alt+Return");
        // 1024 x 725 of picture between bars of 21 lines; the left border ends at 1024 x 32 / 384 = 85.3.
        EXPECT_TRUE(w.WaitFor([&w](const TRgbImage& image) {
            w.ReadGeometry();
            return w.Width == 1024 && w.Height == 768 && image.At(512, 10) == 0 &&
                   image.At(512, 30) == kLightBlue && image.At(512, 740) == kLightBlue &&
                   image.At(512, 757) == 0 && image.At(80, 300) == kLightBlue && image.At(90, 300) == kBlue &&
                   image.At(1023, 400) == kLightBlue;
        })) << w.Width
            << " x " << w.Height;
        w.Snapshot("full_screen_without_manager");
        w.Keys("key alt+Return");
        EXPECT_TRUE(w.WaitFor(inWindow)) << w.Left << ", " << w.Top << ": " << w.Width << " x " << w.Height;
        TRgbImage after;
        ASSERT_TRUE(w.Picture(after));
        EXPECT_TRUE(abovePrompt(after) == abovePrompt(before)) << "the picture in the window as before";
        std::vector<std::string> text = w.Screen();
        EXPECT_TRUE(ScreenHas(text, "**** COMMODORE 64 BASIC V2 ****")) << Join(text);
    }
    EXPECT_EQ(w.Close(), 0);
}

TEST(DesktopWindow, DroppedFilesRunOrGoIntoTheDriveWhichKeepsItsDiskAcrossAReset) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TDesktop d(roms);
    if (!d.X.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << d.X.Failure());
    ZANTRIX_TOOL_OR_SKIP("cc1541");
    TTempDir dir;
    std::string program = dir.Write("hello.prg", PrintProgram("DROPPED AND RUN"));
    std::string disk = dir.File("disk.d64");
    std::string made = CommandOutput("cc1541 -q -n 'dropped disk' -i 'dd 2a' -f 'listed' -w /etc/hostname '" +
                                     disk + "' 2>&1");
    ASSERT_TRUE(std::filesystem::exists(disk)) << made;
    std::string cartridge = dir.Write("game.crt", "C64 CARTRIDGE   " + std::string(48, '\0'));

    TProgramWindow w(d.X, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1"}, d.Chars);
    ASSERT_TRUE(w.Ok()) << "no window appeared";
    std::vector<std::string> screen;
    ASSERT_TRUE(w.WaitForText("READY.", screen)) << Join(screen);

    ASSERT_TRUE(d.X.DropFile(w.Window, program)) << "the window never took the drop";
    EXPECT_TRUE(w.WaitForText("DROPPED AND RUN", screen)) << Join(screen);
    w.Snapshot("dropped_prg");

    ASSERT_TRUE(d.X.DropFile(w.Window, disk));
    ASSERT_TRUE(w.Focus());
    const std::string loadDirectory = "l o a d shift+apostrophe shift+4 shift+apostrophe comma 8";
    for (const char* when : {"dropped", "after F12"}) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(TypeLine(w, loadDirectory, "LOAD\"$\",8", screen)) << Join(screen);
        ASSERT_TRUE(w.WaitForScreen(
            [](const std::vector<std::string>& s) {
                return LastLines(s, 2) == std::vector<std::string>{"LOADING", "READY."};
            },
            screen))
            << Join(screen);
        ASSERT_TRUE(TypeLine(w, "l i s t", "LIST", screen)) << Join(screen);
        EXPECT_TRUE(w.WaitForText("BLOCKS FREE.", screen)) << Join(screen);
        EXPECT_TRUE(ScreenHas(screen, "1    \"LISTED\"           PRG")) << Join(screen);
        w.Snapshot(std::string("dropped_d64_") + (when[0] == 'd' ? "listed" : "listed_after_reset"));
        // A reset: the machine starts afresh, the disk stays in the drive (no chooser asks for one).
        w.Keys("key F12");
        ASSERT_TRUE(w.WaitForScreen(
            [](const std::vector<std::string>& s) {
                return ScreenHas(s, "**** COMMODORE 64 BASIC V2 ****") && !ScreenHas(s, "LIST") &&
                       LastLine(s) == "READY.";
            },
            screen))
            << Join(screen);
    }

    // A damaged cartridge is refused with its reason; the machine goes on.
    ASSERT_TRUE(d.X.DropFile(w.Window, cartridge));
    EXPECT_TRUE(TitleHas(w, " - game.crt is a damaged cartridge image")) << w.Title();
    w.Snapshot("dropped_crt");
    EXPECT_EQ(w.Close(), 0);
}

TEST(DesktopWindow, AHaltedProcessorAndARefusedFileSaySoInTheTitle) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TDesktop d(roms);
    if (!d.X.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << d.X.Failure());
    TTempDir dir;
    // NOP, NOP, JAM at $C000 (NOPs behind): the loader starts it with SYS49152.
    std::string jam = dir.Write("jam.prg", std::string("\x00\xC0\xEA\xEA\x02", 5) + std::string(8, '\xEA'));
    std::string cartridge = dir.Write("game.crt", "C64 CARTRIDGE   " + std::string(48, '\0'));
    {
        TProgramWindow w(d.X, {ZANTRIX_BINARY, "--roms", roms, "--autostart", jam}, d.Chars);
        ASSERT_TRUE(w.Ok()) << "no window appeared";
        EXPECT_TRUE(TitleHas(w, " - CPU JAM at $C002")) << w.Title();
        w.Snapshot("jam");
        EXPECT_EQ(w.Close(), 0);
    }
    {
        TProgramWindow w(d.X, {ZANTRIX_BINARY, "--roms", roms, "--autostart", cartridge}, d.Chars);
        ASSERT_TRUE(w.Ok()) << "no window appeared";
        EXPECT_TRUE(TitleHas(w, " - game.crt is a damaged cartridge image: the image holds no chip"))
            << w.Title();
        EXPECT_EQ(w.Close(), 0);
    }
    // Headless, the reason goes to standard error and the run fails.
    TProgramRun run = RunProgram("'" ZANTRIX_BINARY "' --roms '" + roms +
                                 "' --headless --frames 1 --autostart '" + cartridge + "'");
    EXPECT_EQ(run.status, 1);
    // (after the ROM images verified)
    EXPECT_TRUE(
        run.err.ends_with("\nzantrix: game.crt is a damaged cartridge image: the image holds no chip\n"))
        << run.err;
}

TEST(DesktopWindow, ShiftF9StopsTheMachineInTheMonitorOnTheTerminal) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TDesktop d(roms);
    if (!d.X.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << d.X.Failure());
    TTempDir dir;
    // The terminal's input: a FIFO opened for reading and writing, which stays open without a line.
    const std::string input = dir.File("input"), output = dir.File("output");
    ASSERT_EQ(RunProgram("mkfifo '" + input + "'").status, 0);
    const std::string command =
        "exec '" ZANTRIX_BINARY "' --roms '" + roms + "' <>'" + input + "' >'" + output + "'";
    TProgramWindow w(d.X, {"/bin/sh", "-c", command}, d.Chars);
    ASSERT_TRUE(w.Ok()) << "no window appeared";
    EXPECT_TRUE(TitleLacks(w, " - monitor")) << w.Title();
    w.Keys("keydown shift key F9 keyup shift");
    EXPECT_TRUE(TitleHas(w, " - monitor")) << w.Title();
    // The monitor shows where the processor stopped: ".ADDR  BYTES  INSTRUCTION".
    const std::string shown = ReadWholeFile(output);
    EXPECT_TRUE(shown.starts_with(".") && shown.find("  ") == 5) << shown;
    EXPECT_EQ(w.Close(), 0);
}

} // namespace
