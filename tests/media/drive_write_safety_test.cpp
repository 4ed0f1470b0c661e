// Writes that are stopped at any instant, replaced and appended files, chains that loop, names
// that are taken, and images that other programs change: the image stays consistent and every
// file on it keeps its bytes.
#include "drive_fixture.h"
#include "media/d64_bam.h"
#include "media/d64_check.h"
#include "media/d64_image.h"

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Cuts the image's block writes after the first `allowed`: a stand-in for the process ending there.
struct TWriteCut {
    int Allowed = 0, Done = 0;
    bool operator()() { return Done++ < Allowed; }
};

// What a fresh drive reads from an image: each named file's bytes (empty when it is not there).
std::map<std::string, Bytes> ReadFiles(const std::string& image, const std::vector<std::string>& names) {
    TDiskDrive reader;
    reader.ImageName = image;
    std::map<std::string, Bytes> files;
    if (!reader.AttachDisk()) return files;
    for (const std::string& name : names) {
        Bytes data;
        uint8_t byte = 0, status = reader.OpenRead(2, name);
        while (status == bus::kOk) {
            status = reader.ReadChannel(2, byte);
            if (status == bus::kOk || status == bus::kEndOfFile) data.push_back(byte);
        }
        files[name] = data;
    }
    return files;
}

} // namespace

class DriveSafetyTest : public DriveTest {
  protected:
    // PRINT# as BASIC sends it: the bytes, the last one with the end flag.
    void Print(int channel, const Bytes& data) {
        for (size_t i = 0; i < data.size(); ++i)
            Drive.WriteChannel(channel, data[i], i + 1 == data.size());
    }
};

// Each operation runs once to count its block writes, then once for every cut: after the cut the
// image must show no damage, every other file must read as before, and the file written must read
// either as before or as after the operation, never as anything in between.
TEST_F(DriveSafetyTest, AWriteStoppedBetweenAnyTwoBlockWritesLeavesEveryFileWhole) {
    const Bytes keep = Pattern(3000, 1), old = Pattern(1000, 2), big = Pattern(9000, 3);
    Bytes appended = old;
    appended.insert(appended.end(), big.begin(), big.begin() + 600);
    struct TCase {
        const char* What;
        std::vector<TImageFile> Files;
        std::function<void()> Run;
        std::string Name; // the file the operation writes
        Bytes Before, After;
    };
    std::vector<TImageFile> two = {{"keep", keep}, {"old", old}};
    // Eight files fill the first directory block: the next file's entry needs a new one.
    std::vector<TImageFile> eight = two;
    for (int i = 0; i < 6; ++i)
        eight.push_back({"f" + std::to_string(i), Pattern(100, uint8_t(10 + i))});
    const TCase cases[] = {
        {"new file", two, [&] { Save("NEW", big); }, "NEW", {}, big},
        {"new directory block", eight, [&] { Save("NEW", big); }, "NEW", {}, big},
        {"replace", two, [&] { Save("@0:OLD", big); }, "OLD", old, big},
        {"append", two,
         [&] {
             Drive.OpenWrite(2, "OLD,A");
             Print(2, Bytes(big.begin(), big.begin() + 600));
             Drive.CloseChannel(2);
         },
         "OLD", old, appended},
        {"scratch", two, [&] { Command("S:OLD"); }, "OLD", old, {}},
    };
    int number = 0;
    for (const TCase& c : cases) {
        std::vector<std::string> names = {"KEEP", "OLD", c.Name};
        const std::string image = MakeImage(c.Files, "cut" + std::to_string(number++) + ".d64");
        const Bytes pristine = ReadHostFile(image);
        ASSERT_TRUE(Attach(image));
        TWriteCut count{1 << 30};
        Drive.Image.WriteGate = std::ref(count);
        c.Run();
        Drive.ResetDrive();
        Drive.Image.WriteGate = nullptr;
        const int writes = count.Done;
        EXPECT_EQ(ReadFiles(image, {c.Name})[c.Name], c.After) << c.What << " uncut";
        EXPECT_GT(writes, 1) << c.What;
        for (int allowed = 0; allowed < writes; ++allowed) {
            WriteHostFile(image, pristine);
            ASSERT_TRUE(Attach(image));
            TWriteCut cut{allowed};
            Drive.Image.WriteGate = std::ref(cut);
            c.Run();
            Drive.ResetDrive();
            Drive.Image.WriteGate = nullptr;
            const d64::TImageCheck check = d64::CheckImage(ReadHostFile(image));
            EXPECT_EQ(check.Damage, "") << c.What << " cut after " << allowed << " writes";
            std::map<std::string, Bytes> files = ReadFiles(image, names);
            EXPECT_EQ(files["KEEP"], keep) << c.What << " " << allowed;
            if (c.Name != "OLD") {
                EXPECT_EQ(files["OLD"], old) << c.What << " " << allowed;
            }
            EXPECT_TRUE(files[c.Name] == c.Before || files[c.Name] == c.After) << c.What << " " << allowed;
        }
    }
    Attached.clear(); // cut images may hold lost blocks; they were checked for damage above
}

