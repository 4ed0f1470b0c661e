// A G64 disk image file: the bytes a 1541's head passes on each half-track, as they are, read and
// written in place.
//
// Layout (all numbers little-endian):
//   $00  "GCR-1541"
//   $08  version, 0
//   $09  half-tracks in the tables (84: tracks 1 to 42.5)
//   $0A  the space each track takes in the file, 2 bytes (7,928 as usually written)
//   $0C  the track table: a 4-byte file offset per half-track, 0 where the image has none
//        then the speed table: a 4-byte entry per half-track, 0-3 the bit rate of the whole track
//        (3 the fastest, tracks 1-17), larger values the offset of a table of rates per byte
//   each track at its offset: its length in bytes, 2 bytes, then the bytes, padded to the space
// Entry 0 is track 1, entry 1 track 1.5 and so on; here half-track h (2-85) is entry h - 2.
//
// The image is the file of record: a track written goes back to its place in the file at once; a
// track the image did not have is added at the end of the file, and only then entered in the table,
// so a file cut short by a stop stays a valid image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace g64 {

constexpr int kHeaderSize = 12;
constexpr int kMaxHalfTracks = 84;
constexpr int kStandardTrackSpace = 7928;
constexpr int kMaxTrackSpace = 16384; // tracks longer than any drive could write are refused

// The tables as read from the file.
struct TLayout {
    int HalfTracks = 0;
    int TrackSpace = 0;
    uint32_t Offsets[kMaxHalfTracks] = {};
    uint32_t Speeds[kMaxHalfTracks] = {};
};

// Reads the signature and the tables from the first bytes of a file of `fileSize` bytes; false with
// the reason ("no G64 signature", ...) when they do not describe a usable image. Track lengths are
// checked where the tracks are read.
bool ParseHeader(const uint8_t* bytes, size_t size, uint64_t fileSize, TLayout& layout, std::string& problem);

} // namespace g64

class TG64Image {
  public:
    TG64Image() = default;
    ~TG64Image() { Close(); }
    TG64Image(const TG64Image&) = delete;
    TG64Image& operator=(const TG64Image&) = delete;

    // Opens an image for reading and writing (reading only where writing is not permitted); false,
    // with the reason in words, for a file that is no usable G64 image.
    bool Open(const std::string& path, std::string& problem);
    // Creates (or truncates) an image of empty tables; tracks are added with WriteTrack.
    bool Create(const std::string& path, int halfTracks = g64::kMaxHalfTracks,
                int trackSpace = g64::kStandardTrackSpace);
    void Close();
    bool IsOpen() const { return Handle != 0; }

    // The bytes of half-track `halfTrack` (2 = track 1) into out (g64::kMaxTrackSpace bytes); returns
    // their number, 0 where the image has no track there or its track cannot be read.
    int ReadTrack(int halfTrack, uint8_t* out) const;
    // The bit rate the half-track was written at (0-3); -1 where the table gives none or a rate per
    // byte.
    int SpeedZone(int halfTrack) const;
    // Stores `length` bytes as the half-track's track, in its place or added at the end; false when
    // the image is read-only, its tables have no entry for the half-track, or the file refused.
    bool WriteTrack(int halfTrack, const uint8_t* data, int length, int zone);

    const g64::TLayout& Layout() const { return Tables; }
    bool ReadOnly = false;

  private:
    bool WriteEntry(int table, int index, uint32_t value);

    uint16_t Handle = 0;
    g64::TLayout Tables;
};

// True when the bytes, or the file's first bytes, begin with the G64 signature.
bool HasG64Signature(const uint8_t* bytes, size_t size);
bool IsG64File(const std::string& path);
