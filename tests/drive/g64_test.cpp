// G64 images: tracks as the head sees them, read and written in place, through the true drive; the
// images are made from cc1541's D64s by our own GCR encoder.
#include "drive/gcr_disk.h"
#include "drive/loader_fixture.h"
#include "media/g64_image.h"

#include <filesystem>
#include <memory>

namespace {

// Every track of the D64 as the drive lays it down, stored in a new G64 (tracks added one by one).
bool MakeG64(const std::string& d64Path, const std::string& g64Path) {
    TD64Image d64;
    TG64Image g64;
    if (!d64.Open(d64Path) || !g64.Create(g64Path)) return false;
    TGcrDisk disk;
    disk.Attach(&d64);
    for (int track = 1; track <= d64::kStandardTracks; track++) {
        disk.Load(track);
        if (!g64.WriteTrack(2 * track, disk.Ring, disk.Size, gcr::SpeedZone(track))) return false;
    }
    return true;
}

std::vector<gcr::TFoundBlock> Blocks(const uint8_t* ring, int size) {
    std::vector<gcr::TFoundBlock> found;
    gcr::DecodeTrack(
        ring, size,
        [](void* context, const gcr::TFoundBlock& block) {
            static_cast<std::vector<gcr::TFoundBlock>*>(context)->push_back(block);
        },
        &found);
    return found;
}

class G64Test : public LoaderTest {
  protected:
    static bool Insert(TBasicMachine& basic, const std::string& path) {
        basic.Machine->Drive.DetachDisk();
        basic.Machine->Drive.ImageName = path;
        return basic.Machine->Drive.AttachDisk();
    }
    static Bytes Ram(TBasicMachine& basic, uint32_t from, size_t size) {
        return Bytes(basic.Ram() + from, basic.Ram() + from + size);
    }
};

// The tables and tracks as written: every standard track where it was put, at the rate of its zone,
// its ring decoding to the D64's blocks; a track written again goes back in place.
TEST_F(G64Test, TracksAreStoredAsTheyAreAndRewrittenInPlace) {
    const std::string d64Path = MakeImage({{"file", Pattern(9000)}});
    const std::string g64Path = Path("disk.g64");
    ASSERT_TRUE(MakeG64(d64Path, g64Path));
    const auto size = std::filesystem::file_size(g64Path);
    EXPECT_EQ(size, 12u + 84 * 8 + 35 * (2 + 7928));

    TD64Image d64;
    ASSERT_TRUE(d64.Open(d64Path));
    TG64Image g64;
    std::string problem;
    ASSERT_TRUE(g64.Open(g64Path, problem)) << problem;
    EXPECT_EQ(g64.Layout().HalfTracks, 84);
    EXPECT_EQ(g64.Layout().TrackSpace, 7928);
    static uint8_t ring[g64::kMaxTrackSpace];
    for (int track : {1, 17, 18, 24, 25, 30, 31, 35}) {
        SCOPED_TRACE(track);
        EXPECT_EQ(g64.ReadTrack(2 * track, ring), gcr::TrackBytes(track));
        EXPECT_EQ(g64.SpeedZone(2 * track), gcr::SpeedZone(track));
        EXPECT_EQ(g64.ReadTrack(2 * track + 1, ring), 0) << "no half-track";
        const auto found = Blocks(ring, gcr::TrackBytes(track));
        ASSERT_EQ(int(found.size()), d64::SectorsOnTrack(track));
        for (const auto& block : found) {
            uint8_t expected[256];
            ASSERT_TRUE(d64.ReadBlock(track, block.Sector, expected));
            EXPECT_TRUE(block.ChecksumOk);
            EXPECT_EQ(Bytes(block.Data, block.Data + 256), Bytes(expected, expected + 256));
        }
    }
    EXPECT_EQ(g64.ReadTrack(2 * 36, ring), 0);

    // Track 5 rewritten with other bytes (as a shorter ring): the file keeps its size and layout.
    const int length = g64.ReadTrack(10, ring);
    for (int i = 0; i < 100; i++)
        ring[i] = uint8_t(i);
    ASSERT_TRUE(g64.WriteTrack(10, ring, length - 8, 3));
    g64.Close();
    EXPECT_EQ(std::filesystem::file_size(g64Path), size);
    ASSERT_TRUE(g64.Open(g64Path, problem)) << problem;
    static uint8_t again[g64::kMaxTrackSpace];
    ASSERT_EQ(g64.ReadTrack(10, again), length - 8);
    EXPECT_EQ(Bytes(again, again + 100), Bytes(ring, ring + 100));
    EXPECT_EQ(g64.ReadTrack(12, again), gcr::TrackBytes(6)) << "its neighbour untouched";
}

// The directory and the files of a G64 made from a D64 load through the true drive as from the D64.
TEST_F(G64Test, LoadsTheFilesOfItsD64) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    Bytes code = {0x00, 0x30};
    const Bytes body = Pattern(6000, 3);
    code.insert(code.end(), body.begin(), body.end());
    const std::string d64Path = MakeImage({{"code", code}, {"other", Pattern(700, 9)}});
    const std::string g64Path = Path("disk.g64");
    ASSERT_TRUE(MakeG64(d64Path, g64Path));