// A reset or quit (ResetDrive) in the middle of a transfer drops the file; once the last byte came
// with the end flag the file is complete and goes on the disk even without its close.
TEST_F(DriveSafetyTest, AResetDropsAHalfSentFileAndKeepsACompleteOne) {
    const std::string image = MakeImage({{"keep", Pattern(500)}});
    const Bytes before = ReadHostFile(image);
    ASSERT_TRUE(Attach(image));
    ASSERT_EQ(Drive.OpenWrite(1, "HALF"), bus::kOk);
    for (uint8_t byte : Pattern(1000))
        ASSERT_EQ(Drive.WriteChannel(1, byte, false), bus::kOk);
    ASSERT_EQ(Drive.Open(2, "@0:KEEP,P,W"), bus::kOk);
    for (uint8_t byte : Pattern(700, 9))
        ASSERT_EQ(Drive.WriteChannel(2, byte, false), bus::kOk);
    Drive.ResetDrive();
    EXPECT_EQ(ReadFiles(image, {"KEEP"})["KEEP"], Pattern(500));
    EXPECT_EQ(ReadFiles(image, {"HALF"})["HALF"], Bytes());
    EXPECT_TRUE(ReadHostFile(image) == before);

    ASSERT_TRUE(Attach(image));
    ASSERT_EQ(Drive.OpenWrite(3, "SCORES,S,W"), bus::kOk);
    Print(3, Pattern(300, 4));
    Drive.ResetDrive();
    EXPECT_EQ(ReadFiles(image, {"SCORES"})["SCORES"], Pattern(300, 4));
}

// A chain that links back to its first block: replacing or scratching the file frees each block once
// and the blocks the new file takes stay its own.
TEST_F(DriveSafetyTest, AChainThatLoopsEndsThereWhenItIsReplacedOrScratched) {
    const std::string image = MakeImage({{"loop", Pattern(600)}, {"other", Pattern(800, 5)}});
    Bytes data = ReadHostFile(image);
    const size_t entry = size_t(d64::BlockIndex(18, 1)) * 256;
    const int first = d64::BlockIndex(data[entry + 3], data[entry + 4]);
    const size_t third =
        size_t(d64::BlockIndex(data[size_t(first) * 256 + 0], data[size_t(first) * 256 + 1]));
    const size_t last = size_t(d64::BlockIndex(data[third * 256], data[third * 256 + 1]));
    data[last * 256] = data[entry + 3]; // the third block links back to the first
    data[last * 256 + 1] = data[entry + 4];
    WriteHostFile(image, data);
    ASSERT_TRUE(Attach(image));
    const Bytes replacement = Pattern(2000, 7);
    EXPECT_EQ(Save("@0:LOOP", replacement), bus::kOk);
    EXPECT_EQ(Drive.StatusText(), "00, OK,00,00\r");
    EXPECT_EQ(ImageProblem(image), "");
    EXPECT_EQ(Load("LOOP"), replacement);
    EXPECT_EQ(Load("OTHER"), Pattern(800, 5));
    Command("S:LOOP");
    EXPECT_EQ(ImageProblem(image), "");
    EXPECT_EQ(Drive.FreeBlocks(), 664 - 4);
}

TEST_F(DriveSafetyTest, ANameThatIsTakenIsNotGivenTwice) {
    const std::string image = MakeImage({{"a", Pattern(10)}, {"b", Pattern(20)}});
    ASSERT_TRUE(Attach(image));
    const Bytes before = ReadHostFile(image);
    Command("R:A=B");
    EXPECT_EQ(Drive.StatusText(), "63,FILE EXISTS,00,00\r");
    EXPECT_TRUE(ReadHostFile(image) == before);
    // A file being written holds its name from its open on.
    ASSERT_EQ(Drive.OpenWrite(1, "C"), bus::kOk);
    EXPECT_EQ(Drive.Open(2, "C,S,W"), bus::kBadState);
    EXPECT_EQ(Drive.StatusText(), "63,FILE EXISTS,00,00\r");
    Command("R:C=B");
    EXPECT_EQ(Drive.StatusText(), "63,FILE EXISTS,00,00\r");
    Command("S:C");
    EXPECT_EQ(Drive.StatusText(), "60,WRITE FILE OPEN,00,00\r");
    Drive.CloseChannel(1);
    EXPECT_EQ(Load("C"), Bytes());
    Command("R:D=B");
    EXPECT_EQ(Load("D"), Pattern(20));
}

