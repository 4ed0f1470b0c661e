#include "media/d64_bam.h"

#include "media/d64_image.h"
#include <cstring>

namespace d64 {

uint32_t BamEntry(const uint8_t* bam, int track) {
    const uint8_t* e = bam + 4 * track;
    return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
}

void SetBamEntry(uint8_t* bam, int track, uint32_t entry) {
    uint8_t* e = bam + 4 * track;
    e[0] = uint8_t(entry);
    e[1] = uint8_t(entry >> 8);
    e[2] = uint8_t(entry >> 16);
    e[3] = uint8_t(entry >> 24);
}

int CountFreeBlocks(const uint8_t* bam) {
    int total = 0;
    for (int track = 1; track <= kStandardTracks; ++track)
        total += bam[4 * track];
    return total;
}

static bool TrackServes(int track, TBlockUse use) {
    return (track == kDirectoryTrack) == (use == TBlockUse::Directory);
}

bool AllocateBlock(uint8_t* bam, int& track, int& sector, TBlockUse use) {
    for (int t = 1; t <= kStandardTracks; ++t) {
        if (!TrackServes(t, use)) continue;
        uint32_t entry = BamEntry(bam, t);
        if ((entry & 0xFF) == 0) continue;
        for (int s = 0; s < SectorsOnTrack(t); ++s) {
            uint32_t bit = 1u << (8 + s);
            if (entry & bit) {
                SetBamEntry(bam, t, (entry & ~bit) - 1);
                track = t;
                sector = s;
                return true;
            }
        }
        // A count that promises free sectors the map does not show: the map wins.
    }
    return false;
}

int CountAllocatable(const uint8_t* bam, TBlockUse use) {
    int total = 0;
    for (int t = 1; t <= kStandardTracks; ++t) {
        if (!TrackServes(t, use)) continue;
        uint32_t entry = BamEntry(bam, t);
        int bits = 0;
        for (int s = 0; s < SectorsOnTrack(t); ++s)
            bits += (entry >> (8 + s)) & 1;
        // Each allocation lowers the count, and a track whose count is 0 is passed over.
        int count = int(entry & 0xFF);
        total += count < bits ? count : bits;
    }
    return total;
}

bool FreeBlock(uint8_t* bam, int track, int sector) {
    if (track < 1 || track > kStandardTracks || sector < 0 || sector >= SectorsOnTrack(track)) return false;
    uint32_t entry = BamEntry(bam, track);
    uint32_t bit = 1u << (8 + sector);
    if (entry & bit) return false;
    SetBamEntry(bam, track, (entry | bit) + 1);
    return true;
}

void FormatBam(uint8_t* bam, const uint8_t* name, int nameLength, const uint8_t id[2]) {
    std::memset(bam, 0, kBlockSize);
    bam[0] = kDirectoryTrack;
    bam[1] = 1;
    bam[2] = 0x41;
    for (int t = 1; t <= kStandardTracks; ++t) {
        int sectors = SectorsOnTrack(t);
        uint32_t map = (1u << sectors) - 1;
        if (t == kDirectoryTrack) {
            map &= ~3u;
            sectors -= 2;
        }
        SetBamEntry(bam, t, map << 8 | uint32_t(sectors));
    }
    std::memset(bam + kBamNameOffset, 0xA0, 16);
    std::memcpy(bam + kBamNameOffset, name, nameLength < 16 ? nameLength : 16);
    bam[160] = bam[161] = 0xA0;
    bam[kBamIdOffset] = id[0];
    bam[kBamIdOffset + 1] = id[1];
    bam[164] = 0xA0;
    bam[kBamDosTypeOffset] = '2';
    bam[kBamDosTypeOffset + 1] = 'A';
    std::memset(bam + 167, 0xA0, 4);
}

} // namespace d64
