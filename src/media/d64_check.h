// A consistency check of a D64 image, as a disk operating system would want to find it at rest.
//
// Damage: a chain (the directory's or a file's) that runs through an invalid or unreadable block,
// meets itself (a loop) or another chain (a cross-link); a block some chain uses that the BAM shows
// free; a track whose free count differs from its map; a directory entry whose block count is not
// the length of its chain. Lost blocks (allocated in the BAM, used by no chain) are harmless to
// every file and are counted apart: a write stopped between two of its block writes may leave some,
// never damage. Every walk is bounded by the image's block count.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TD64Image;

namespace d64 {

struct TImageCheck {
    std::string Damage; // the first fault found; empty when there is none
    int LostBlocks = 0; // allocated in the BAM of tracks 1-35, used by no chain
    bool Consistent() const { return Damage.empty() && LostBlocks == 0; }
};

// Reads the block (track, sector) into 256 bytes; false when it cannot.
using TBlockReader = std::function<bool(int track, int sector, uint8_t* block)>;

TImageCheck CheckImage(const TBlockReader& read);
TImageCheck CheckImage(const TD64Image& image);
// An image held in memory: 35 or 40 tracks, with or without the 64-byte header.
TImageCheck CheckImage(const std::vector<uint8_t>& bytes);

} // namespace d64
