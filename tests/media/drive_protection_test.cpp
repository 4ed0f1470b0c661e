// The drive keeps what is already on a disk: write-protected images, the blocks the directory lives
// in, images swapped under it, and host files that NEW would overwrite.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "drive_fixture.h"
#include "media/d64_bam.h"

namespace {

// Gives up root in this process (root may write any file), so a file without write permission
// cannot be opened for writing. For use inside a child process only.
bool DropRoot() {
    if (geteuid() != 0) return true;
    return setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0;
}

} // namespace

TEST_F(DriveTest, AReadOnlyImageRefusesEveryWriteWithWriteProtectOn) {
    std::string image = MakeImage({{"keep", Pattern(600)}});
    const Bytes before = ReadHostFile(image);
    chmod(Dir.c_str(), 0755);
    chmod(image.c_str(), 0444);
    // Runs in a child process, so the test can give up root for it.
    auto attempt = [&] {
        if (!DropRoot()) std::_Exit(3);
        if (!Attach(image) || !Drive.Image.ReadOnly) std::_Exit(4);
        uint8_t bam[256];
        std::memcpy(bam, Drive.Bam, sizeof bam);
        int failures = 0;
        auto expect = [&](bool ok, const char* what) {
            if (!ok) std::fprintf(stderr, "%s\n", what), ++failures;
        };
        expect(Save("NEW", Pattern(700)) == bus::kBadState, "save refused");
        expect(Drive.StatusText() == "26,WRITE PROTECT ON,00,00\r", "save status");
        expect(Save("@0:KEEP", Pattern(10)) == bus::kBadState, "replace refused");
        Command("S:KEEP");
        expect(Drive.StatusText() == "26,WRITE PROTECT ON,00,00\r", "scratch status");
        Command("R:GONE=KEEP");
        expect(Drive.StatusText() == "26,WRITE PROTECT ON,00,00\r", "rename status");
        expect(std::memcmp(bam, Drive.Bam, sizeof bam) == 0, "BAM in memory unchanged");
        expect(Load("KEEP") == Pattern(600), "the file still reads");
        std::_Exit(failures);
    };
    EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadHostFile(image), before);
}

TEST_F(DriveTest, TheDriveNumberPrefixIsNotPartOfASavedName) {
    ASSERT_TRUE(Attach(MakeImage({})));
    const Bytes one = Pattern(300, 3), two = Pattern(20, 5), three = Pattern(40, 7);
    EXPECT_EQ(Save("0:ONE", one), bus::kOk);
    EXPECT_EQ(Save(":TWO", two), bus::kOk);
    EXPECT_EQ(Load("ONE"), one);
    EXPECT_EQ(Load("0:TWO"), two);
    EXPECT_EQ(Save("0:ONE", three), bus::kBadState) << "the file exists";
    EXPECT_EQ(Save("@0:ONE", three), bus::kOk);
    EXPECT_EQ(Load("ONE"), three);
    Bytes listing = Load("$");
    const std::string text(listing.begin(), listing.end());
    EXPECT_NE(text.find("\"ONE\""), std::string::npos);
    EXPECT_EQ(text.find("0:"), std::string::npos) << text;
}

TEST_F(DriveTest, ABamShowingTheDirectoryFreeNeverHandsItOut) {
    std::vector<TImageFile> files;
    for (int i = 0; i < 9; ++i) // nine entries: the directory takes two blocks
        files.push_back({"f" + std::to_string(i), Pattern(300, uint8_t(i))});
    std::string image = MakeImage(files);
    ASSERT_TRUE(Attach(image));
    // A damaged BAM: every block of track 18 free, BAM and directory included; of the rest only
    // track 35 (which the files do not use) is free.
    uint8_t bam[256];
    std::memcpy(bam, Drive.Bam, sizeof bam);
    for (int track = 1; track <= 35; ++track) {
        uint32_t entry = 0;
        if (track == 18) entry = 0x7FFFFu << 8 | 19;
        if (track == 35) entry = 0x1FFFFu << 8 | 17;
        d64::SetBamEntry(bam, track, entry);
    }
    ASSERT_TRUE(Drive.Image.WriteBlock(18, 0, bam));
    Drive.ResetDrive();
    ASSERT_TRUE(Attach(image));
    EXPECT_EQ(Drive.FreeBlocks(), 17);

    // Seven more entries fill the second directory block, the eighth needs a third one: it comes
    // from track 18, past the blocks the directory already uses. File data stays off track 18.
    std::vector<Bytes> saved;
    for (int i = 0; i < 8; ++i) {
        saved.push_back(Pattern(i == 0 ? 254 * 6 : 100, uint8_t(50 + i)));
        EXPECT_EQ(Save("NEW" + std::to_string(i), saved.back()), bus::kOk) << i;
        EXPECT_EQ(Drive.StatusText(), "00, OK,00,00\r") << i;
    }
    Drive.ResetDrive();
    ASSERT_TRUE(Attach(image));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Load("F" + std::to_string(i)), files[size_t(i)].Data) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Load("NEW" + std::to_string(i)), saved[size_t(i)]) << i;
    // Every file above read back whole, so the new directory block overwrote none of the old ones.
    EXPECT_EQ(Drive.FreeBlocks(), 17 - 6 - 7);
    // The rest of track 35 is too small: the disk is full, whatever track 18 still has free.
    EXPECT_EQ(Save("BIG", Pattern(254 * 9, 3)), bus::kBadState);
    EXPECT_EQ(Drive.StatusText(), "72,DISK FULL,00,00\r");
}

