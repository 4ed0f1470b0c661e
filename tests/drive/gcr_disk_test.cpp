#include "drive/gcr_disk.h"

#include "common/temp_dir.h"
#include "media/d64_image.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace {

// A 35-track image whose blocks hold (track, sector, i) patterns, the BAM's disk ID "QZ", and, when
// asked, the error bytes after the blocks.
std::string MakeImage(const TTempDir& dir, const std::map<int, uint8_t>& errors = {}) {
    std::string path = (dir.Path() / "disk.d64").string();
    std::ofstream out(path, std::ios::binary);
    for (int t = 1; t <= 35; t++)
        for (int s = 0; s < d64::SectorsOnTrack(t); s++) {
            char block[256];
            for (int i = 0; i < 256; i++)
                block[i] = char(t * 7 + s * 13 + i);
            if (t == 18 && s == 0) {
                block[0xA2] = 'Q';
                block[0xA3] = 'Z';
            }
            out.write(block, 256);
        }
    if (!errors.empty())
        for (int b = 0; b < 683; b++)
            out.put(char(errors.count(b) ? errors.at(b) : 1));
    return path;
}

std::map<int, gcr::TFoundBlock> Blocks(const TGcrDisk& disk) {
    std::map<int, gcr::TFoundBlock> found;
    gcr::DecodeTrack(
        disk.Ring, disk.Size,
        [](void* c, const gcr::TFoundBlock& b) {
            (*static_cast<std::map<int, gcr::TFoundBlock>*>(c))[b.Sector] = b;
        },
        &found);
    return found;
}

TEST(GcrDisk, TracksComeFromTheImageWithItsId) {
    TTempDir dir("gcrdisk");
    TD64Image image;
    ASSERT_TRUE(image.Open(MakeImage(dir)));
    TGcrDisk disk;
    disk.Attach(&image);
    for (int track : {1, 18, 25, 35}) {
        disk.Load(track);
        EXPECT_EQ(disk.Size, gcr::TrackBytes(track));
        const auto found = Blocks(disk);
        ASSERT_EQ(int(found.size()), d64::SectorsOnTrack(track)) << track;
        uint8_t block[256];
        for (const auto& [sector, b] : found) {
            ASSERT_TRUE(image.ReadBlock(track, sector, block));
            EXPECT_EQ(std::memcmp(block, b.Data, 256), 0) << track << "," << sector;
            EXPECT_EQ(b.Id[0], 'Q');
            EXPECT_EQ(b.Id[1], 'Z');
        }
    }
    disk.Load(36); // beyond the image: nothing to sync on
    EXPECT_TRUE(Blocks(disk).empty());
}

// A block the drive wrote into the ring goes back into the image in place; unchanged blocks are not
// rewritten, and the rest of the file stays as it was.
TEST(GcrDisk, FlushWritesChangedBlocksBack) {
    TTempDir dir("gcrdisk");
    const std::string path = MakeImage(dir);
    const std::string before = ReadWholeFile(path);
    TD64Image image;
    ASSERT_TRUE(image.Open(path));
    TGcrDisk disk;
    disk.Attach(&image);
    disk.Load(17);

    // The drive's write: the same track laid down with sector 20 changed.
    uint8_t blocks[21][256];
    const uint8_t* sectors[21];
    for (int s = 0; s < 21; s++) {
        ASSERT_TRUE(image.ReadBlock(17, s, blocks[s]));
        sectors[s] = blocks[s];
    }
    std::memset(blocks[20], 0xA5, 256);
    const uint8_t id[2] = {'Q', 'Z'};
    gcr::EncodeTrack(17, 21, sectors, nullptr, id, disk.Ring);
    disk.Dirty = true;
    EXPECT_EQ(disk.Flush(), 1);
    EXPECT_FALSE(disk.Dirty);
    image.Close();

    std::string after = ReadWholeFile(path);
    const size_t at = size_t(d64::BlockIndex(17, 20)) * 256;
    EXPECT_EQ(after.substr(at, 256), std::string(256, char(0xA5)));
    after.replace(at, 256, before.substr(at, 256));
    EXPECT_EQ(after, before);
}

TEST(GcrDisk, ErrorBytesOfTheImageBecomeFaults) {
    TTempDir dir("gcrdisk");
    const int bad = d64::BlockIndex(3, 7), missing = d64::BlockIndex(3, 8);
    TD64Image image;
    ASSERT_TRUE(image.Open(MakeImage(dir, {{bad, 5}, {missing, 2}})));
    uint8_t errors[768];
    ASSERT_EQ(ReadD64ErrorBytes(image, errors, 768), 683);
    EXPECT_EQ(errors[bad], 5);
    TGcrDisk disk;
    disk.Attach(&image);
    disk.Load(3);
    const auto found = Blocks(disk);
    EXPECT_EQ(found.size(), 20u);
    EXPECT_FALSE(found.at(7).ChecksumOk);
    EXPECT_EQ(found.count(8), 0u);
    EXPECT_TRUE(found.at(6).ChecksumOk);
}

} // namespace
