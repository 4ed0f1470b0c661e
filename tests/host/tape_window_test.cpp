// The cassette deck in the window: a TAP dropped onto it goes into the deck, the title shows the
// counter, Ctrl+F11 presses PLAY when the KERNAL asks for it, the program loads and runs, and
// Alt+F11 stops and rewinds.
#include <gtest/gtest.h>

#include "common/peer_tools.h"
#include "common/rom_env.h"
#include "common/tap_builder.h"
#include "common/temp_dir.h"
#include "program_window.h"

namespace {

bool TitleHas(const TProgramWindow& w, const std::string& part) {
    return w.WaitForTitle([&part](const std::string& t) { return t.find(part) != std::string::npos; });
}

TEST(TapeWindow, DroppedTapeLoadsWithThePlayKeyAndTheTitleCounts) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TXDisplay x;
    if (!x.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << x.Failure());
    TTempDir dir;
    // 10 PRINT "FROM TAPE"
    const std::string prg("\x01\x08\x13\x08\x0A\x00\x99 \"FROM TAPE\"\x00\x00\x00", 22);
    const std::string tape = dir.Write("game.tap", KernalTapOfPrg("GAME", prg));

    TProgramWindow w(x, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1", "--warp"}, ReadCharacterRom(roms));
    ASSERT_TRUE(w.Ok()) << "no window appeared";
    std::vector<std::string> screen;
    ASSERT_TRUE(w.WaitForText("READY.", screen)) << Join(screen);
    ASSERT_TRUE(x.DropFile(w.Window, tape)) << "the window never took the drop";
    EXPECT_TRUE(TitleHas(w, " - tape 000 - game.tap is in the cassette deck")) << w.Title();

    ASSERT_TRUE(w.Focus());
    ASSERT_TRUE(TypeLineAndReturn(w, "l o a d", "LOAD", screen, 100)) << Join(screen);
    ASSERT_TRUE(w.WaitForText("PRESS PLAY ON TAPE", screen)) << Join(screen);
    w.Keys("key ctrl+F11");
    EXPECT_TRUE(TitleHas(w, " PLAY")) << w.Title();
    ASSERT_TRUE(w.WaitForScreen(
        [](const std::vector<std::string>& s) {
            return LastLines(s, 2) == std::vector<std::string>{"LOADING", "READY."};
        },
        screen))
        << Join(screen);
    w.Snapshot("tape_loaded");
    ASSERT_TRUE(TypeLineAndReturn(w, "r u n", "RUN", screen, 100)) << Join(screen);
    EXPECT_TRUE(w.WaitForText("FROM TAPE", screen)) << Join(screen);

    w.Keys("key alt+F11");
    EXPECT_TRUE(w.WaitForTitle([](const std::string& t) {
        return t.find(" - tape 000") != std::string::npos && t.find("PLAY") == std::string::npos;
    })) << w.Title();
    EXPECT_EQ(w.Close(), 0);
}

} // namespace