TEST_F(DriveTest, AnotherImageStartsWithNothingOfThePreviousOne) {
    std::vector<TImageFile> files;
    for (int i = 0; i < 9; ++i)
        files.push_back({"f" + std::to_string(i), Pattern(600, uint8_t(i))});
    std::string first = MakeImage(files, "first.d64");
    // The second image's BAM links to a directory block that cannot be read.
    std::string second = MakeImage({}, "second.d64");
    Bytes data = ReadHostFile(second);
    data[357 * 256 + 0] = 19;
    data[357 * 256 + 1] = 30;
    WriteHostFile(second, data);

    ASSERT_TRUE(Attach(first));
    EXPECT_EQ(Load("F8"), files[8].Data);
    ASSERT_EQ(Drive.OpenRead(2, "F0"), bus::kOk);
    // Swapped as the host's file dialog does it.
    Drive.DetachDisk();
    ASSERT_TRUE(Attach(second));
    uint8_t byte = 0;
    EXPECT_NE(Drive.ReadChannel(2, byte), bus::kOk) << "nothing of the first image's file";
    EXPECT_EQ(Save("NEW", Pattern(100)), bus::kBadState);
    EXPECT_EQ(Drive.StatusText(), "25,WRITE ERROR,00,00\r");
    EXPECT_TRUE(ReadHostFile(second) == data) << "the second image is unchanged";
}

TEST_F(DriveTest, NewFormatsTheAttachedImageInPlaceAndKeepsOtherFiles) {
    std::string work = MakeImage({{"old", Pattern(2000)}}, "WORK.D64");
    std::string other = MakeImage({{"precious", Pattern(500)}}, "TEST.D64");
    const Bytes otherBytes = ReadHostFile(other);
    ASSERT_TRUE(Attach(work));

    // Another file of the new disk's name stays as it is; the attached image stays attached.
    Command("N:TEST,AB");
    EXPECT_EQ(Drive.StatusText(), "63,FILE EXISTS,00,00\r");
    EXPECT_TRUE(ReadHostFile(other) == otherBytes);
    EXPECT_EQ(Drive.ImageName, work);
    EXPECT_EQ(Load("OLD"), Pattern(2000));

    // No name: nothing is made.
    Command("N:");
    EXPECT_EQ(Drive.StatusText(), "34,SYNTAX ERROR,00,00\r");
    Command("N:,XY");
    EXPECT_EQ(Drive.StatusText(), "34,SYNTAX ERROR,00,00\r");
    EXPECT_FALSE(std::filesystem::exists(Path(".D64")));

    // The attached image's own name formats it in place, as a drive formats the disk inserted.
    Command("N:WORK,XY");
    EXPECT_TRUE(Drive.Image.IsOpen());
    EXPECT_EQ(Drive.FreeBlocks(), 664);
    EXPECT_EQ(ReadHostFile(work).size(), size_t(d64::kStandardSize));
    Bytes listing = Load("$");
    const std::string text(listing.begin(), listing.end());
    EXPECT_NE(text.find("\"WORK            \" XY 2A"), std::string::npos) << text;
    EXPECT_EQ(text.find("OLD"), std::string::npos) << text;
    Drive.ResetDrive();
    ASSERT_TRUE(Attach(work));
    EXPECT_EQ(Drive.FreeBlocks(), 664);
}
