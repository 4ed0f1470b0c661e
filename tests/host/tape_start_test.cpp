// `zantrix game.tap` puts the tape into the deck, presses PLAY and types LOAD and RUN: the KERNAL
// reads the tape and the program runs; damaged images and wrong files for --tape are refused.
#include <gtest/gtest.h>

#include "common/rom_env.h"
#include "common/run_program.h"
#include "common/tap_builder.h"
#include "common/temp_dir.h"

namespace {

// 10 SYS2061; $080D: LDA #status / STA $D7FF / JMP $0812 (the debug cartridge ends the run).
std::string ExitWith(uint8_t status) {
    return std::string("\x01\x08\x0B\x08\x0A\x00\x9E"
                       "2061\x00\x00\x00\xA9",
                       15) +
           char(status) + std::string("\x8D\xFF\xD7\x4C\x12\x08", 6);
}

TEST(TapeStart, TapeImagesLoadAndRunAndBadOnesAreRefused) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir dir;
    const std::string tape = dir.Write("game.tap", KernalTapOfPrg("GAME", ExitWith(33)));
    const std::string prg = dir.Write("game.prg", ExitWith(44));
    const std::string base = "timeout 60 " + std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms +
                             "' --debugcart --limitcycles 80000000 ";
    const struct {
        std::string arguments;
        int status;
        const char* message; // part of the standard error
    } cases[] = {
        {"'" + tape + "'", 33, ""},
        // A tape in the deck besides a program started directly.
        {"--tape '" + tape + "' '" + prg + "'", 44, ""},
        {"'" + dir.Write("bad.tap", "C64-TAPE-RAW\x07" + std::string(20, '\1')) + "'", 1,
         "zantrix: bad.tap is a damaged TAP image: version 7 is unknown"},
        {"--tape '" + prg + "' '" + prg + "'", 1, "game.prg is no TAP tape image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const TProgramRun run = RunProgram(base + c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }

    // The natives: a script puts the tape in and works the keys (the tape stands while the KERNAL
    // keeps the motor off), then loads; the program's status ends the run. Taken out again, the deck shows no
    // counter and the script's own write ends it.
    const std::string load = dir.Write(
        "load.qs", "void main(){RunFrames(150);AttachTape(\"" + tape +
                       "\");PlayTape();RunFrames(100);StopTape();if(TapeCounter()!=0)Quit(2);RewindTape();"
                       "PlayTape();SetDebugCart(1);"
                       "SetKernalKeyBuffer(\"LOAD\\rRUN\\r\");RunFrames(3000);}");
    const std::string eject = dir.Write(
        "eject.qs", "void main(){AttachTape(\"" + tape +
                        "\");DetachTape();SetDebugCart(1);if(TapeCounter()==-1)Poke(55295,7);RunFrames(1);}");
    const std::string script =
        "timeout 60 " + std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms + "' '";
    TProgramRun run = RunProgram(script + load + "'");
    EXPECT_EQ(run.status, 33) << run.err;
    run = RunProgram(script + eject + "'");
    EXPECT_EQ(run.status, 7) << run.err;
}

} // namespace
