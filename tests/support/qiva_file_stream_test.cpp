#include "support/qiva_file_stream.h"

#include "common/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(QivaFileStream, CreateOnMissingFileMakesItEmpty) {
    TTempDir dir;
    TQivaFileStream s(dir.File("new.bin"));
    EXPECT_TRUE(s.IsOpen());
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "new.bin"));
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
}

TEST(QivaFileStream, ReadWriteSeekOnAFile) {
    TTempDir dir;
    std::string name = dir.Write("data.bin", "0123456789");
    {
        TQivaFileStream s(name);
        EXPECT_EQ(s.Size(), 10);
        char buf[8] = {};
        EXPECT_EQ(s.Read(buf, 4), 4);
        EXPECT_EQ(std::string(buf, 4), "0123");
        EXPECT_EQ(s.Position(), 4);
        EXPECT_EQ(s.Seek(10), 10);
        EXPECT_EQ(s.Seek(11), 10); // past the end: unchanged, the file does not grow
        EXPECT_EQ(s.Size(), 10);
        EXPECT_EQ(s.Seek(-1), 0);
        EXPECT_EQ(s.Seek(8), 8);
        EXPECT_EQ(s.Write("abcd", 4), 4); // writing at the end extends it
        EXPECT_EQ(s.Position(), 12);
        EXPECT_EQ(s.Read(buf, 8), 0);
        EXPECT_EQ(s.ReadAt(2, buf, 3), 3);
        EXPECT_EQ(std::string(buf, 3), "234");
        EXPECT_EQ(s.PeekByte(11), 'd');
        s.PokeByte(0, 'X');
        EXPECT_EQ(s.Position(), 5);
        EXPECT_EQ(s.GetText(), "X1234567abcd");
    }
    EXPECT_EQ(dir.Read("data.bin"), "X1234567abcd");
}

// Clear touches no file, so SetText and Assign overwrite from where they start without truncating.
TEST(QivaFileStream, SetTextAndAssignDoNotTruncate) {
    TTempDir dir;
    std::string name = dir.Write("data.txt", "long old contents");
    {
        TQivaFileStream s(name);
        s.SetText("NEW");
        TQivaStream mem;
        mem.SetText("AB");
        EXPECT_EQ(s.Assign(mem), 2);
    }
    EXPECT_EQ(dir.Read("data.txt"), "ABWg old contents");
    {
        TQivaFileStream s(name, TQivaFileStream::kCreateNew);
        EXPECT_EQ(s.Size(), 0);
        s.WriteLine("line");
        TQivaStream mem;
        EXPECT_EQ(mem.Assign(s), 6);
        EXPECT_EQ(mem.ReadAt(0, nullptr, 0), 0);
        EXPECT_EQ(mem.ReadLine(), "line");
    }
    EXPECT_EQ(dir.Read("data.txt"), "line\r\n");
}

TEST(QivaFileStream, UnopenableFileGivesZeros) {
    TTempDir dir;
    for (std::string name : {dir.File("no/such/folder/x"), dir.Path().string(), std::string()}) {
        TQivaFileStream s(name);
        EXPECT_FALSE(s.IsOpen()) << name;
        char buf[4] = {};
        EXPECT_EQ(s.Write("abc", 3), 0);
        EXPECT_EQ(s.Read(buf, 3), 0);
        EXPECT_EQ(s.Seek(0), 0);
        EXPECT_EQ(s.Size(), 0);
        EXPECT_EQ(s.Position(), 0);
        EXPECT_EQ(s.GetText(), "");
        EXPECT_EQ(s.ReadLine(), "");
    }
    // Opening a folder must not have replaced it.
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path()));
}

TEST(QivaFileStream, ReadOnlyFileIsReadButNotWritten) {
    TTempDir dir;
    std::string name = dir.Write("ro.txt", "keep");
    chmod(name.c_str(), 0444);
    {
        TQivaFileStream s(name);
        EXPECT_EQ(s.GetText(), "keep");
        if (geteuid() != 0) { // root may write anyway
            EXPECT_EQ(s.Write("x", 1), 0);
        }
    }
    EXPECT_EQ(dir.Read("ro.txt").substr(1), "eep");
}

} // namespace
