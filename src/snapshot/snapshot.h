// Snapshots: the whole machine in a file, restored so that it runs on exactly as it would have.
//
// File layout (numbers little-endian):
//   "ZTXSNAP" $1A          magic, 8 bytes
//   version                16 bits (kSnapshotVersion), then 16 bits of 0
//   chunks                 tag (4 letters), payload size (32 bits), payload, CRC-32 of the payload
//   "END "                 a chunk of size 0 closes the file
// Chunks: MACH the machine's sequencing and keyboard state, CPU the processor, its port and RAM,
// VIC the video chip with colour RAM and the frame drawn so far, CIA1 and CIA2, SID, KEYF the key
// feed, DISK the attached image's name and the serial bus, and when present DRV1 the true drive
// and CART the cartridge (its CRT image and its state). Every chunk payload is what the
// component's TransferState writes; a chunk must be used up exactly by the load.
//
// Adding a field to a TransferState changes what its chunk holds: raise kSnapshotVersion with it,
// so that files of the old layout are refused by version rather than as damaged.
//
// Not kept: the ROM images (the machine's own are used, the KERNAL patched for the drive in use),
// host settings (speed, sound on or off, frame skip of the window), breakpoints, and the open
// channels of the high-level drive (a load in progress over the KERNAL's traps starts afresh).
#pragma once
#include <cstdint>
#include <string>

class TC64Core;

inline constexpr uint16_t kSnapshotVersion = 7;

// The machine as a snapshot file's bytes.
std::string SnapshotBytes(TC64Core& machine);
// Writes the snapshot to `path`; false with the reason.
bool SaveSnapshot(TC64Core& machine, const std::string& path, std::string& problem);

// Restores the machine from a snapshot's bytes. A file that is no snapshot, of another version or
// damaged is refused with the reason and leaves the machine as it was. `name` is used in the
// messages. A disk image of the snapshot that cannot be opened does not refuse the load: the
// machine runs on without it and `warning` says so.
bool RestoreSnapshot(TC64Core& machine, const std::string& bytes, const std::string& name,
                     std::string& problem, std::string& warning);
// True when no file is at `path` or the file there starts like a snapshot (of any version).
bool NewFileOrSnapshot(const std::string& path);
// Reads and restores the snapshot file at `path`.
bool LoadSnapshot(TC64Core& machine, const std::string& path, std::string& problem, std::string& warning);

// The chunks of a snapshot file, checked but not applied (for tools and the fuzz target): false
// with the reason when the file is not one of this version or is damaged.
struct TSnapshotChunk {
    char Tag[5] = {};
    const char* Data = nullptr;
    uint32_t Size = 0;
};
bool ReadSnapshotChunks(const std::string& bytes, const std::string& name, TSnapshotChunk* chunks,
                        int capacity, int& count, std::string& problem);
