// The disk drive as BASIC sees it on the real ROMs: LOAD, SAVE, LIST and the command channel,
// typed at the prompt.
#include "common/basic_machine.h"
#include "drive_fixture.h"
#include "host/command_line.h"
#include "host/media_options.h"
#include "loaders/program_loader.h"
#include "media/disk_drive.h"

// A tokenised BASIC program at $0801 from (line number, tokenised text) pairs.
static Bytes BasicProgram(const std::vector<std::pair<int, Bytes>>& lines) {
    Bytes program = {0x01, 0x08};
    uint32_t address = 0x0801;
    for (const auto& [number, text] : lines) {
        uint32_t next = address + 4 + uint32_t(text.size()) + 1;
        for (uint32_t v : {next & 0xFF, next >> 8, uint32_t(number) & 0xFF, uint32_t(number) >> 8})
            program.push_back(uint8_t(v));
        program.insert(program.end(), text.begin(), text.end());
        program.push_back(0);
        address = next;
    }
    program.push_back(0);
    program.push_back(0);
    return program;
}

static Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// PRINT "message" as one tokenised line.
static Bytes PrintLine(const std::string& message) {
    return Text("\x99 \"" + message + "\"");
}

class BasicDiskTest : public DriveTest {
  protected:
    // Boots the machine; AttachToMachine puts an image into its drive.
    bool Boot(const std::string& folder) {
        Basic = std::make_unique<TBasicMachine>(folder);
        if (!Basic->Machine) return false;
        return Basic->WaitForPrompt();
    }
    void AttachToMachine(const std::string& image) {
        NoteAttached(image);
        Drive().ImageName = image;
        Drive().AttachDisk();
    }
    bool ScreenHas(const std::string& line) const {
        for (const std::string& l : Basic->Screen())
            if (l == line) return true;
        return false;
    }
    void TearDown() override {
        Basic.reset(); // the machine's drive lets go of its disk with it
        DriveTest::TearDown();
    }
    TDiskDrive& Drive() const { return Basic->Machine->Drive; }
    std::unique_ptr<TBasicMachine> Basic;
};

TEST_F(BasicDiskTest, DirectoryListsAndProgramsLoadAndRun) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    Bytes hello = BasicProgram({{10, PrintLine("HELLO FROM DISK")}});
    // LDA #$2A : STA $0400 : RTS at $C000.
    Bytes code = {0x00, 0xC0, 0xA9, 0x2A, 0x8D, 0x00, 0x04, 0x60};
    std::string image = MakeImage(
        {{"hello", hello}, {"code", code}, {"data", Pattern(3000), "SEQ"}, {"more", Pattern(30000)}});
    ASSERT_TRUE(Boot(roms)) << Basic->Error;
    AttachToMachine(image);

    Basic->ClearScreen();
    ASSERT_TRUE(Basic->Type("LOAD\"$\",8")) << Basic->ScreenText();
    Basic->ClearScreen();
    ASSERT_TRUE(Basic->Type("LIST")) << Basic->ScreenText();
    std::vector<std::string> screen = Basic->Screen();
    size_t top = 0;
    while (top < screen.size() && screen[top].rfind("0 \"", 0) != 0)
        ++top;
    std::vector<std::string> expected = {
        "0 \"TEST DISK       \" AB 2A",  "1    \"HELLO\"            PRG",
        "1    \"CODE\"             PRG", "12   \"DATA\"             SEQ",
        "119  \"MORE\"             PRG", std::to_string(664 - 133) + " BLOCKS FREE.",
    };
    ASSERT_LE(top + expected.size(), screen.size()) << Basic->ScreenText();
    EXPECT_EQ(
        std::vector<std::string>(screen.begin() + long(top), screen.begin() + long(top + expected.size())),
        expected)
        << Basic->ScreenText();

    Basic->ClearScreen();
    ASSERT_TRUE(Basic->Type("LOAD\"HELLO\",8"));
    ASSERT_TRUE(Basic->Type("RUN")) << Basic->ScreenText();
    EXPECT_TRUE(ScreenHas("HELLO FROM DISK")) << Basic->ScreenText();

    Basic->ClearScreen();
    ASSERT_TRUE(Basic->Type("LOAD\"C*\",8,1")) << Basic->ScreenText();
    EXPECT_EQ(Basic->Ram()[0xC000], 0xA9);
    EXPECT_EQ(Basic->Ram()[0xC005], 0x60);
    Basic->ClearScreen();
    ASSERT_TRUE(Basic->Type("SYS49152"));
    EXPECT_EQ(Basic->Ram()[0x0400], 0x2A);
    // LOAD with ",1" left BASIC's variables behind the code, as on the real machine.
    ASSERT_TRUE(Basic->Type("NEW"));

    // A missing file: BASIC's error, and the drive's text on channel 15.
    Basic->ClearScreen();
    ASSERT_TRUE(Basic->Type("LOAD\"NOTHERE\",8"));
    EXPECT_TRUE(ScreenHas("?FILE NOT FOUND  ERROR")) << Basic->ScreenText();
    // INPUT# works in a program only.
    Basic->EnterLine("10 OPEN15,8,15:INPUT#15,A,B$,C,D:CLOSE15:PRINTA;B$;C;D");
    ASSERT_TRUE(Basic->Type("RUN"));
    EXPECT_TRUE(ScreenHas(" 62 FILE NOT FOUND 0  0")) << Basic->ScreenText();
    ASSERT_TRUE(Basic->Type("RUN"));
    EXPECT_TRUE(ScreenHas(" 0 OK 0  0")) << Basic->ScreenText();
}