    auto basic = Boot(roms, 1);
    ASSERT_TRUE(basic);
    ASSERT_TRUE(Insert(*basic, d64Path));
    ASSERT_TRUE(basic->Type("LOAD\"$\",8")) << basic->ScreenText();
    const uint32_t end = basic->Ram()[0x2D] | (basic->Ram()[0x2E] << 8);
    const Bytes listing = Ram(*basic, 0x0801, end - 0x0801);

    ASSERT_TRUE(Insert(*basic, g64Path));
    EXPECT_EQ(basic->Machine->Drive.AttachProblem, "");
    basic->RunLines(312 * 50); // the disk goes in
    ASSERT_TRUE(basic->Type("LOAD\"$\",8")) << basic->ScreenText();
    EXPECT_EQ(Ram(*basic, 0x0801, listing.size()), listing);
    ASSERT_TRUE(basic->Type("LOAD\"CODE\",8,1")) << basic->ScreenText();
    EXPECT_EQ(Ram(*basic, 0x3000, body.size()), body);
    ASSERT_TRUE(basic->Type("LOAD\"OTHER\",8,1")) << basic->ScreenText();
    const Bytes other = Pattern(700, 9);
    EXPECT_EQ(Ram(*basic, other[0] | (other[1] << 8), 698), Bytes(other.begin() + 2, other.end()));
}

// A program SAVEd onto a G64 is in the file at once: a machine started afresh loads it back, and
// the image keeps its size (its tracks rewritten in place).
TEST_F(G64Test, SavedFileStaysInTheImage) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const std::string g64Path = Path("disk.g64");
    ASSERT_TRUE(MakeG64(MakeImage({{"old", Pattern(1000)}}), g64Path));
    const auto size = std::filesystem::file_size(g64Path);
    const Bytes body = Pattern(0xC00, 9);
    {
        auto basic = Boot(roms, 1);
        ASSERT_TRUE(basic);
        ASSERT_TRUE(Insert(*basic, g64Path));
        basic->RunLines(312 * 50);
        std::copy(body.begin(), body.end(), basic->Ram() + 0x1000);
        ASSERT_TRUE(basic->Type("POKE43,0:POKE44,16:POKE45,0:POKE46,28:SAVE\"NEW FILE\",8"))
            << basic->ScreenText();
    }
    EXPECT_EQ(std::filesystem::file_size(g64Path), size);
    auto basic = Boot(roms, 1);
    ASSERT_TRUE(basic);
    ASSERT_TRUE(Insert(*basic, g64Path));
    basic->RunLines(312 * 50);
    std::fill(basic->Ram() + 0x1000, basic->Ram() + 0x1C00, 0);
    ASSERT_TRUE(basic->Type("LOAD\"NEW FILE\",8,1")) << basic->ScreenText();
    EXPECT_EQ(Ram(*basic, 0x1000, body.size()), body);
    ASSERT_TRUE(basic->Type("LOAD\"OLD\",8")) << basic->ScreenText();
    EXPECT_EQ(basic->Ram()[0x2D] | (basic->Ram()[0x2E] << 8), 0x0801 + 998);
}

// The high-level drive refuses a G64 and says so; the automatic mode takes it to the true drive at
// once, and a mode turned back to virtual takes it out.
TEST_F(G64Test, VirtualDriveRefusesAndTheAutomaticModeSwitches) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const Bytes file = Pattern(3000, 4);
    const std::string g64Path = Path("disk.g64");
    ASSERT_TRUE(MakeG64(MakeImage({{"file", file}}), g64Path));

    auto basic = Boot(roms, 0);
    ASSERT_TRUE(basic);
    EXPECT_FALSE(Insert(*basic, g64Path));
    EXPECT_EQ(basic->Machine->Drive.AttachProblem,
              "disk.g64 is a G64 disk image, which only the true drive reads (--drive true or auto)");

    basic = Boot(roms, 2);
    ASSERT_TRUE(basic);
    ASSERT_TRUE(Insert(*basic, g64Path));
    basic->RunLines(2);
    ASSERT_NE(basic->Machine->TrueDrive, nullptr);
    ASSERT_TRUE(basic->Type("LOAD\"FILE\",8,1")) << basic->ScreenText();
    const uint32_t at = file[0] | (file[1] << 8);
    EXPECT_EQ(Ram(*basic, at, file.size() - 2), Bytes(file.begin() + 2, file.end()));

    ASSERT_TRUE(basic->Machine->SetDriveMode(0));
    EXPECT_EQ(basic->Machine->TrueDrive, nullptr);
    EXPECT_FALSE(basic->Machine->Drive.G64.IsOpen());
    EXPECT_FALSE(basic->Machine->Drive.AttachDisk());
}

} // namespace
