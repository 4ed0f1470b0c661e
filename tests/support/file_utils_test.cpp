#include "support/file_utils.h"

#include "common/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(FileUtils, SplitToken) {
    TCharSet blankComma = MakeCharSet(" ,");
    std::string text = "LDA #1,  X";
    EXPECT_EQ(SplitToken(text, blankComma, true), "LDA");
    EXPECT_EQ(text, "#1,  X");
    EXPECT_EQ(SplitToken(text, blankComma, true), "#1");
    EXPECT_EQ(text, "X");
    EXPECT_EQ(SplitToken(text, blankComma, true), "X");
    EXPECT_EQ(text, "");
    EXPECT_EQ(SplitToken(text, blankComma, true), "");
    EXPECT_EQ(text, "");

    text = "a,,b";
    EXPECT_EQ(SplitToken(text, blankComma, false), "a");
    EXPECT_EQ(text, ",b");
    EXPECT_EQ(SplitToken(text, blankComma, false), "");
    EXPECT_EQ(text, "b");

    text = std::string("x\0y\xFFz", 5);
    EXPECT_EQ(SplitToken(text, MakeCharSet(std::string_view("\0\xFF", 2)), false), "x");
    EXPECT_EQ(SplitToken(text, MakeCharSet(std::string_view("\0\xFF", 2)), false), "y");
    EXPECT_EQ(text, "z");
}

TEST(FileUtils, PathParts) {
    struct Case {
        const char* path;
        const char* ext;
        const char* name;
        const char* folder;
    } cases[] = {
        {"games/giana.d64", ".d64", "giana.d64", "games/"},
        {"my.folder/readme", "", "readme", "my.folder/"},
        {"C:\\x\\tune.SID", ".SID", "tune.SID", "C:\\x\\"},
        {"disk:prog.prg", ".prg", "prog.prg", "disk:"},
        {"plain", "", "plain", ""},
        {"archive.tar.gz", ".gz", "archive.tar.gz", ""},
        {"dir/", "", "", "dir/"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    }
}

TEST(FileUtils, TextHelpers) {
    EXPECT_EQ(TrimText(" \t\r\n abc def\x01\x20"), "abc def");
    EXPECT_EQ(TrimText("   "), "");
    EXPECT_EQ(TrimText("\x80x\x80"), "\x80x\x80"); // only bytes up to 32 are trimmed
    EXPECT_EQ(UpperText("azAZ09_\xE4{`"), "AZAZ09_\xE4{`");
    EXPECT_EQ(LowerText("azAZ09_\xC4@["), "azaz09_\xC4@[");
    EXPECT_EQ(UpperChar('q'), uint32_t('Q'));
    EXPECT_EQ(UpperChar(0x12345600 | 'b'), 0x12345600u | 'B');
    EXPECT_EQ(UpperChar(0xAB00007Bu), 0xAB00007Bu); // '{' stays
    EXPECT_EQ(Int64ToText(0), "0");
    EXPECT_EQ(Int64ToText(-42), "-42");
    EXPECT_EQ(Int64ToText(INT64_MIN), "-9223372036854775808");
}

TEST(FileUtils, FileExists) {
    TTempDir dir;
    std::string name = dir.Write("here.txt", "x");
    EXPECT_TRUE(FileExists(name));
    EXPECT_FALSE(FileExists(dir.File("missing.txt")));
    EXPECT_FALSE(FileExists(dir.Path().string())); // a folder is not a file
    EXPECT_FALSE(FileExists(""));
}

// The limit is checked before reading: a file of exactly `limit` bytes is read, one byte more is not.
TEST(FileUtils, ReadFileUpTo) {
    TTempDir dir;
    const std::string path = dir.Write("ten.bin", std::string("0123\0"
                                                              "56789",
                                                              10));
    std::string bytes = "old";
    EXPECT_EQ(ReadFileUpTo(path, 10, bytes), TFileRead::Ok);
    EXPECT_EQ(bytes, std::string("0123\0"
                                 "56789",
                                 10));
    EXPECT_EQ(ReadFileUpTo(path, 9, bytes), TFileRead::TooLarge);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(ReadFileUpTo((dir.Path() / "missing.bin").string(), 10, bytes), TFileRead::Unreadable);
    EXPECT_EQ(ReadFileUpTo(dir.Path().string(), 1u << 20, bytes), TFileRead::Unreadable); // a folder
}

} // namespace