TEST_F(BasicDiskTest, SaveReplaceScratchAndNew) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    std::string image = MakeImage({{"other", Pattern(500)}});
    ASSERT_TRUE(Boot(roms)) << Basic->Error;
    AttachToMachine(image);
    int freeBefore = Drive().FreeBlocks();

    Basic->EnterLine("10 PRINT\"FIRST\"");
    ASSERT_TRUE(Basic->Type("SAVE\"HELLO\",8")) << Basic->ScreenText();
    auto program = [&] {
        const uint8_t* ram = Basic->Ram();
        uint32_t end = ram[0x2D] | ram[0x2E] << 8;
        Bytes bytes(end - 0x0801 + 2);
        bytes[0] = 0x01;
        bytes[1] = 0x08;
        std::copy(ram + 0x0801, ram + end, bytes.begin() + 2);
        return bytes;
    };
    Bytes first = program();
    // A second drive on the same image file reads the file back byte for byte.
    TDiskDrive reader;
    reader.ImageName = image;
    ASSERT_TRUE(reader.AttachDisk());
    auto readBack = [&](const std::string& name) {
        reader.DetachDisk();
        reader.AttachDisk();
        Bytes data;
        uint8_t byte, status = reader.OpenRead(0, name);
        while (status == bus::kOk) {
            status = reader.ReadChannel(0, byte);
            if (status == bus::kOk || status == bus::kEndOfFile) data.push_back(byte);
        }
        return data;
    };
    EXPECT_EQ(readBack("HELLO"), first);
    EXPECT_NE(Cc1541Listing(image).find("\"hello\""), std::string::npos);

    // Saving again without "@0:" changes nothing; with it the file is replaced.
    Basic->EnterLine("20 PRINT\"SECOND\"");
    ASSERT_TRUE(Basic->Type("SAVE\"HELLO\",8"));
    EXPECT_EQ(readBack("HELLO"), first);
    EXPECT_EQ(Drive().StatusText(), "63,FILE EXISTS,00,00\r");
    ASSERT_TRUE(Basic->Type("SAVE\"@0:HELLO\",8"));
    EXPECT_EQ(readBack("HELLO"), program());

    ASSERT_TRUE(Basic->Type("OPEN 15,8,15,\"S:HELLO\":CLOSE 15"));
    EXPECT_EQ(readBack("HELLO"), Bytes());
    EXPECT_EQ(Drive().FreeBlocks(), freeBefore);

    // PRINT# to the command channel, ending with a carriage return, works the same.
    ASSERT_TRUE(Basic->Type("OPEN 15,8,15:PRINT#15,\"S:OTHER\":CLOSE 15"));
    EXPECT_EQ(Drive().FreeBlocks(), freeBefore + 2);

    ASSERT_TRUE(Basic->Type("OPEN 15,8,15,\"N:FRESH,ZX\":CLOSE 15"));
    EXPECT_EQ(std::filesystem::file_size(Path("FRESH.D64")), 174848u);
    EXPECT_NE(Cc1541Listing(Path("FRESH.D64")).find("664 blocks free"), std::string::npos);
    Basic->ClearScreen();
    ASSERT_TRUE(Basic->Type("LOAD\"$\",8"));
    Basic->ClearScreen();
    ASSERT_TRUE(Basic->Type("LIST"));
    EXPECT_TRUE(ScreenHas("0 \"FRESH           \" ZX 2A")) << Basic->ScreenText();
    EXPECT_TRUE(ScreenHas("664 BLOCKS FREE.")) << Basic->ScreenText();
}

TEST_F(BasicDiskTest, NoDiskFailsTheLoadAndOtherDevicesAreNotPresent) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ASSERT_TRUE(Boot(roms)) << Basic->Error;
    // Device 8 answers but has no disk: the open reports $80 and BASIC its load error.
    Basic->ClearScreen();
    ASSERT_TRUE(Basic->Type("LOAD\"X\",8"));
    EXPECT_TRUE(ScreenHas("?LOAD  ERROR")) << Basic->ScreenText();
    // Devices 16-30 are not device 8: LISTEN and TALK carry five bits of device number.
    for (const char* device : {"9", "24", "30"}) {
        Basic->ClearScreen();
        ASSERT_TRUE(Basic->Type(std::string("LOAD\"X\",") + device));
        EXPECT_TRUE(ScreenHas("?DEVICE NOT PRESENT  ERROR")) << device << Basic->ScreenText();
    }
}

