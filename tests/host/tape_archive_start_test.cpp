// `zantrix game.t64` loads the archive's first program (or the one --t64-program names) and runs
// it; a repaired end address is reported; a damaged archive or a missing program is refused.
#include <gtest/gtest.h>

#include "common/rom_env.h"
#include "common/run_program.h"
#include "common/t64_builder.h"
#include "common/temp_dir.h"

namespace {

// 10 SYS2061; $080D: LDA #status / STA $D7FF / JMP $0812 (the debug cartridge ends the run).
std::string ExitWith(uint8_t status) {
    return std::string("\x0B\x08\x0A\x00\x9E"
                       "2061\x00\x00\x00\xA9",
                       13) +
           char(status) + std::string("\x8D\xFF\xD7\x4C\x12\x08", 6);
}

TEST(TapeArchiveStart, ChosenProgramRunsAndRepairsAreReported) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir dir;
    const std::string archive = dir.Write(
        "game.t64", MakeT64({{"FIRST", 0x0801, 0, ExitWith(11)}, {"SECOND", 0x0801, 0xC3C6, ExitWith(22)}}));
    const std::string base = "timeout 60 " + std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms +
                             "' --debugcart --limitcycles 30000000 ";
    const struct {
        std::string arguments;
        int status;
        const char* message; // part of the standard error
    } cases[] = {
        {"'" + archive + "'", 11, ""},
        {"--t64-program 2 --autostart '" + archive + "'", 22,
         "zantrix: game.t64: \"SECOND\": end address $C3C6 in the directory is wrong; loading the 20 bytes "
         "the archive holds, to $0815\n"},
        {"--t64-program 3 '" + archive + "'", 1, "zantrix: game.t64 holds 2 programs, no program 3"},
        {"'" + dir.Write("bad.t64", "C64S tape file" + std::string(20, ' ')) + "'", 1,
         "zantrix: bad.t64 is a damaged T64 archive: the header is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const TProgramRun run = RunProgram(base + c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace
