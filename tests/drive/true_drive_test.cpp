// The true drive on the serial bus's wires, driven by the real KERNAL as a user drives it.
#include "common/basic_machine.h"
#include "drive/drive1541.h"
#include "media/drive_fixture.h"

#include <memory>

namespace {

class TrueDriveTest : public DriveTest {
  protected:
    // Boots a machine, with the true drive when asked, and puts the image in its drive.
    std::unique_ptr<TBasicMachine> Boot(const std::string& roms, const std::string& image, bool trueDrive) {
        auto basic = std::make_unique<TBasicMachine>(roms);
        if (!basic->Machine) return nullptr;
        if (trueDrive) {
            auto rom = std::make_unique<TDriveRomImage>();
            std::string report;
            if (!LoadDriveRomImage(roms, *rom, report) || !basic->Machine->AttachTrueDrive(*rom))
                return nullptr;
            basic->Machine->Reset();
        }
        if (!basic->WaitForPrompt()) return nullptr;
        NoteAttached(image);
        basic->Machine->Drive.ImageName = image;
        basic->Machine->Drive.AttachDisk();
        return basic;
    }
    // BASIC's program from $0801 to its end pointer ($2D/$2E).
    static Bytes Program(TBasicMachine& basic) {
        const uint8_t* ram = basic.Ram();
        const uint32_t end = ram[0x2D] | (ram[0x2E] << 8);
        return Bytes(ram + 0x0801, ram + std::max<uint32_t>(end, 0x0801));
    }
    // The listing's lines as line number and text, without the trailing spaces the DOS pads its
    // lines with (the high-level drive's lines end at the type).
    static std::vector<std::pair<int, std::string>> Lines(const Bytes& program) {
        std::vector<std::pair<int, std::string>> lines;
        for (size_t at = 0; at + 4 <= program.size() && (program[at] | program[at + 1]);) {
            std::string text;
            size_t end = at + 4;
            while (end < program.size() && program[end])
                text += char(program[end++]);
            text.erase(text.find_last_not_of(' ') + 1);
            lines.emplace_back(program[at + 2] | (program[at + 3] << 8), text);
            at = end + 1;
        }
        return lines;
    }
};

TEST_F(TrueDriveTest, DirectoryLoadsAsFromTheVirtualDrive) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const std::string image = MakeImage({{"first", Pattern(500)}, {"second", Pattern(3000, 7)}});
    auto virtualDrive = Boot(roms, image, false);
    ASSERT_TRUE(virtualDrive);
    ASSERT_TRUE(virtualDrive->Type("LOAD\"$\",8")) << virtualDrive->ScreenText();
    ASSERT_GE(Lines(Program(*virtualDrive)).size(), 4u);
    const Bytes expected = Program(*virtualDrive);
    virtualDrive.reset();

    auto trueDrive = Boot(roms, image, true);
    ASSERT_TRUE(trueDrive);
    ASSERT_TRUE(trueDrive->Type("LOAD\"$\",8")) << trueDrive->ScreenText();
    EXPECT_EQ(Lines(Program(*trueDrive)), Lines(expected)) << trueDrive->ScreenText();
}

// LOAD"*",8,1: the first file to its own address, as the virtual drive loads it.
TEST_F(TrueDriveTest, ProgramLoadsToItsAddress) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    Bytes code = {0x00, 0xC0};
    const Bytes body = Pattern(3000, 3);
    code.insert(code.end(), body.begin(), body.end());
    const std::string image = MakeImage({{"code", code}, {"other", Pattern(700)}});
    for (bool trueDrive : {false, true}) {
        SCOPED_TRACE(trueDrive ? "true drive" : "virtual drive");
        auto basic = Boot(roms, image, trueDrive);
        ASSERT_TRUE(basic);
        ASSERT_TRUE(basic->Type("LOAD\"*\",8,1")) << basic->ScreenText();
        EXPECT_EQ(Bytes(basic->Ram() + 0xC000, basic->Ram() + 0xC000 + body.size()), body);
        EXPECT_EQ(basic->Ram()[0xAE] | (basic->Ram()[0xAF] << 8),
                  0xC000 + int(body.size())); // the end address
    }
}

