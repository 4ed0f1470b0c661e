#include "drive_fixture.h"
#include "media/d64_bam.h"
#include "media/d64_image.h"

// The listing program as LIST shows it: "number text" per line; reverse-on is dropped.
static std::vector<std::string> ListingLines(const Bytes& program) {
    std::vector<std::string> lines;
    size_t at = 2;
    while (at + 4 <= program.size() && (program[at] | program[at + 1]) != 0) {
        std::string line = std::to_string(program[at + 2] | program[at + 3] << 8) + " ";
        for (at += 4; at < program.size() && program[at] != 0; ++at)
            if (program[at] != 0x12) line += char(program[at]);
        ++at;
        lines.push_back(line);
    }
    return lines;
}

TEST(D64Geometry, BlockIndexCoversFortyTracks) {
    struct {
        int track, sector, index;
    } cases[] = {{1, 0, 0},    {1, 20, 20},   {1, 21, -1},   {18, 0, 357}, {18, 18, 375},
                 {18, 19, -1}, {25, 17, 507}, {35, 16, 682}, {36, 0, 683}, {40, 16, 767},
                 {40, 17, -1}, {0, 0, -1},    {41, 0, -1},   {5, -1, -1}};
    for (auto c : cases)
        EXPECT_EQ(d64::BlockIndex(c.track, c.sector), c.index) << c.track << "/" << c.sector;
}

TEST_F(DriveTest, ReadsFilesOfCc1541ImageByteForByte) {
    std::vector<TImageFile> files = {{"one", Pattern(1)},
                                     {"full", Pattern(254, 3)},
                                     {"overflow", Pattern(255, 5)},
                                     {"big", Pattern(5000, 7)},
                                     {"text", Pattern(300, 9), "SEQ"}};
    ASSERT_TRUE(Attach(MakeImage(files)));
    for (const TImageFile& file : files) {
        std::string name = file.Name;
        for (char& c : name)
            c = char(toupper(c));
        EXPECT_EQ(Load(name), file.Data) << name;
        EXPECT_EQ(Status, bus::kEndOfFile) << name;
    }
    // Patterns, a drive prefix and a type suffix; the first match wins.
    EXPECT_EQ(Load("*"), files[0].Data);
    EXPECT_EQ(Load("B*"), files[3].Data);
    EXPECT_EQ(Load("?ULL"), files[1].Data);
    EXPECT_EQ(Load("0:TEXT,S,R", 2), files[4].Data);
    // A read open ignores a write mode in the name (the bus opens ",W" and ",A" names for writing).
    EXPECT_EQ(Load("FULL,S,W", 2), files[1].Data);
}

TEST_F(DriveTest, MissingFileReportsNotFoundOnTheCommandChannel) {
    ASSERT_TRUE(Attach(MakeImage({{"here", Pattern(10)}})));
    EXPECT_EQ(Drive.OpenRead(0, "THERE"), bus::kFileNotFound);
    uint8_t byte;
    EXPECT_EQ(Drive.ReadChannel(0, byte), bus::kTimeout);
    Bytes text = ReadAll(15);
    EXPECT_EQ(std::string(text.begin(), text.end()), "62,FILE NOT FOUND,00,00\r");
    EXPECT_EQ(Status, bus::kEndOfFile);
    text = ReadAll(15);
    EXPECT_EQ(std::string(text.begin(), text.end()), "00, OK,00,00\r");
}

TEST_F(DriveTest, ChannelStatesWithoutAndWithDisk) {
    uint8_t byte = 0;
    // Power-on message, and no disk: opens fail, reads end at once.
    EXPECT_EQ(Drive.StatusText(), "73,CBM DOS V2.6 1541,00,00\r");
    EXPECT_EQ(Drive.OpenRead(0, "X"), bus::kBadState);
    EXPECT_EQ(Drive.OpenWrite(1, "X"), bus::kBadState);
    EXPECT_EQ(Drive.ReadChannel(0, byte), bus::kEndOfFile);
    EXPECT_EQ(Drive.WriteChannel(1, 0x55, false), bus::kBadState);
    EXPECT_EQ(Drive.StatusText(), "25,WRITE ERROR,00,00\r");

    ASSERT_TRUE(Attach(MakeImage({{"file", Pattern(10)}})));
    EXPECT_EQ(Drive.ReadChannel(3, byte), bus::kTimeout);  // nothing opened there
    EXPECT_EQ(Drive.OpenWrite(15, "NEW"), bus::kBadState); // the command channel
    EXPECT_EQ(Drive.OpenWrite(0, "NEW"), bus::kBadState);  // LOAD's
    for (const char* name : {"$", "A*", "A?C"})
        EXPECT_EQ(Drive.OpenWrite(1, name), bus::kBadState) << name;
    // A file opened for reading refuses bytes instead of writing them into its chain.
    Bytes before = ReadHostFile(Drive.ImageName);
    ASSERT_EQ(Drive.OpenRead(2, "FILE"), bus::kOk);
    EXPECT_EQ(Drive.WriteChannel(2, 0x55, true), bus::kBadState);
    EXPECT_EQ(ReadHostFile(Drive.ImageName), before);
}

