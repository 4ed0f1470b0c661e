// The block availability map (track 18 sector 0) and block allocation.
//
// Bytes 0-1 link to the first directory block; bytes 4-143 hold one 4-byte entry per track 1-35:
// the number of free sectors, then a 24-bit map (bit s set = sector s free). The disk name, ID and
// DOS type follow at 144. Only tracks 1-35 are allocated from. As on the 1541, file data never
// goes on the directory track (18) and directory blocks only there.
#pragma once
#include <cstdint>

namespace d64 {

constexpr int kBamNameOffset = 144;
constexpr int kBamIdOffset = 162;
constexpr int kBamDosTypeOffset = 165;

// Entry of a track (1-35) as one value: bits 0-7 free count, bit 8 + s free bit of sector s.
uint32_t BamEntry(const uint8_t* bam, int track);
void SetBamEntry(uint8_t* bam, int track, uint32_t entry);
// Sum of the free counts of tracks 1-35.
int CountFreeBlocks(const uint8_t* bam);
// What a block is taken for, which decides the tracks it may come from.
enum class TBlockUse : uint8_t {
    File,      // every track but the directory track
    Directory, // the directory track only
};
// Takes the lowest free sector of the first track with free sectors. False when none is free.
bool AllocateBlock(uint8_t* bam, int& track, int& sector, TBlockUse use = TBlockUse::File);
// How many blocks AllocateBlock would hand out for that use before it fails.
int CountAllocatable(const uint8_t* bam, TBlockUse use = TBlockUse::File);
// Marks a block free; false (and no change) when it was free already or lies outside tracks 1-35.
bool FreeBlock(uint8_t* bam, int track, int sector);
// Builds the BAM of a freshly formatted disk: everything free except 18/0 and 18/1.
void FormatBam(uint8_t* bam, const uint8_t* name, int nameLength, const uint8_t id[2]);

} // namespace d64