// Sequential and user files as BASIC writes them on channels 2-14: OPEN with ",S,W" or ",U,W",
// PRINT# pieces, CLOSE; ",A" appends to the end.
TEST_F(DriveSafetyTest, DataFilesAreWrittenAndAppendedOnAnyDataChannel) {
    const std::string image = MakeImage({{"prog", Pattern(300)}});
    ASSERT_TRUE(Attach(image));
    const Bytes first = Pattern(400, 3), second = Pattern(250, 5), user = Pattern(30, 7);
    ASSERT_EQ(Drive.Open(3, "0:SCORES,S,W"), bus::kOk);
    Print(3, Bytes(first.begin(), first.begin() + 100));
    Print(3, Bytes(first.begin() + 100, first.end()));
    Drive.CloseChannel(3);
    ASSERT_EQ(Drive.Open(5, "SCORES,A"), bus::kOk);
    Print(5, second);
    Drive.CloseChannel(5);
    ASSERT_EQ(Drive.Open(14, "SAVEGAME,U,W"), bus::kOk);
    Print(14, user);
    Drive.CloseChannel(14);

    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(Load("SCORES,S,R", 2), both);
    EXPECT_EQ(Load("SAVEGAME", 2), user);
    EXPECT_EQ(Load("PROG"), Pattern(300));
    const std::string listing = Cc1541Listing(image);
    EXPECT_NE(listing.find("3    \"scores\"           seq"), std::string::npos) << listing;
    EXPECT_NE(listing.find("1    \"savegame\"         usr"), std::string::npos) << listing;
    // Appending needs the file; the open for writing without a name is a syntax error.
    EXPECT_EQ(Drive.Open(6, "MISSING,S,A"), bus::kFileNotFound);
    EXPECT_EQ(Drive.StatusText(), "62,FILE NOT FOUND,00,00\r");
    EXPECT_EQ(Drive.Open(6, ",S,W"), bus::kBadState);
    EXPECT_EQ(Drive.StatusText(), "34,SYNTAX ERROR,00,00\r");
}

// cc1541 adds a file to the image while the drive holds it: the next SAVE keeps it.
TEST_F(DriveSafetyTest, AnotherProgramsChangeOfTheImageIsKept) {
    const std::string image = MakeImage({{"first", Pattern(2000, 1)}});
    ASSERT_TRUE(Attach(image));
    EXPECT_EQ(Load("FIRST"), Pattern(2000, 1));
    WriteHostFile(Path("added.bin"), Pattern(3000, 2));
    RunCommand("cc1541 -q -f 'added' -w '" + Path("added.bin") + "' '" + image + "'");
    ASSERT_NE(Cc1541Listing(image).find("\"added\""), std::string::npos);
    EXPECT_EQ(Save("SAVED", Pattern(5000, 3)), bus::kOk);
    EXPECT_EQ(ImageProblem(image), "");
    EXPECT_EQ(Load("FIRST"), Pattern(2000, 1));
    EXPECT_EQ(Load("ADDED"), Pattern(3000, 2));
    EXPECT_EQ(Load("SAVED"), Pattern(5000, 3));
}

