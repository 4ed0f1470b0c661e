// The 1541's group code recording: how sectors lie on a track, and D64 blocks encoded to and decoded
// from the bytes the head passes.
//
// Every four bytes become five: each nybble is written as a 5-bit code with no more than two zeros
// in a row. A track is a ring of bytes; one revolution (300 rpm, 200,000 drive cycles) passes
// 7,692, 7,142, 6,666 or 6,250 bytes over the head in the four speed zones (tracks 1-17, 18-24,
// 25-30, 31 on), one byte every 26, 28, 30 or 32 cycles. Each sector is laid down as the DOS
// formats it:
//
//   sync         5 x $FF (40 one bits; GCR data never has more than 8 in a row)
//   header       $08, checksum, sector, track, ID byte 2, ID byte 1, $0F, $0F   (10 bytes of GCR)
//                the checksum is sector ^ track ^ ID2 ^ ID1; the ID is the disk's (BAM bytes $A2-$A3)
//   header gap   9 x $55
//   sync         5 x $FF
//   data         $07, 256 data bytes, checksum, $00, $00                        (325 bytes of GCR)
//                the checksum is the XOR of the 256 bytes
//   sector gap   $55 bytes: the rest of the revolution shared out between the sectors
//
// A D64's error byte for a sector (1 = no error) is laid down as the fault the DOS then reports:
// 2 (20, header not found) a header block ID other than $08, 3 (21, no sync) the sector's syncs
// replaced by gap bytes, 4 (22, data block not found) a data block ID other than $07, 5 (23) a bad
// data checksum, 9 (27) a bad header checksum, 11 (29) a header with another disk ID. Other codes
// describe write faults and leave the sector intact.
#pragma once
#include <cstddef>
#include <cstdint>

namespace gcr {

constexpr int kMaxTrackBytes = 7692;
constexpr int kSyncBytes = 5;
constexpr int kHeaderGap = 9;
constexpr int kHeaderGcr = 10;
constexpr int kDataGcr = 325;
constexpr int kSectorFixed = kSyncBytes + kHeaderGcr + kHeaderGap + kSyncBytes + kDataGcr; // 354

// Speed zone of a track (1-42): 3 for tracks 1-17, 2 for 18-24, 1 for 25-30, 0 from 31.
int SpeedZone(int track);
int TrackBytes(int track);    // GCR bytes in one revolution
int CyclesPerByte(int track); // drive cycles between two bytes under the head

// Four bytes to five of GCR; five of GCR back to four, false when a code is not one of the 16.
void EncodeGroup(const uint8_t in[4], uint8_t out[5]);
bool DecodeGroup(const uint8_t in[5], uint8_t out[4]);

// Lays down a track of `sectorCount` sectors into `out` (TrackBytes(track) bytes, returned).
// sectors[s] points to sector s's 256 bytes; errors is null or holds each sector's D64 error byte.
// id[0] and id[1] are the disk ID's first and second byte.
int EncodeTrack(int track, int sectorCount, const uint8_t* const* sectors, const uint8_t* errors,
                const uint8_t id[2], uint8_t* out);

// One block found on a track: the sector its header named and the block's bytes.
struct TFoundBlock {
    int Track = 0, Sector = 0;
    uint8_t Id[2] = {}; // the disk ID its header carried, first byte first
    bool ChecksumOk = false;
    uint8_t Data[256];
};
using TBlockSink = void (*)(void* context, const TFoundBlock& block);

// Reads a track's ring of `size` bytes from its first sync on: every data block that follows a
// well-formed header (ID $08, good checksum) goes to sink. Returns the number of blocks passed.
int DecodeTrack(const uint8_t* ring, int size, TBlockSink sink, void* context);

} // namespace gcr
