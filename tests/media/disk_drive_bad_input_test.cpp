// Damaged images and full disks: the drive ends what it cannot follow and never breaks a chain.
#include "drive_fixture.h"
#include "media/d64_bam.h"
#include "media/d64_image.h"

// Changes bytes of one block of a host image file (no header).
static void PatchBlock(const std::string& path, int track, int sector, int offset, const Bytes& bytes) {
    Bytes image = ReadHostFile(path);
    size_t at = size_t(d64::BlockIndex(track, sector)) * 256 + size_t(offset);
    std::copy(bytes.begin(), bytes.end(), image.begin() + long(at));
    WriteHostFile(path, image);
}

// First data block of the directory entry k in block 18/1.
static std::pair<int, int> FirstBlock(const std::string& path, int k) {
    Bytes image = ReadHostFile(path);
    size_t at = size_t(d64::BlockIndex(18, 1)) * 256 + 32 * size_t(k);
    return {image[at + 3], image[at + 4]};
}

TEST_F(DriveTest, ShortImageIsRefusedAndHeaderedImageIsShifted) {
    std::string image = MakeImage({{"file", Pattern(700)}});
    Bytes data = ReadHostFile(image);

    Bytes shortImage(data.begin(), data.end() - 1);
    WriteHostFile(Path("short.d64"), shortImage);
    EXPECT_FALSE(Attach(Path("short.d64")));
    EXPECT_EQ(Drive.ImageName, Path("short.d64")); // kept for the next attempt
    EXPECT_EQ(Drive.OpenRead(0, "FILE"), bus::kBadState);

    Bytes headed = {0x43, 0x15, 0x41, 0x64};
    headed.resize(64, 0);
    headed.insert(headed.end(), data.begin(), data.end());
    WriteHostFile(Path("headed.d64"), headed);
    ASSERT_TRUE(Attach(Path("headed.d64")));
    EXPECT_EQ(Drive.Image.HeaderSize, 64);
    EXPECT_EQ(Load("FILE"), Pattern(700));
    EXPECT_EQ(Save("NEW", Pattern(20)), bus::kOk);
    EXPECT_EQ(Load("NEW"), Pattern(20));
    Bytes after = ReadHostFile(Path("headed.d64"));
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 64, headed.begin())); // header untouched
}

TEST_F(DriveTest, BrokenFileChainsEndTheFile) {
    std::string image =
        MakeImage({{"circle", Pattern(600)}, {"invalid", Pattern(600)}, {"empty", Pattern(300)}});
    auto [ct, cs] = FirstBlock(image, 0);
    auto [it, is] = FirstBlock(image, 1);
    auto [et, es] = FirstBlock(image, 2);
    Bytes first = ReadHostFile(image);
    size_t circleAt = size_t(d64::BlockIndex(ct, cs)) * 256;
    int secondTrack = first[circleAt], secondSector = first[circleAt + 1];
    PatchBlock(image, secondTrack, secondSector, 0, {uint8_t(ct), uint8_t(cs)}); // second links back to first
    PatchBlock(image, it, is, 0, {41, 0}); // link to a track that is not there
    size_t emptyAt = size_t(d64::BlockIndex(et, es)) * 256;
    PatchBlock(image, first[emptyAt], first[emptyAt + 1], 0, {0, 1}); // last block holds no byte
    ASSERT_TRUE(Attach(image));

    Bytes circle = Load("CIRCLE");
    EXPECT_EQ(Status, bus::kEndOfFile);
    Bytes whole = Pattern(600);
    EXPECT_EQ(circle, Bytes(whole.begin(), whole.begin() + 508));

    Bytes invalid = Load("INVALID");
    EXPECT_EQ(Status, bus::kEndOfFile);
    EXPECT_EQ(invalid.size(), 254u);
    EXPECT_EQ(Drive.StatusText(), "67,ILLEGAL TRACK OR SECTOR,41,00\r");

    Bytes empty = Load("EMPTY");
    EXPECT_EQ(Status, bus::kEndOfFile); // the last byte of the first block ends the file
    EXPECT_EQ(empty.size(), 254u);

    // Scratching a circular file frees each of its blocks once and ends.
    int free = Drive.FreeBlocks();
    Command("S:CIRCLE");
    EXPECT_EQ(Drive.FreeBlocks(), free + 2);
}

TEST_F(DriveTest, CircularDirectoryEndsListingAndSearch) {
    std::vector<TImageFile> files;
    for (int i = 0; i < 10; ++i)
        files.push_back({"file" + std::to_string(i), Pattern(10)});
    std::string image = MakeImage(files);
    Bytes data = ReadHostFile(image);
    size_t dir1 = size_t(d64::BlockIndex(18, 1)) * 256;
    ASSERT_NE(data[dir1], 0); // ten files need a second directory block
    PatchBlock(image, data[dir1], data[dir1 + 1], 0, {18, 1});
    ASSERT_TRUE(Attach(image));
    Bytes listing = Load("$");
    EXPECT_EQ(Status, bus::kEndOfFile);
    EXPECT_LT(listing.size(), 1000u);
    EXPECT_EQ(Drive.OpenRead(0, "MISSING"), bus::kFileNotFound);
    EXPECT_EQ(Load("FILE9"), Pattern(10));
}

