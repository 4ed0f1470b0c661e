// Sequences the fuzz target of the disk operating system found to damage an image, and the
// validate command that repairs such damage.
#include "drive_fixture.h"
#include "media/d64_bam.h"

#include <regex>

namespace {

// Blocks of the files cc1541 lists plus the free blocks it reports: 664 on a consistent
// 35-track image with nothing on the directory track but the BAM and the directory.
int Cc1541Accounted(const std::string& listing) {
    int total = 0;
    std::smatch m;
    static const std::regex file(R"(^(\d+) +")"), free(R"((\d+) blocks free)");
    std::istringstream lines(listing);
    std::string line;
    bool header = true;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, free))
            total += std::stoi(m[1]);
        else if (!header && std::regex_search(line, m, file))
            total += std::stoi(m[1]);
        if (line.find('"') != std::string::npos) header = false;
    }
    return total;
}

class DriveFindingsTest : public DriveTest {
  protected:
    // PRINT# as BASIC sends it: the bytes, the last one with the end flag.
    void Print(int channel, const Bytes& data) {
        for (size_t i = 0; i < data.size(); ++i)
            Drive.WriteChannel(channel, data[i], i + 1 == data.size());
    }
};

} // namespace

// OPEN1,8,1,"DATA":PRINT#1,"A":OPEN15,8,15,"S:DATA":PRINT#1,(600 bytes):CLOSE1 freed the blocks of
// the file being written and let the channel go on into blocks nobody owned. The scratch is refused
// while the file is open; once it is closed the scratch works and every block comes back.
TEST_F(DriveFindingsTest, ScratchOfAFileOpenForWritingIsRefused) {
    const std::string image = MakeImage({});
    ASSERT_TRUE(Attach(image));
    ASSERT_EQ(Drive.OpenWrite(1, "DATA"), bus::kOk);
    Print(1, Bytes{'A'});
    Command("S:DATA");
    EXPECT_EQ(Drive.StatusText(), "60,WRITE FILE OPEN,00,00\r");
    const Bytes more = Pattern(600, 3);
    Print(1, more);
    Drive.CloseChannel(1);
    EXPECT_EQ(Drive.FreeBlocks(), 664 - 3);

    Bytes expected{'A'};
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(Load("DATA"), expected);
    std::string listing = Cc1541Listing(image);
    EXPECT_NE(listing.find("3    \"data\""), std::string::npos) << listing;
    EXPECT_EQ(Cc1541Accounted(listing), 664) << listing;

    Command("S:DATA");
    EXPECT_EQ(Drive.FreeBlocks(), 664);
    EXPECT_EQ(Load("DATA"), Bytes());
    listing = Cc1541Listing(image);
    EXPECT_NE(listing.find("664 blocks free"), std::string::npos) << listing;
}

// V rebuilds the BAM from the directory: blocks no file owns become free, blocks a file owns that
// the BAM shows free are taken back. It waits while a file is being written.
TEST_F(DriveFindingsTest, ValidateRebuildsTheBamFromTheChains) {
    const Bytes kept = Pattern(1000, 5), lost = Pattern(2000, 7);
    const std::string image = MakeImage({{"kept", kept}, {"lost", lost}});
    {
        // Damage the image behind the drive's back: drop the entry of "lost" (its 8 blocks stay
        // allocated) and mark the first block of "kept" free.
        TD64Image file;
        ASSERT_TRUE(file.Open(image));
        uint8_t bam[256], dir[256];
        ASSERT_TRUE(file.ReadBlock(18, 0, bam));
        ASSERT_TRUE(file.ReadBlock(bam[0], bam[1], dir));
        ASSERT_EQ(dir[32 + 5], 'L');
        dir[32 + 2] = 0;
        ASSERT_TRUE(file.WriteBlock(bam[0], bam[1], dir));
        ASSERT_TRUE(d64::FreeBlock(bam, dir[3], dir[4]));
        ASSERT_TRUE(file.WriteBlock(18, 0, bam));
    }
    ASSERT_TRUE(Attach(image));
    EXPECT_EQ(Drive.FreeBlocks(), 664 - 4 - 8 + 1);
    Command("V");
    EXPECT_EQ(Drive.FreeBlocks(), 664 - 4);
    EXPECT_EQ(Load("KEPT"), kept);
    // The block given back to "kept" is not handed out again.
    EXPECT_EQ(Save("NEW", Pattern(3000, 9)), bus::kOk);
    EXPECT_EQ(Load("KEPT"), kept);

    ASSERT_EQ(Drive.OpenWrite(1, "BUSY"), bus::kOk);
    Command("V");
    EXPECT_EQ(Drive.StatusText(), "60,WRITE FILE OPEN,00,00\r");
    Drive.CloseChannel(1);
    Command("S:BUSY");
    const std::string listing = Cc1541Listing(image);
    EXPECT_EQ(Cc1541Accounted(listing), 664) << listing;
    EXPECT_NE(listing.find("648 blocks free"), std::string::npos) << listing;
}
