#include "media/d64_check.h"

#include "media/d64_bam.h"
#include "media/d64_image.h"
#include <cstring>

namespace d64 {

namespace {

std::string At(int track, int sector) {
    return std::to_string(track) + "/" + std::to_string(sector);
}

// Who uses each block, filled chain by chain; a block claimed twice is a loop or a cross-link.
struct TOwners {
    std::vector<std::string> Owner = std::vector<std::string>(kMaxBlocks);

    std::string Claim(int track, int sector, const std::string& who) {
        int index = BlockIndex(track, sector);
        if (index < 0) return who + " links to invalid block " + At(track, sector);
        std::string& owner = Owner[size_t(index)];
        if (owner == who) return who + " loops back to block " + At(track, sector);
        if (!owner.empty()) return who + " and " + owner + " share block " + At(track, sector);
        owner = who;
        return std::string();
    }
};

} // namespace

TImageCheck CheckImage(const TBlockReader& read) {
    TImageCheck check;
    uint8_t bam[kBlockSize], dir[kBlockSize], block[kBlockSize];
    if (!read(kDirectoryTrack, 0, bam)) {
        check.Damage = "BAM unreadable";
        return check;
    }
    TOwners owners;
    std::string& damage = check.Damage;
    damage = owners.Claim(kDirectoryTrack, 0, "BAM");
    int entryNumber = 0;
    // Each claim takes a new block, so no walk below runs longer than the image has blocks.
    for (int track = bam[0], sector = bam[1]; damage.empty() && track != 0; track = dir[0], sector = dir[1]) {
        if (!(damage = owners.Claim(track, sector, "directory")).empty()) break;
        if (!read(track, sector, dir))
            return damage = "directory block " + At(track, sector) + " unreadable", check;
        for (int k = 0; k < 8 && damage.empty(); ++k, ++entryNumber) {
            const uint8_t* entry = dir + 32 * k;
            if (entry[2] == 0) continue;
            std::string who = "file " + std::to_string(entryNumber);
            int blocks = 0;
            for (int t = entry[3], s = entry[4]; damage.empty() && t != 0; t = block[0], s = block[1]) {
                if (!(damage = owners.Claim(t, s, who)).empty()) break;
                if (!read(t, s, block)) damage = who + " block " + At(t, s) + " unreadable";
                ++blocks;
            }
            int counted = entry[30] | entry[31] << 8;
            if (damage.empty() && counted != blocks)
                damage = who + " has " + std::to_string(blocks) + " blocks, its entry says " +
                         std::to_string(counted);
        }
    }
    if (!damage.empty()) return check;
    for (int t = 1; t <= kStandardTracks; ++t) {
        uint32_t entry = BamEntry(bam, t);
        int free = 0;
        for (int s = 0; s < SectorsOnTrack(t); ++s) {
            bool isFree = (entry >> (8 + s)) & 1;
            free += isFree;
            const std::string& who = owners.Owner[size_t(BlockIndex(t, s))];
            if (isFree && !who.empty())
                return damage = "block " + At(t, s) + " of " + who + " is free in the BAM", check;
            if (!isFree && who.empty()) ++check.LostBlocks;
        }
        if (free != int(entry & 0xFF))
            return damage = "track " + std::to_string(t) + " free count differs from its map", check;
    }
    return check;
}

TImageCheck CheckImage(const TD64Image& image) {
    return CheckImage(
        [&](int track, int sector, uint8_t* block) { return image.ReadBlock(track, sector, block); });
}

TImageCheck CheckImage(const std::vector<uint8_t>& bytes) {
    const bool header =
        bytes.size() >= 4 && bytes[0] == 0x43 && bytes[1] == 0x15 && bytes[2] == 0x41 && bytes[3] == 0x64;
    const size_t offset = header ? size_t(kHeaderSize) : 0;
    if (bytes.size() < offset + kStandardSize) return TImageCheck{"image shorter than 35 tracks", 0};
    return CheckImage([&](int track, int sector, uint8_t* block) {
        int index = BlockIndex(track, sector);
        size_t at = offset + size_t(index) * kBlockSize;
        if (index < 0 || at + kBlockSize > bytes.size()) return false;
        std::memcpy(block, bytes.data() + at, kBlockSize);
        return true;
    });
}

} // namespace d64
