#include "assembler/assembler.h"
#include "assembler/assembler_natives.h"
#include "common/temp_dir.h"
#include "support/qiva_stream.h"

#include <gtest/gtest.h>

namespace {

std::string loaded; // what the loader was handed

void RememberProgram(TQivaStream& program) {
    EXPECT_EQ(program.Position(), 0);
    loaded = program.GetText();
}

TEST(AssemblerNativesTest, SourceTextIsLoadedOnlyOnSuccess) {
    loaded.clear();
    EXPECT_EQ(AssembleSourceText(".START $C000\n.CODE\nRTS", RememberProgram), 1);
    EXPECT_EQ(loaded, std::string("\x00\xC0\x60", 3));

    loaded = "untouched";
    EXPECT_EQ(AssembleSourceText(".START $C000\n.CODE\nFOO", RememberProgram), 0);
    EXPECT_EQ(loaded, "untouched");
    EXPECT_EQ(AssemblerErrors(), "Error(file)[/\\](3) Unknown opcode \"FOO\"");
}

// Messages of a source read from a file name that file, in the parsing stage and in the passes.
TEST(AssemblerNativesTest, MessagesNameTheSourceFile) {
    TTempDir dir;
    const std::string source = dir.Write("game.asm", ".START $C000\n.CODE\nLDA ($10,Y)\nFOO\n");
    EXPECT_EQ(AssembleSourceFile(source, RememberProgram), 0);
    EXPECT_EQ(AssemblerErrors(), "Error(file)[" + source + "](4) Unknown opcode \"FOO\"");
    dir.Write("game.asm", ".START $C000\n.CODE\nNOP\nJMP NOWHERE\n");
    EXPECT_EQ(AssembleSourceFileToFile(source, dir.File("game.prg")), 0);
    EXPECT_EQ(AssemblerErrors(), "Error(file)[" + source + "](4) Unknown label \"NOWHERE\"");
}

TEST(AssemblerNativesTest, MissingSourceFile) {
    for (const std::string name : {"", "/nonexistent/zantrix.asm"}) {
        SetAssemblerErrors("");
        EXPECT_EQ(AssembleSourceFile(name, RememberProgram), 0);
        EXPECT_EQ(AssemblerErrors(), "Source file not found");
        EXPECT_EQ(AssembleSourceFileToFile(name, "/dev/null"), 0);
    }
}

TEST(AssemblerNativesTest, FileToFileResolvesIncludesBesideTheSource) {
    TTempDir dir;
    dir.Write("part.asm", "DB 7\n");
    const std::string source = dir.Write("main.asm", ".START $2000\n.CODE\n.INCLUDE part.asm\n");
    EXPECT_EQ(AssembleSourceFileToFile(source, dir.File("out.prg")), 1);
    EXPECT_EQ(dir.Read("out.prg"), std::string("\x00\x20\x07", 3));

    EXPECT_EQ(AssembleSourceTextToFile(".START $2000\n.CODE\nDW $1234", dir.File("text.prg")), 1);
    EXPECT_EQ(dir.Read("text.prg"), std::string("\x00\x20\x34\x12", 4));
}

} // namespace