TEST_F(BasicDiskTest, ProgramFilesLoadAroundTheBusAndStart) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ASSERT_TRUE(Boot(roms)) << Basic->Error;

    Bytes basic = BasicProgram({{10, PrintLine("PRG RUNS")}});
    WriteHostFile(Path("basic.prg"), basic);
    LoadProgramFile(*Basic->Machine, Path("basic.prg"));
    EXPECT_EQ(Basic->Machine->KeyFeed.KernalKeys, "RUN\r");
    uint32_t end = 0x0801 + uint32_t(basic.size()) - 2;
    EXPECT_EQ(Basic->Ram()[0x2D] | Basic->Ram()[0x2E] << 8, int(end));
    EXPECT_EQ(Basic->Ram()[0xAE] | Basic->Ram()[0xAF] << 8, int(end));
    EXPECT_EQ(Basic->Ram()[0xBA], 8);
    ASSERT_TRUE(Basic->WaitForPrompt());
    EXPECT_TRUE(ScreenHas("PRG RUNS")) << Basic->ScreenText();

    // At $C000: SYS49152 is typed; the code is placed even under ROM-free RAM.
    Bytes code = {0x00, 0xC0, 0xA9, 0x2A, 0x8D, 0x00, 0x04, 0x60};
    WriteHostFile(Path("code.prg"), code);
    LoadProgramFile(*Basic->Machine, Path("code.prg"));
    EXPECT_EQ(Basic->Machine->KeyFeed.KernalKeys, "SYS49152\r");
    EXPECT_EQ(Basic->Ram()[0x2D] | Basic->Ram()[0x2E] << 8, 0x9F00); // at most the top of BASIC
    EXPECT_EQ(Basic->Ram()[0xAE] | Basic->Ram()[0xAF] << 8, 0xC006);
    ASSERT_TRUE(Basic->WaitForPrompt());
    EXPECT_EQ(Basic->Ram()[0x0400], 0x2A);

    // P00: the container header in front, the address at offset 26.
    Bytes p00 = Text(std::string("C64File") + '\0');
    p00.resize(26, 0);
    p00.insert(p00.end(), basic.begin(), basic.end());
    WriteHostFile(Path("basic.p00"), p00);
    LoadProgramFile(*Basic->Machine, Path("basic.p00"));
    EXPECT_EQ(Basic->Machine->KeyFeed.KernalKeys, "RUN\r");
    ASSERT_TRUE(Basic->WaitForPrompt());
    EXPECT_TRUE(ScreenHas("PRG RUNS")) << Basic->ScreenText();

    // Loads that place nothing: a file too short, a P00 header alone, a missing file.
    for (const Bytes& content :
         {Bytes{0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00}, Bytes(p00.begin(), p00.begin() + 27)}) {
        WriteHostFile(Path("short.prg"), content);
        Basic->Machine->KeyFeed.KernalKeys.clear();
        LoadProgramFile(*Basic->Machine, Path("short.prg"));
        EXPECT_EQ(Basic->Machine->KeyFeed.KernalKeys, "");
        EXPECT_EQ(Basic->Ram()[0x0801], 0); // BASIC's empty program
    }
    LoadProgramFile(*Basic->Machine, Path("missing.prg"));
    EXPECT_EQ(Basic->Machine->KeyFeed.KernalKeys, "");
    EXPECT_FALSE(std::filesystem::exists(Path("missing.prg")));

    // The end of memory cuts the data: 1,000 bytes at $FF00 load only 256.
    Bytes high = {0x00, 0xFF};
    high.resize(1002, 0x5A);
    WriteHostFile(Path("high.prg"), high);
    LoadProgramFile(*Basic->Machine, Path("high.prg"));
    EXPECT_EQ(Basic->Ram()[0xFFFF], 0x5A);
    EXPECT_EQ(Basic->Ram()[0xAE] | Basic->Ram()[0xAF] << 8, 0x0000); // $10000 wraps in 16 bits
    EXPECT_EQ(Basic->Ram()[0x2D] | Basic->Ram()[0x2E] << 8, 0x9F00);

    // A file larger than any format can fill memory from is refused unread (a sparse 2 GB file).
    WriteHostFile(Path("huge.prg"), {0x01, 0x08});
    std::filesystem::resize_file(Path("huge.prg"), 2'000'000'000);
    Basic->Machine->KeyFeed.KernalKeys.clear();
    Basic->Ram()[0x0801] = 0x77;
    std::string problem;
    EXPECT_FALSE(LoadProgramFile(*Basic->Machine, Path("huge.prg"), &problem));
    EXPECT_NE(problem.find("larger than any program or tune"), std::string::npos) << problem;
    EXPECT_EQ(Basic->Machine->KeyFeed.KernalKeys, "");
    EXPECT_EQ(Basic->Ram()[0x0801], 0x77) << "the machine was not reset";
    TCommandLine options;
    options.Autostart = Path("huge.prg");
    EXPECT_FALSE(ApplyMediaOptions(options, problem));
}

