// The window's keys from a real X server's key events: the symbolic map types what the PC keys show,
// the positional map what the README's table gives, a Shift let go before its key leaves nothing held,
// and a tap of Escape stops a running BASIC program.
#include <gtest/gtest.h>

#include "common/peer_tools.h"
#include "common/rom_env.h"
#include "common/screen_text.h"
#include "program_window.h"

namespace {

struct TKeysWindow {
    std::string Roms, Chars;
    TXDisplay X;
    explicit TKeysWindow(const std::string& roms) : Roms(roms), Chars(ReadCharacterRom(roms)) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
};

// The window shows READY. and has the keyboard focus.
testing::AssertionResult ReadyForKeys(const TProgramWindow& w, std::vector<std::string>& screen) {
    if (!w.Ok()) return testing::AssertionFailure() << "no window appeared";
    if (!w.WaitForText("READY.", screen)) return testing::AssertionFailure() << Join(screen);
    if (!w.Focus()) return testing::AssertionFailure() << "the window never took the keyboard focus";
    return testing::AssertionSuccess();
}

bool TypeLine(const TProgramWindow& w, const std::string& keys, const std::string& echo,
              std::vector<std::string>& screen) {
    return TypeLineAndReturn(w, keys, echo, screen, 30);
}

bool Printed(const TProgramWindow& w, const std::vector<std::string>& lines,
             std::vector<std::string>& screen) {
    return w.WaitForScreen(
        [&lines](const std::vector<std::string>& s) { return LastLines(s, lines.size()) == lines; }, screen);
}

TEST(KeyboardWindow, SymbolicMapTypesWhatThePcKeysShowAndPositionalWhatTheirPlacesAre) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TKeysWindow k(roms);
    if (!k.X.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << k.X.Failure());
    TProgramWindow w(k.X, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1"}, k.Chars);
    std::vector<std::string> screen;
    ASSERT_TRUE(ReadyForKeys(w, screen));

    // US layout, symbolic: the quote is Shift+', = * : ; @ + - are where the PC shows them.
    ASSERT_TRUE(TypeLine(w, "p r i n t space quotedbl h e l l o quotedbl", "PRINT \"HELLO\"", screen))
        << Join(screen);
    EXPECT_TRUE(Printed(w, {"PRINT \"HELLO\"", "HELLO", "READY."}, screen)) << Join(screen);
    ASSERT_TRUE(TypeLine(w,
                         "p r i n t space 6 asterisk 7 colon p r i n t space quotedbl at plus minus equal "
                         "semicolon less greater question parenleft parenright quotedbl",
                         "PRINT 6*7:PRINT \"@+-=;<>?()\"", screen))
        << Join(screen);
    EXPECT_TRUE(Printed(w, {"PRINT 6*7:PRINT \"@+-=;<>?()\"", " 42", "@+-=;<>?()", "READY."}, screen))
        << Join(screen);

    // Ctrl+F9 switches to the positional map and says so in the title.
    w.Keys("key ctrl+F9");
    EXPECT_TRUE(w.WaitForTitle(
        [](const std::string& t) { return t.find("positional keyboard map") != std::string::npos; }));
    // The keys of the README's table: Shift+2 is the quote, ' the semicolon, ] the asterisk, - the plus,
    // = the minus, Shift+0 the equals sign.
    ASSERT_TRUE(TypeLine(w,
                         "p r i n t space shift+2 h i shift+2 apostrophe 6 bracketright 7 minus 1 equal 2 "
                         "semicolon p r i n t space 3 shift+0 3",
                         "PRINT \"HI\";6*7+1-2:PRINT 3=3", screen))
        << Join(screen);
    EXPECT_TRUE(Printed(w, {"PRINT \"HI\";6*7+1-2:PRINT 3=3", "HI 41", "-1", "READY."}, screen))
        << Join(screen);
    EXPECT_EQ(w.Close(), 0);
}

// A German layout: the quote is Shift+2, = Shift+0, @ AltGr+Q, and Y and Z swap places; the symbolic map
// types what the keys show there too.
TEST(KeyboardWindow, AnotherLayoutTypesItsOwnCharactersInTheSymbolicMap) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ZANTRIX_TOOL_OR_SKIP("setxkbmap");
    TKeysWindow k(roms);
    if (!k.X.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << k.X.Failure());
    k.X.Run("setxkbmap -layout de 2>&1");
    ASSERT_NE(k.X.Run("setxkbmap -query").find("de"), std::string::npos) << k.X.Run("setxkbmap -query");
    TProgramWindow w(k.X, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1"}, k.Chars);
    std::vector<std::string> screen;
    ASSERT_TRUE(ReadyForKeys(w, screen));
    ASSERT_TRUE(
        TypeLine(w,
                 "p r i n t space quotedbl at equal asterisk colon semicolon parenleft parenright plus "
                 "minus y z quotedbl",
                 "PRINT \"@=*:;()+-YZ\"", screen))
        << Join(screen);
    EXPECT_TRUE(Printed(w, {"PRINT \"@=*:;()+-YZ\"", "@=*:;()+-YZ", "READY."}, screen)) << Join(screen);
    EXPECT_EQ(w.Close(), 0);
}

// Shift let go before 0 (Shift+0 is ')' in the symbolic map, '=' in the positional): the release of 0
// releases what its press pressed. The program reads the key the KERNAL sees and the SHIFT flags.
TEST(KeyboardWindow, ShiftLetGoBeforeItsKeyLeavesNoKeyPressed) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TKeysWindow k(roms);
    if (!k.X.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << k.X.Failure());
    for (const char* map : {"symbolic", "positional"}) {
        SCOPED_TRACE(map);
        TProgramWindow w(k.X, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1", "--keymap", map}, k.Chars);
        std::vector<std::string> screen;
        ASSERT_TRUE(ReadyForKeys(w, screen));
        // The program is typed in the symbolic map (Ctrl+F9 switches there and back).
        if (std::string(map) == "positional") w.Keys("key ctrl+F9");
        ASSERT_TRUE(TypeLine(w, "1 0 space f o r space i equal 1 space t o space 1 5 0 0 colon n e x t",
                             "10 FOR I=1 TO 1500:NEXT", screen))
            << Join(screen);
        ASSERT_TRUE(TypeLine(w,
                             "2 0 space p r i n t space p e e k parenleft 1 9 7 parenright semicolon p e e k "
                             "parenleft 6 5 3 parenright",
                             "20 PRINT PEEK(197);PEEK(653)", screen))
            << Join(screen);
        if (std::string(map) == "positional") w.Keys("key ctrl+F9");
        ASSERT_TRUE(TypeLine(w, "r u n", "RUN", screen)) << Join(screen);
        w.Keys("keydown shift keydown 0 keyup shift keyup 0");
        EXPECT_TRUE(w.WaitForText(" 64  0", screen)) << Join(screen);
        EXPECT_EQ(w.Close(), 0);
    }
}

// A tap of Escape (press and release sent together) reaches the machine for a frame: RUN/STOP breaks.
TEST(KeyboardWindow, ATapOfEscapeStopsARunningProgram) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TKeysWindow k(roms);
    if (!k.X.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << k.X.Failure());
    TProgramWindow w(k.X, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1"}, k.Chars);
    std::vector<std::string> screen;
    ASSERT_TRUE(ReadyForKeys(w, screen));
    ASSERT_TRUE(TypeLine(w, "1 0 space g o t o space 1 0", "10 GOTO 10", screen)) << Join(screen);
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(TypeLine(w, "r u n", "RUN", screen)) << Join(screen);
        w.Keys("keydown Escape keyup Escape");
        EXPECT_TRUE(Printed(w, {"RUN", "BREAK IN 10", "READY."}, screen)) << Join(screen);
    }
    EXPECT_EQ(w.Close(), 0);
}

} // namespace