// As on the drive, the byte that needs a block when none is left answers "72,DISK FULL"; unlike
// the drive's, no part of the file stays behind.
TEST_F(DriveTest, FullDiskFailsTheWriteAndKeepsEveryChain) {
    std::string image = MakeImage({{"first", Pattern(60000, 3)}, {"second", Pattern(60000, 5)}});
    ASSERT_TRUE(Attach(image));
    const Bytes before = ReadHostFile(image);
    const int allocatable = d64::CountAllocatable(Drive.Bam);
    Bytes huge = Pattern(size_t(allocatable + 20) * 254, 7);
    uint8_t status = Drive.OpenWrite(1, "HUGE");
    ASSERT_EQ(status, bus::kOk);
    size_t written = 0;
    for (; written < huge.size() && status == bus::kOk; ++written)
        status = Drive.WriteChannel(1, huge[written], written + 1 == huge.size());
    EXPECT_EQ(status, bus::kBadState);
    EXPECT_EQ(written, size_t(allocatable) * 254 + 1) << "the first byte that needs a block fails";
    EXPECT_EQ(Drive.StatusText(), "72,DISK FULL,00,00\r");
    // Later bytes are refused, the close goes through and keeps the status.
    EXPECT_EQ(Drive.WriteChannel(1, 0, true), bus::kBadState);
    Drive.CloseChannel(1);
    EXPECT_EQ(Drive.StatusText(), "72,DISK FULL,00,00\r");
    EXPECT_TRUE(ReadHostFile(image) == before) << "no part of the file is left";

    // A file that fits the disk exactly; then no block is left even for a new file's first block:
    // the open fails and nothing changes.
    EXPECT_EQ(Save("EXACT", Pattern(size_t(allocatable) * 254, 9)), bus::kOk);
    EXPECT_EQ(d64::CountAllocatable(Drive.Bam), 0);
    Drive.ResetDrive();
    ASSERT_TRUE(Attach(image));
    EXPECT_EQ(Load("FIRST"), Pattern(60000, 3));
    EXPECT_EQ(Load("SECOND"), Pattern(60000, 5));
    EXPECT_EQ(Load("EXACT"), Pattern(size_t(allocatable) * 254, 9));
    EXPECT_EQ(Load("HUGE"), Bytes());
    const Bytes full = ReadHostFile(image);
    EXPECT_EQ(Save("MORE", Pattern(10)), bus::kBadState);
    EXPECT_EQ(Drive.StatusText(), "72,DISK FULL,00,00\r");
    EXPECT_TRUE(ReadHostFile(image) == full);
}

TEST_F(DriveTest, LongNamesAreCutAndTheDirectoryGrows) {
    std::string image = MakeImage({});
    ASSERT_TRUE(Attach(image));
    ASSERT_EQ(Save("ABCDEFGHIJKLMNOPQRSTUVWXYZ", Pattern(5)), bus::kOk);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Save("F" + std::to_string(i), Pattern(30, uint8_t(i))), bus::kOk);

    Bytes data = ReadHostFile(image);
    size_t dir1 = size_t(d64::BlockIndex(18, 1)) * 256;
    EXPECT_EQ(std::string(data.begin() + long(dir1) + 5, data.begin() + long(dir1) + 21), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(data[dir1 + 21], 0); // the bytes behind the name are left as they are
    EXPECT_EQ(data[dir1 + 32 + 2], 0x82);
    EXPECT_EQ(Load("ABCDEFGHIJKLMNOPQRS"), Pattern(5)); // a long search name is cut the same way
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Load("F" + std::to_string(i)), Pattern(30, uint8_t(i))) << i;

    std::string listing = Cc1541Listing(image);
    EXPECT_NE(listing.find("\"abcdefghijklmnop\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("\"f19\""), std::string::npos) << listing;
}

TEST_F(DriveTest, WritesSurviveListingsAndRepeatedEndFlags) {
    std::string image = MakeImage({{"old", Pattern(100)}});
    ASSERT_TRUE(Attach(image));
    // Like OPEN 1,8,1 and several PRINT#1: each statement ends its last byte with the end flag.
    ASSERT_EQ(Drive.OpenWrite(1, "SEQFILE,S,W"), bus::kOk);
    Bytes expected;
    for (int round = 0; round < 3; ++round) {
        Bytes part = Pattern(200, uint8_t(round));
        for (size_t i = 0; i < part.size(); ++i)
            ASSERT_EQ(Drive.WriteChannel(1, part[i], i + 1 == part.size()), bus::kOk);
        expected.insert(expected.end(), part.begin(), part.end());
        // A directory listing in between must not disturb the entry being written.
        EXPECT_EQ(Load("$").empty(), false);
    }
    Drive.CloseChannel(1);
    EXPECT_EQ(Load("SEQFILE"), expected);
    std::string listing = Cc1541Listing(image);
    EXPECT_NE(listing.find("3    \"seqfile\"          seq"), std::string::npos) << listing;
    EXPECT_EQ(Load("OLD"), Pattern(100));
}
