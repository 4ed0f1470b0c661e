// The image checker on damage made by hand, and the BAM's count of blocks that can be taken.
#include "drive_fixture.h"
#include "media/d64_bam.h"
#include "media/d64_check.h"
#include "media/d64_image.h"

#include <cstring>
#include <functional>

namespace {

// Byte position of a block in an image without a header: track 18 sector 0 is block 357, so its
// bytes start at 357 * 256 = 91392.
size_t Offset(int track, int sector) {
    return size_t(d64::BlockIndex(track, sector)) * d64::kBlockSize;
}

} // namespace

// Each case patches a copy of a sound image at positions read from its own directory and links,
// then looks for part of the checker's message.
TEST_F(DriveTest, TheCheckerFindsEachKindOfDamage) {
    const std::string path = MakeImage({{"one", Pattern(600, 1)}, {"two", Pattern(300, 2)}});
    const Bytes good = ReadHostFile(path);
    // The image must pass undamaged first, or a message below could come from the image and not
    // from the patch.
    ASSERT_TRUE(d64::CheckImage(good).Consistent()) << d64::CheckImage(good).Damage;
    const size_t dir = Offset(18, 1), bam = Offset(18, 0);
    // Directory entries are 32 bytes long, with the track and sector of the file's first block at
    // offsets 3 and 4.
    const int oneTrack = good[dir + 3], oneSector = good[dir + 4];
    const int twoTrack = good[dir + 32 + 3], twoSector = good[dir + 32 + 4];
    const size_t oneFirst = Offset(oneTrack, oneSector);
    // A block starts with the link to the next one and holds 254 data bytes, so 600 bytes take
    // three blocks: this is the middle one, and oneEnd is the block that ends the chain.
    const size_t oneLast = Offset(good[oneFirst], good[oneFirst + 1]);
    const size_t oneEnd = Offset(good[oneLast], good[oneLast + 1]);
    struct {
        const char* What;
        std::function<void(Bytes&)> Damage;
        std::string Expected; // part of the message
    } cases[] = {
        {"loop", [&](Bytes& d) { d[oneEnd] = uint8_t(oneTrack), d[oneEnd + 1] = uint8_t(oneSector); },
         "loops back"},
        {"cross-link",
         [&](Bytes& d) {
             // Linking the first block of "two" to the first of "one" puts the blocks of "one" in
             // both chains.
             const size_t twoFirst = Offset(twoTrack, twoSector);
             d[twoFirst] = uint8_t(oneTrack), d[twoFirst + 1] = uint8_t(oneSector);
         },
         "share block"},
        {"invalid link", [&](Bytes& d) { d[oneFirst] = 41; }, "invalid block 41/"},
        {"used but free", [&](Bytes& d) { d64::FreeBlock(d.data() + bam, oneTrack, oneSector); },
         "is free in the BAM"},
        {"count", [&](Bytes& d) { d[dir + 30] = 2; }, "has 3 blocks, its entry says 2"},
        {"free count", [&](Bytes& d) { d[bam + 4 * 5] = 20; }, "track 5 free count"},
        {"directory loop", [&](Bytes& d) { d[dir] = 18, d[dir + 1] = 1; }, "directory loops back"},
        {"short", [&](Bytes& d) { d.resize(d.size() - 1); }, "shorter"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one kind of damage from hiding or causing another.
        Bytes damaged = good;
        c.Damage(damaged);
        const d64::TImageCheck check = d64::CheckImage(damaged);
        EXPECT_NE(check.Damage.find(c.Expected), std::string::npos) << c.What << ": " << check.Damage;
    }
    // A block allocated that no file uses harms no file: it is counted, not called damage.
    Bytes lost = good;
    int track = 0, sector = 0;
    // Only the BAM changes here; no directory entry or chain leads to the block, so exactly one is
    // lost.
    ASSERT_TRUE(d64::AllocateBlock(lost.data() + bam, track, sector));
    const d64::TImageCheck check = d64::CheckImage(lost);
    EXPECT_EQ(check.Damage, "");
    EXPECT_EQ(check.LostBlocks, 1);
}

TEST(D64Bam, CountAllocatableIsWhatAllocationHandsOut) {
    uint8_t bam[256];
    const uint8_t id[2] = {'A', 'B'};
    d64::FormatBam(bam, reinterpret_cast<const uint8_t*>("X"), 1, id);
    // A track whose count promises less than its map shows, and one whose count says more.
    d64::SetBamEntry(bam, 3, d64::BamEntry(bam, 3) - 18);
    // The low byte of an entry is the free count and the sector map follows, so this clears the
    // map bits of sectors 0-7 and leaves the count: 21 promised, 13 in the map.
    d64::SetBamEntry(bam, 4, (d64::BamEntry(bam, 4) & ~(0xFFu << 8)) + 0);
    for (int round = 0; round < 2; ++round) {
        const int counted = d64::CountAllocatable(bam);
        int taken = 0, track = 0, sector = 0;
        // Allocation runs on a copy until it fails, which leaves the BAM itself as it was counted.
        uint8_t copy[256];
        std::memcpy(copy, bam, sizeof copy);
        while (d64::AllocateBlock(copy, track, sector))
            ++taken;
        EXPECT_EQ(counted, taken);
        // Taking one block from the BAM itself gives the second round a different state to count.
        d64::AllocateBlock(bam, track, sector);
    }
}
