// A D64 disk image file, read and written in place, block by block.
//
// Layout: tracks 1-17 hold 21 sectors, 18-24 hold 19, 25-30 hold 18, 31-40 hold 17; each sector
// is a 256-byte block, stored track by track from track 1 sector 0. Tracks 1-35 (683 blocks,
// 174,848 bytes) form a standard image; tracks 36-40 are usable when the file is long enough.
// Some images carry a 64-byte header in front (first four bytes $43 $15 $41 $64).
#pragma once
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

namespace d64 {

constexpr int kBlockSize = 256;
constexpr int kMaxTrack = 40;
constexpr int kStandardTracks = 35;        // tracks counted in the BAM
constexpr uint32_t kStandardSize = 174848; // bytes of tracks 1-35
constexpr int kMaxBlocks = 768;            // blocks of tracks 1-40
constexpr int kDirectoryTrack = 18;
constexpr int kHeaderSize = 64;

// Sectors on a track (1-40); 0 for any other track.
int SectorsOnTrack(int track);
// Linear block number of (track, sector) counted from track 1 sector 0, or -1 when invalid.
int BlockIndex(int track, int sector);

// Remembers which blocks a chain has passed, so a chain that links back into itself ends.
class TChainGuard {
  public:
    // True the first time a valid block is seen; false when invalid or seen before.
    bool Visit(int track, int sector) {
        int index = BlockIndex(track, sector);
        if (index < 0 || Seen[index]) return false;
        Seen[index] = true;
        return true;
    }
    void Clear() { Seen.reset(); }

  private:
    std::bitset<kMaxBlocks> Seen;
};

} // namespace d64

// The open image file. Handle 0 means no disk.
class TD64Image {
  public:
    TD64Image() = default;
    ~TD64Image();
    TD64Image(const TD64Image&) = delete;
    TD64Image& operator=(const TD64Image&) = delete;

    // Opens an existing image for reading and writing, or for reading only where writing is not
    // permitted (ReadOnly). Refuses files shorter than 35 tracks.
    bool Open(const std::string& path);
    // Creates (or truncates) a file for a new image; the caller writes its blocks.
    bool Create(const std::string& path);
    void Close();
    bool IsOpen() const { return Handle != 0; }

    // 256 bytes at (track, sector); false for an invalid address or a short read or write.
    bool ReadBlock(int track, int sector, uint8_t* block) const;
    bool WriteBlock(int track, int sector, const uint8_t* block);
    // Writes the next block of a freshly created file.
    bool AppendBlock(const uint8_t* block);

    // True while the path the image was opened by still names the open file: false once the file
    // has been deleted, or replaced by another one (as `mv` does).
    bool StillNamed() const;
    // An exclusive lock on the file for the span of one change, so two programs that both take it
    // (two emulators on one image) never interleave their block writes. Waits up to 5 seconds
    // while another holds it, then gives up (false). Nests.
    bool Lock();
    void Unlock();

    // Asked before each block write; false drops that write. Tests stop the drive at any instant
    // with it: after the nth write, every later one is dropped.
    std::function<bool()> WriteGate;

    uint16_t Handle = 0;     // file handle table entry
    uint16_t HeaderSize = 0; // 0 or 64
    bool ReadOnly = false;   // the file could only be opened for reading: every write fails

  private:
    std::string Path; // absolute, so a later change of the current folder does not matter
    int Locks = 0;
};
