// A SID tune in the window: the player's screen tells the tune and its song, and + and - (main keys
// and keypad) choose the next and the previous song.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/peer_tools.h"
#include "common/rom_env.h"
#include "common/temp_dir.h"
#include "common/tune_builder.h"
#include "program_window.h"

namespace {

TEST(TuneWindow, PlusAndMinusChooseTheSong) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TXDisplay x;
    if (!x.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << x.Failure());
    TTempDir dir("tune_window");
    TuneSpec spec;
    spec.songs = 3, spec.start = 2;
    spec.data = std::string(1, '\x60'); // init and play return at once
    spec.play = 0x1000;
    const std::string tune = dir.Write("three songs.sid", MakeTune(spec));

    TProgramWindow w(x, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1", tune}, ReadCharacterRom(roms));
    ASSERT_TRUE(w.Ok()) << "no window appeared";
    std::vector<std::string> screen;
    ASSERT_TRUE(w.WaitForText("SONG 2 OF 3", screen)) << Join(screen);
    EXPECT_TRUE(ScreenHas(screen, "   TITLE")) << Join(screen);
    EXPECT_TRUE(ScreenHas(screen, "+ AND - CHOOSE THE SONG")) << Join(screen);
    w.Snapshot("tune_screen");
    ASSERT_TRUE(w.Focus());
    w.Keys("key KP_Add");
    EXPECT_TRUE(w.WaitForText("SONG 3 OF 3", screen)) << Join(screen);
    w.Keys("key plus");
    EXPECT_TRUE(w.WaitForText("SONG 1 OF 3", screen)) << "after the last song, the first: " << Join(screen);
    w.Keys("key minus");
    EXPECT_TRUE(w.WaitForText("SONG 3 OF 3", screen)) << Join(screen);
    w.Keys("key KP_Subtract");
    EXPECT_TRUE(w.WaitForText("SONG 2 OF 3", screen)) << Join(screen);
    // After a reset the machine is no player: the keys are the C64's again.
    w.Keys("key F12");
    ASSERT_TRUE(w.WaitForText("READY.", screen)) << Join(screen);
    w.Keys("key minus");
    EXPECT_TRUE(w.WaitForScreen(
        [](const std::vector<std::string>& s) { return LastLine(s) == "+" || LastLine(s) == "-"; }, screen))
        << "the key is typed: " << Join(screen);
    EXPECT_EQ(w.Close(), 0);
}

} // namespace
