// The cc65 example of examples/cc65, built with Debian's cc65 and checked by its script through
// `zantrix --test`, as the README shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/peer_tools.h"
#include "common/rom_env.h"
#include "common/run_program.h"
#include "common/temp_dir.h"

TEST(Cc65Example, BuildsAndPassesItsCheckScript) {
    ZANTRIX_TOOL_OR_SKIP("cl65");
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const TTempDir dir("cc65");
    const std::filesystem::path source = ZANTRIX_SOURCE_DIR "/examples/cc65";
    for (const char* name : {"sieve.c", "sieve_check.qs"})
        std::filesystem::copy_file(source / name, dir.Path() / name);
    const std::string folder = dir.Path().string();
    const TProgramRun build = RunProgram("cd '" + folder + "' && cl65 -t c64 -O -o sieve.prg sieve.c 2>&1");
    ASSERT_EQ(build.status, 0) << build.out;

    const TProgramRun check = RunProgram("'" ZANTRIX_BINARY "' --roms '" + roms + "' --test --junit '" +
                                         folder + "/report.xml' '" + folder + "'");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("PASS"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("1 script: 1 passed"), std::string::npos) << check.out;
    EXPECT_NE(ReadWholeFile(folder + "/report.xml").find("sieve_check"), std::string::npos);

    // Without the program the check fails: it looks at what the program left, not at nothing.
    std::filesystem::remove(dir.Path() / "sieve.prg");
    const TProgramRun missing =
        RunProgram("'" ZANTRIX_BINARY "' --roms '" + roms + "' --test '" + folder + "'");
    EXPECT_EQ(missing.status, 1) << missing.out;
}