TEST_F(DriveTest, ListingShowsHeaderFilesAndFreeBlocks) {
    ASSERT_TRUE(Attach(MakeImage({{"alpha", Pattern(600)},
                                  {"beta", Pattern(3000)},
                                  {"apple", Pattern(30000)},
                                  {"notes", Pattern(10), "SEQ"}})));
    Bytes program = Load("$");
    ASSERT_GE(program.size(), 2u);
    EXPECT_EQ(program[0], 0x01);
    EXPECT_EQ(program[1], 0x04);
    int free = Drive.FreeBlocks();
    std::vector<std::string> expected = {
        "0 \"TEST DISK       \" AB 2A",   "3    \"ALPHA\"            PRG ",
        "12   \"BETA\"             PRG ", "119  \"APPLE\"            PRG ",
        "1    \"NOTES\"            SEQ ", std::to_string(free) + " BLOCKS FREE.",
    };
    EXPECT_EQ(ListingLines(program), expected);
    EXPECT_EQ(free, 664 - 135); // track 18 is not counted

    std::vector<std::string> onlyA = {expected[0], expected[1], expected[3], expected[5]};
    EXPECT_EQ(ListingLines(Load("$0:A*")), onlyA);
    EXPECT_EQ(ListingLines(Load("$:A*")), expected);
    // On another channel the directory track reads as a file, BAM block first.
    Bytes raw = Load("$", 2);
    ASSERT_GE(raw.size(), 254u);
    EXPECT_EQ(raw[0], 0x41); // "A" after the directory link
}

TEST_F(DriveTest, NewImageListsEmptyAndIsReadByCc1541) {
    Command("N:MY DISK,XY");
    EXPECT_EQ(Drive.ImageName, "MY_DISK.D64");
    ASSERT_TRUE(Drive.Image.IsOpen());
    EXPECT_EQ(std::filesystem::file_size(Path("MY_DISK.D64")), d64::kStandardSize);
    std::vector<std::string> expected = {"0 \"MY DISK         \" XY 2A", "664 BLOCKS FREE."};
    EXPECT_EQ(ListingLines(Load("$")), expected);
    Bytes image = ReadHostFile(Path("MY_DISK.D64"));
    EXPECT_EQ(image[0], 0x4B);
    EXPECT_EQ(image[1], 0x01);
    EXPECT_EQ(image[358 * 256 + 1], 0xFF); // first directory block: no link
    // cc1541 shows the name in its own character mapping; the free count excludes track 18.
    std::string listing = Cc1541Listing(Path("MY_DISK.D64"));
    EXPECT_NE(listing.find("664 blocks free"), std::string::npos) << listing;
    // The long form and a default ID.
    Command("NEW:OTHER");
    EXPECT_EQ(Drive.ImageName, "OTHER.D64");
    EXPECT_EQ(ListingLines(Load("$"))[0], "0 \"OTHER           \" 00 2A");
}