// A program SAVEd through the true drive: the image stays consistent for cc1541, and the virtual
// drive reads the file back byte-exact.
TEST_F(TrueDriveTest, SavedFileReadsBackEverywhere) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const std::string image = MakeImage({{"old", Pattern(1000)}});
    auto basic = Boot(roms, image, true);
    ASSERT_TRUE(basic);
    // $1000-$1BFF as the program: 3 KiB of pattern, 13 blocks.
    const Bytes body = Pattern(0xC00, 9);
    std::copy(body.begin(), body.end(), basic->Ram() + 0x1000);
    ASSERT_TRUE(basic->Type("POKE43,0:POKE44,16:POKE45,0:POKE46,28:SAVE\"NEW FILE\",8"))
        << basic->ScreenText();
    // The error channel, read by a program (INPUT# is not allowed at the prompt).
    ASSERT_TRUE(basic->Type("POKE43,1:POKE44,8:NEW")) << basic->ScreenText();
    basic->EnterLine("10 OPEN1,8,15:INPUT#1,A,B$,T,S:CLOSE1:PRINTA;B$;T;S");
    ASSERT_TRUE(basic->Type("RUN")) << basic->ScreenText();
    EXPECT_NE(basic->ScreenText().find(" 0 OK 0  0"), std::string::npos) << basic->ScreenText();
    basic.reset(); // the drive writes back what it has

    ASSERT_TRUE(Attach(image));
    Bytes expected = {0x00, 0x10};
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(Load("NEW FILE"), expected);
    EXPECT_EQ(Load("OLD"), Pattern(1000));
    const std::string listing = RunCommand("cc1541 '" + image + "'");
    EXPECT_NE(listing.find("new file"), std::string::npos) << listing;
}

// A D64's error bytes: the block marked 23 (data checksum) gives the DOS's own read error on LOAD.
TEST_F(TrueDriveTest, ErrorBytesGiveTheDrivesReadErrors) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const std::string image = MakeImage({{"broken", Pattern(2000)}});
    int track = 0, sector = 0;
    {
        TD64Image d64;
        ASSERT_TRUE(d64.Open(image));
        uint8_t block[256];
        ASSERT_TRUE(d64.ReadBlock(18, 1, block));
        track = block[3];
        sector = block[4];
    }
    Bytes errors(683, 1);
    errors[size_t(d64::BlockIndex(track, sector))] = 5;
    Bytes file = ReadHostFile(image);
    file.insert(file.end(), errors.begin(), errors.end());
    WriteHostFile(image, file);

    auto basic = Boot(roms, image, true);
    ASSERT_TRUE(basic);
    basic->Type("LOAD\"BROKEN\",8");
    basic->EnterLine("10 OPEN1,8,15:INPUT#1,A,B$,T,S:CLOSE1:PRINTA;B$;T;S");
    ASSERT_TRUE(basic->Type("RUN")) << basic->ScreenText();
    const std::string expected = " 23 READ ERROR " + std::to_string(track) + "  " + std::to_string(sector);
    EXPECT_NE(basic->ScreenText().find(expected), std::string::npos) << expected << "\n"
                                                                     << basic->ScreenText();
}

// A disk swapped in the drive passes the write-protect sensor: the DOS notices and reads the new
// disk's directory instead of the one it has in memory.
TEST_F(TrueDriveTest, SwappedDiskIsNoticed) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const std::string first = MakeImage({{"on first", Pattern(300)}}, "first.d64");
    const std::string second = MakeImage({{"on second", Pattern(300)}}, "second.d64");
    auto basic = Boot(roms, first, true);
    ASSERT_TRUE(basic);
    ASSERT_TRUE(basic->Type("LOAD\"$\",8")) << basic->ScreenText();
    const auto listing = Lines(Program(*basic));
    ASSERT_GE(listing.size(), 2u);
    EXPECT_EQ(listing[1].second, "   \"ON FIRST\"         PRG");
    NoteAttached(second);
    basic->Machine->Drive.DetachDisk(); // as the host swaps disks
    basic->Machine->Drive.ImageName = second;
    ASSERT_TRUE(basic->Machine->Drive.AttachDisk());
    basic->RunLines(312 * 50); // a second for the disk to go in
    ASSERT_TRUE(basic->Type("LOAD\"$\",8")) << basic->ScreenText();
    const auto swapped = Lines(Program(*basic));
    ASSERT_GE(swapped.size(), 2u);
    EXPECT_EQ(swapped[1].second, "   \"ON SECOND\"        PRG");
}

} // namespace
