// The command-line front end: zantrix --assemble SOURCE -o OUT.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// zantrix --assemble 'SOURCE' [-o 'OUT']
TProgramRun Assemble(const std::string& source, const std::string& out = "") {
    std::string command = std::string("'") + ZANTRIX_BINARY + "' --assemble '" + source + "'";
    if (!out.empty()) command += " -o '" + out + "'";
    return RunProgram(command);
}

TEST(AssembleCommandTest, WritesTheProgramFileWithIncludesFromTheSourceFolder) {
    TTempDir dir;
    std::filesystem::create_directories(dir.Path() / "lib");
    dir.Write("lib/colours.asm", "BORDER EQU $D020\n");
    const std::string source =
        dir.Write("main.asm", ".START $C000\n.CODE\n.INCLUDE lib/colours.asm\nINC BORDER\nRTS\n");
    const TProgramRun run = Assemble(source, dir.File("main.prg"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.Read("main.prg"), std::string("\x00\xC0\xEE\x20\xD0\x60", 6));

    // Without -o the program file takes the source's name.
    EXPECT_EQ(Assemble(source).status, 0);
    EXPECT_EQ(dir.Read("main.prg").size(), 6u);
}

TEST(AssembleCommandTest, FailureReportsTheMessagesAndKeepsAnEarlierFile) {
    TTempDir dir;
    const std::string source = dir.Write("bad.asm", ".START $C000\n.CODE\nFOO\n");
    dir.Write("bad.prg", "old");
    const TProgramRun run = Assemble(source, dir.File("bad.prg"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error(file)[" + source + "](3) Unknown opcode \"FOO\"\n"); // the file's own name
    EXPECT_EQ(dir.Read("bad.prg"), "old");

    const TProgramRun missing = Assemble(dir.File("missing.asm"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Source file not found"), std::string::npos);
}

} // namespace