TEST_F(BasicDiskTest, CommandLineAttachesAndAutostarts) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ASSERT_TRUE(Boot(roms)) << Basic->Error;
    std::string image = MakeImage({{"start", BasicProgram({{10, PrintLine("AUTOSTARTED")}})}});
    TCommandLine options;
    std::string error;

    options.Autostart = image;
    ASSERT_TRUE(ApplyMediaOptions(options, error)) << error;
    ASSERT_TRUE(Basic->WaitForPrompt()); // LOAD"*",8,1
    ASSERT_TRUE(Basic->WaitForPrompt()); // RUN
    EXPECT_TRUE(ScreenHas("AUTOSTARTED")) << Basic->ScreenText();

    WriteHostFile(Path("run.prg"), BasicProgram({{10, PrintLine("PRG STARTED")}}));
    options.Autostart = Path("run.prg");
    options.Attach = image;
    ASSERT_TRUE(ApplyMediaOptions(options, error)) << error;
    ASSERT_TRUE(Basic->WaitForPrompt());
    EXPECT_TRUE(ScreenHas("PRG STARTED")) << Basic->ScreenText();
    EXPECT_TRUE(Drive().Image.IsOpen()); // attached after the loader's reset

    options.Autostart = Path("missing.prg");
    EXPECT_FALSE(ApplyMediaOptions(options, error));
    EXPECT_EQ(error, "no such file: " + Path("missing.prg"));
    WriteHostFile(Path("short.d64"), Pattern(1000));
    options.Autostart.clear();
    options.Attach = Path("short.d64");
    EXPECT_FALSE(ApplyMediaOptions(options, error));
}

// A reset (F12, or the program loader's) resets the drive with the computer but leaves the disk in it:
// an open file is closed and the status is the drive's power-on message.
TEST_F(BasicDiskTest, ResetKeepsTheDiskAndClosesItsChannels) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    std::string image = MakeImage({{"kept", BasicProgram({{10, PrintLine("STILL HERE")}})}});
    ASSERT_TRUE(Boot(roms)) << Basic->Error;
    AttachToMachine(image);
    ASSERT_TRUE(Basic->Type("OPEN2,8,2,\"KEPT\""));
    ASSERT_NE(Drive().Channels[2].Mode, kChannelDone);
    // A data file whose PRINT# was complete, left open.
    ASSERT_TRUE(Basic->Type("OPEN3,8,3,\"LOG,S,W\":PRINT#3,\"HI\""));
    // Another drive, not the machine's, in the middle of reading a file.
    const Bytes other = Pattern(2000, 3);
    ASSERT_TRUE(Attach(MakeImage({{"other", other}}, "other.d64")));
    ASSERT_EQ(DriveTest::Drive.OpenRead(2, "OTHER"), bus::kOk);

    Basic->Machine->Reset();
    EXPECT_TRUE(Drive().Image.IsOpen());
    EXPECT_EQ(Drive().ImageName, image);
    EXPECT_EQ(Drive().Channels[2].Mode, kChannelDone);
    EXPECT_EQ(Drive().StatusText(), "73,CBM DOS V2.6 1541,00,00\r");
    EXPECT_EQ(ReadAll(2), other) << "the machine's reset closes its own drive's files only";
    const Bytes log = {'H', 'I', '\r'};
    EXPECT_EQ(Load("LOG", 4), Bytes()) << "the other drive has another disk";
    DriveTest::Drive.DetachDisk();
    ASSERT_TRUE(Attach(image));
    EXPECT_EQ(Load("LOG", 4), log) << "the reset closed the file being written";

    ASSERT_TRUE(Basic->WaitForPrompt());
    ASSERT_TRUE(Basic->Type("LOAD\"KEPT\",8"));
    ASSERT_TRUE(Basic->Type("RUN"));
    EXPECT_TRUE(ScreenHas("STILL HERE")) << Basic->ScreenText();

    // Loading a program resets the machine too; the disk stays.
    WriteHostFile(Path("other.prg"), BasicProgram({{10, PrintLine("OTHER")}}));
    LoadProgramFile(*Basic->Machine, Path("other.prg"));
    EXPECT_TRUE(Drive().Image.IsOpen());
}
