// The mouse in the window turns the paddles of control port 1: BASIC reads POTX and POTY from where
// the pointer is, 0 at the left or top edge, 255 at the right or bottom.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/peer_tools.h"
#include "common/rom_env.h"
#include "common/screen_text.h"
#include "program_window.h"

namespace {

// Moves the pointer to (x, y) of the client area and prints what POTX and POTY read.
testing::AssertionResult PotsAt(const TProgramWindow& w, int x, int y, std::vector<std::string>& screen,
                                int& potX, int& potY) {
    w.Keys("mousemove " + std::to_string(w.Left + x) + " " + std::to_string(w.Top + y));
    // Twice: the first line may still see the pointer on its way.
    for (int i = 0; i < 2; i++) {
        const std::string peeks = "p r i n t p e e k shift+9 5 4 2 9 7 shift+0 semicolon p e e k shift+9 5 4 "
                                  "2 9 8 shift+0";
        if (!TypeLineAndReturn(w, peeks, "PRINTPEEK(54297);PEEK(54298)", screen, 30))
            return testing::AssertionFailure() << "the line never showed: " << Join(screen);
        if (!w.WaitForScreen([](const std::vector<std::string>& s) { return LastLine(s) == "READY."; },
                             screen))
            return testing::AssertionFailure() << Join(screen);
    }
    const std::vector<std::string> last = LastLines(screen, 2);
    if (std::sscanf(last[0].c_str(), "%d %d", &potX, &potY) != 2)
        return testing::AssertionFailure() << "no numbers: " << Join(screen);
    return testing::AssertionSuccess();
}

} // namespace

TEST(PaddleWindow, TheMouseTurnsThePaddlesOfControlPort1) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TXDisplay x;
    if (!x.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << x.Failure());
    TProgramWindow w(x, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1"}, ReadCharacterRom(roms));
    std::vector<std::string> screen;
    ASSERT_TRUE(w.Ok());
    ASSERT_TRUE(w.WaitForText("READY.", screen)) << Join(screen);
    ASSERT_TRUE(w.Focus());
    int potX = -1, potY = -1;
    ASSERT_TRUE(PotsAt(w, 0, w.Height - 1, screen, potX, potY));
    EXPECT_LE(potX, 2);
    EXPECT_GE(potY, 253);
    ASSERT_TRUE(PotsAt(w, w.Width - 1, 0, screen, potX, potY));
    EXPECT_GE(potX, 253);
    EXPECT_LE(potY, 2);
    ASSERT_TRUE(PotsAt(w, w.Width / 2, w.Height / 2, screen, potX, potY));
    EXPECT_NEAR(potX, 127, 3);
    EXPECT_NEAR(potY, 127, 3);
    EXPECT_EQ(w.Close(), 0);
}