TEST_F(DriveTest, SavedFilesReadBackAndCc1541AgreesOnTheirBlocks) {
    std::string image = MakeImage({});
    ASSERT_TRUE(Attach(image));
    Bytes full = Pattern(254, 11), over = Pattern(255, 13), large = Pattern(10000, 17);
    EXPECT_EQ(Save("FULL", full), bus::kOk);
    EXPECT_EQ(Save("OVER", over), bus::kOk);
    EXPECT_EQ(Save("LARGE", large), bus::kOk);
    EXPECT_EQ(Drive.StatusText(), "00, OK,00,00\r");

    // A 254-byte file is one block ending at byte 255; 255 bytes take a second block ending at 2.
    uint8_t block[256];
    ASSERT_TRUE(Drive.Image.ReadBlock(1, 0, block));
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 255);
    ASSERT_TRUE(Drive.Image.ReadBlock(1, 1, block));
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], 2);
    ASSERT_TRUE(Drive.Image.ReadBlock(1, 2, block));
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 2);

    // A fresh attach reads them back byte for byte.
    Drive.ResetDrive();
    ASSERT_TRUE(Attach(image));
    EXPECT_EQ(Load("FULL"), full);
    EXPECT_EQ(Load("OVER"), over);
    EXPECT_EQ(Load("LARGE"), large);
    std::string listing = Cc1541Listing(image);
    EXPECT_NE(listing.find("1    \"full\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("2    \"over\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("40   \"large\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("621 blocks free"), std::string::npos) << listing;
}

TEST_F(DriveTest, SaveOverExistingNeedsReplacePrefix) {
    std::string image = MakeImage({{"hello", Pattern(1000)}});
    ASSERT_TRUE(Attach(image));
    int free = Drive.FreeBlocks();
    Bytes before = ReadHostFile(image);
    EXPECT_EQ(Save("HELLO", Pattern(10)), bus::kBadState);
    EXPECT_EQ(Drive.StatusText(), "63,FILE EXISTS,00,00\r") << "also after the bytes that followed";
    EXPECT_EQ(ReadHostFile(image), before);

    ASSERT_TRUE(Drive.OpenRead(2, "HELLO") == bus::kOk);
    uint8_t firstTrack = 0, firstSector = 0;
    {
        uint8_t dir[256];
        ASSERT_TRUE(Drive.Image.ReadBlock(18, 1, dir));
        firstTrack = dir[3];
        firstSector = dir[4];
    }
    Bytes replacement = Pattern(300, 21);
    EXPECT_EQ(Save("@0:HELLO", replacement), bus::kOk);
    // The new contents went into a chain of their own, the entry was switched, the old chain freed.
    uint8_t dir[256];
    ASSERT_TRUE(Drive.Image.ReadBlock(18, 1, dir));
    EXPECT_FALSE(dir[3] == firstTrack && dir[4] == firstSector);
    EXPECT_EQ(dir[30], 2);
    EXPECT_EQ(Drive.FreeBlocks(), free + 4 - 2);
    EXPECT_EQ(Load("HELLO"), replacement);
    EXPECT_EQ(ListingLines(Load("$")).size(), 3u);
}

TEST_F(DriveTest, ScratchRenameAndBlockRead) {
    std::string image =
        MakeImage({{"keep", Pattern(100)}, {"drop1", Pattern(3000)}, {"drop2", Pattern(600)}});
    ASSERT_TRUE(Attach(image));
    int empty = 664;
    Command("S:DROP*");
    EXPECT_EQ(Drive.FreeBlocks(), empty - 1);
    Command("R:KEPT=KEEP");
    std::vector<std::string> expected = {"0 \"TEST DISK       \" AB 2A", "1    \"KEPT\"             PRG ",
                                         std::to_string(empty - 1) + " BLOCKS FREE."};
    EXPECT_EQ(ListingLines(Load("$")), expected);
    // Renaming to a pattern, or a file that is not there, changes nothing.
    Command("R:K*=KEPT");
    Command("R:NEW=MISSING");
    EXPECT_EQ(ListingLines(Load("$")), expected);
    // The scratched directory entries are cleared, the directory blocks stay.
    Command("SCRATCH:*");
    EXPECT_EQ(Drive.FreeBlocks(), empty);
    EXPECT_EQ(ListingLines(Load("$")).size(), 2u);
    uint8_t dir[256];
    ASSERT_TRUE(Drive.Image.ReadBlock(18, 1, dir));
    EXPECT_EQ(dir[2], 0);
    EXPECT_NE(Cc1541Listing(image).find("664 blocks free"), std::string::npos);

    // U1 fills a reserved channel with a whole block, link bytes first, the last with the end flag.
    ASSERT_EQ(Drive.OpenRead(2, "#"), bus::kOk);
    Command("U1:2,0,18,0\r");
    Bytes block = ReadAll(2);
    EXPECT_EQ(Status, bus::kEndOfFile);
    ASSERT_EQ(block.size(), 256u);
    EXPECT_EQ(block[0], 18);
    EXPECT_EQ(block[1], 1);
    EXPECT_EQ(block[2], 0x41);
    EXPECT_EQ(block[4], 21);
}

TEST_F(DriveTest, CommandChannelTakesTextByPrintAndByOpen) {
    ASSERT_TRUE(Attach(MakeImage({{"a", Pattern(10)}, {"b", Pattern(10)}})));
    // PRINT#15,"S:A" ends with a carriage return sent with the end flag.
    for (char c : std::string("S:A"))
        Drive.WriteChannel(15, uint8_t(c), false);
    Drive.WriteChannel(15, '\r', true);
    // A PRINT# ending in ";" sends its last character with the end flag.
    for (char c : std::string("S:"))
        Drive.WriteChannel(15, uint8_t(c), false);
    Drive.WriteChannel(15, 'B', true);
    EXPECT_EQ(ListingLines(Load("$")).size(), 2u);
    // A command that fails leaves nothing behind for the next one.
    Drive.CommandString = "R:X=NOTHERE";
    Drive.ExecuteCommand();
    EXPECT_EQ(Drive.CommandString, "");
    Command("N0:DRIVE ZERO,01");
    EXPECT_EQ(Drive.ImageName, "DRIVE_ZE.D64");
}

TEST_F(DriveTest, CommandsTheDriveDoesNotCarryOutAnswerSyntaxError) {
    ASSERT_TRUE(Attach(MakeImage({{"a", Pattern(10)}})));
    struct {
        const char* command;
        const char* status;
    } cases[] = {
        {"M-W\x00\x05\x01\xEA", "31,SYNTAX ERROR,00,00\r"},
        {"M-E\x00\x05", "31,SYNTAX ERROR,00,00\r"},
        {"M-R\x00\x05", "31,SYNTAX ERROR,00,00\r"},
        {"B-E:2,0,18,0", "31,SYNTAX ERROR,00,00\r"},
        {"B-P:2,0", "31,SYNTAX ERROR,00,00\r"},
        {"U2:2,0,18,0", "31,SYNTAX ERROR,00,00\r"},
        {"U3", "31,SYNTAX ERROR,00,00\r"},
        {"UB", "31,SYNTAX ERROR,00,00\r"},
        {"C:B=A", "31,SYNTAX ERROR,00,00\r"},
        {"X", "31,SYNTAX ERROR,00,00\r"},
        {"&LOADER", "31,SYNTAX ERROR,00,00\r"},
        // The reset forms answer with the power-on message; INITIALIZE and a block read work.
        {"UJ", "73,CBM DOS V2.6 1541,00,00\r"},
        {"U:", "73,CBM DOS V2.6 1541,00,00\r"},
        {"UI", "73,CBM DOS V2.6 1541,00,00\r"},
        {"U9", "73,CBM DOS V2.6 1541,00,00\r"},
        {"I0", "00, OK,00,00\r"},
        {"U1:2,0,18,0", "00, OK,00,00\r"},
    };
    for (const auto& c : cases) {
        Drive.SetStatus(TDriveStatus::Ok, 0, 0);
        Command(c.command);
        EXPECT_EQ(Drive.StatusText(), c.status) << c.command;
    }
}

TEST_F(DriveTest, LoadStarTakesTheFirstProgramPastDirectoryArt) {
    const Bytes program = Pattern(300, 5);
    ASSERT_TRUE(Attach(MakeImage({{"----------------", Pattern(5), "DEL"},
                                  {"  directory art ", Pattern(6), "DEL"},
                                  {"notes", Pattern(20), "SEQ"},
                                  {"game", program},
                                  {"other", Pattern(40)}})));
    EXPECT_EQ(Load("*"), program);
    EXPECT_EQ(Load("*", 2), Pattern(5)); // another channel opens the first entry: a DEL line
    // A pattern that does not start with "*" takes any type, as the drive's search does.
    EXPECT_EQ(Load("N*"), Pattern(20));
    // "?" stands for one character of the name, never for the padding behind it.
    EXPECT_EQ(Load("GAM?"), program);
    EXPECT_EQ(Load("GAME?"), Bytes());
    EXPECT_EQ(OpenStatus, bus::kFileNotFound);
}