// An image moved away and replaced (as `mv` does), or deleted, under the drive: nothing is written
// into the file that no longer has the name. The next open attaches what the name holds now.
TEST_F(DriveSafetyTest, AnImageReplacedOrDeletedUnderItsNameIsNotWritten) {
    const std::string image = MakeImage({{"first", Pattern(600, 1)}});
    const std::string other = MakeImage({{"second", Pattern(700, 2)}}, "other.d64");
    ASSERT_TRUE(Attach(image));
    ASSERT_EQ(link(image.c_str(), Path("held.d64").c_str()), 0); // the old file, still reachable
    const Bytes held = ReadHostFile(image), otherBytes = ReadHostFile(other);
    ASSERT_EQ(Drive.OpenWrite(1, "BEFORE"), bus::kOk);
    Print(1, Pattern(300, 3));
    ASSERT_EQ(std::rename(other.c_str(), image.c_str()), 0);

    Drive.CloseChannel(1); // a file under way when the image was swapped
    EXPECT_EQ(Drive.StatusText(), "74,DRIVE NOT READY,00,00\r");
    EXPECT_EQ(Save("AFTER", Pattern(300, 4)), bus::kBadState);
    EXPECT_EQ(Drive.StatusText(), "74,DRIVE NOT READY,00,00\r");
    Command("S:FIRST");
    Command("R:X=FIRST");
    EXPECT_TRUE(ReadHostFile(Path("held.d64")) == held);
    EXPECT_TRUE(ReadHostFile(image) == otherBytes);

    // The bus attaches before each open: the drive then works on the file the name holds now.
    ASSERT_TRUE(Drive.AttachDisk());
    EXPECT_EQ(Load("SECOND"), Pattern(700, 2));
    EXPECT_EQ(Save("AFTER", Pattern(300, 4)), bus::kOk);
    EXPECT_EQ(Load("AFTER"), Pattern(300, 4));
    EXPECT_TRUE(ReadHostFile(Path("held.d64")) == held);

    ASSERT_EQ(std::remove(image.c_str()), 0);
    EXPECT_EQ(Save("GONE", Pattern(10)), bus::kBadState);
    EXPECT_EQ(Drive.StatusText(), "74,DRIVE NOT READY,00,00\r");
    EXPECT_FALSE(Drive.AttachDisk());
    EXPECT_EQ(Drive.StatusText(), "74,DRIVE NOT READY,00,00\r");
}

// Another program holding the image file's lock (flock) keeps the drive's change waiting until it
// lets go, so two programs that both lock never interleave their writes.
TEST_F(DriveSafetyTest, AChangeWaitsWhileAnotherProgramHoldsTheImageLock) {
    const std::string image = MakeImage({{"first", Pattern(600, 1)}});
    ASSERT_TRUE(Attach(image));
    const Bytes before = ReadHostFile(image);
    const int other = open(image.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    const pid_t child = fork();
    if (child == 0) _exit(Save("WAITED", Pattern(3000, 2)) == bus::kOk ? 0 : 1);
    usleep(300000);
    EXPECT_TRUE(ReadHostFile(image) == before) << "written while another program held the lock";
    flock(other, LOCK_UN);
    close(other);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Load("WAITED"), Pattern(3000, 2));
    EXPECT_EQ(Load("FIRST"), Pattern(600, 1));
}

// NEW stopped after any number of its block writes: formatting in place leaves the old disk or an
// empty one, never a mixture; a new image appears under its name only when it is whole.
TEST_F(DriveSafetyTest, NewStoppedMidWayLeavesTheOldDiskOrAnEmptyOne) {
    const Bytes keep = Pattern(3000, 1);
    const std::string work = MakeImage({{"keep", keep}}, "WORK.D64");
    const Bytes pristine = ReadHostFile(work);
    for (int allowed : {0, 1, 2, 3, 100, 682}) {
        WriteHostFile(work, pristine);
        ASSERT_TRUE(Attach(work));
        TWriteCut cut{allowed};
        Drive.Image.WriteGate = std::ref(cut);
        Command("N:WORK,XY");
        Drive.ResetDrive();
        Drive.Image.WriteGate = nullptr;
        EXPECT_EQ(d64::CheckImage(ReadHostFile(work)).Damage, "") << "cut after " << allowed;
        const Bytes left = ReadFiles(work, {"KEEP"})["KEEP"];
        EXPECT_TRUE(left == keep || left.empty()) << "cut after " << allowed;
        EXPECT_EQ(left.empty(), allowed >= 1) << "the files are gone with the directory's first write";
    }
    WriteHostFile(work, pristine);
    for (int allowed : {0, 100, 682}) {
        ASSERT_TRUE(Attach(work));
        TWriteCut cut{allowed};
        Drive.Image.WriteGate = std::ref(cut);
        Command("N:FRESH,AB");
        EXPECT_FALSE(std::filesystem::exists(Path("FRESH.D64"))) << "cut after " << allowed;
        EXPECT_TRUE(ReadHostFile(work) == pristine);
        Drive.ResetDrive();
        Drive.Image.WriteGate = nullptr;
    }
    Attached.clear(); // cut images may hold lost blocks; they were checked for damage above
    Command("N:FRESH,AB");
    EXPECT_EQ(ImageProblem(Path("FRESH.D64")), "");
    EXPECT_EQ(Drive.FreeBlocks(), 664);
}
