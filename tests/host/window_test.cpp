// The program's window on a private X server: title and client size, the boot screen as the X
// display shows it, typed keys, the statistics in the title, and closing the window ends the program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "common/peer_tools.h"
#include "common/rom_env.h"
#include "common/scoped_env.h"
#include "program_window.h"

namespace {

TEST(Window, OpensShowsTheBootScreenTakesKeysAndEndsTheProgramWhenClosed) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    std::string chars = ReadCharacterRom(roms);
    ASSERT_EQ(chars.size(), 4096u);
    TXDisplay x;
    if (!x.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << x.Failure());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TProgramWindow w(x, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1", "--keymap", "positional"}, chars);
    ASSERT_TRUE(w.Ok()) << "no window appeared";
    std::string title = w.Title();
    EXPECT_EQ(title.rfind("Zantrix/Qiva^Glimmerfax", 0), 0u) << title;
    EXPECT_EQ(w.Width, 384);
    EXPECT_EQ(w.Height, 272);

    std::vector<std::string> screen;
    ASSERT_TRUE(w.WaitForText("READY.", screen)) << Join(screen);
    EXPECT_TRUE(ScreenHas(screen, "**** COMMODORE 64 BASIC V2 ****")) << Join(screen);
    EXPECT_TRUE(ScreenHas(screen, "64K RAM SYSTEM  38911 BASIC BYTES FREE")) << Join(screen);
    TRgbImage image;
    ASSERT_TRUE(w.Picture(image));
    EXPECT_EQ(image.At(w.Left + 5, w.Top + 5), kLightBlue) << "border";
    EXPECT_EQ(image.At(w.Left + 32 + 4, w.Top + 35 + 8 * 20), kBlue) << "background";

    // The statistics replace the title once a second.
    EXPECT_TRUE(w.WaitForTitle([](const std::string& t) { return t.find("FPS/") != std::string::npos; }));
    title = w.Title();
    EXPECT_NE(title.find("MHz - Version 1.00.2008.08.08 Build 20"), std::string::npos) << title;

    // Keys by position: the C64's asterisk sits right of the @ key, where ']' is on a PC keyboard.
    ASSERT_TRUE(w.Focus()) << "the window never took the keyboard focus";
    w.Keys("key --delay 30 p r i n t 6 bracketright 7");
    EXPECT_TRUE(
        w.WaitForScreen([](const std::vector<std::string>& s) { return LastLine(s) == "PRINT6*7"; }, screen))
        << Join(screen);
    w.Keys("key Return");
    EXPECT_TRUE(w.WaitForScreen(
        [](const std::vector<std::string>& s) {
            return LastLines(s, 3) == std::vector<std::string>{"PRINT6*7", " 42", "READY."};
        },
        screen))
        << Join(screen);

    EXPECT_EQ(w.Close(), 0) << "closing the window ends the program (also with a leak check)";
}

// Alt+F4 closes the window, also while the file chooser has the keys.
TEST(Window, AltF4ClosesTheWindow) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    std::string chars = ReadCharacterRom(roms);
    TXDisplay x;
    if (!x.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << x.Failure());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A sanitizer-built program closed this early fails in LeakSanitizer's thread tracer (signal 11
    // while it stops the audio thread) and exits with 1; the other window tests keep the leak check.
    const TScopedEnv noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
    for (bool chooser : {false, true}) {
        SCOPED_TRACE(chooser ? "chooser open" : "machine running");
        TProgramWindow w(x, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1"}, chars);
        ASSERT_TRUE(w.Ok()) << "no window appeared on " << x.Name() << ": "
                            << x.Run("xdotool search --name . 2>&1") << " program "
                            << (waitpid(w.Program, nullptr, WNOHANG) == 0 ? "running" : "ended");
        ASSERT_TRUE(w.Focus()) << "the window never took the keyboard focus";
        if (chooser) {
            std::vector<std::string> screen;
            ASSERT_TRUE(w.WaitForText("READY.", screen)) << Join(screen);
            w.Keys("key F9");
            ASSERT_TRUE(w.WaitFor([&w](const TRgbImage& image) { return w.ChooserShown(image); }));
        }
        w.Keys("keydown alt key F4 keyup alt");
        EXPECT_EQ(WaitForExit(w.Program, 30), 0);
    }
}

} // namespace
