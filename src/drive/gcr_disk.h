// TGcrDisk: the disk in the true drive as the head sees it, one track's ring of GCR bytes at a time,
// made from a D64 image and written back into it, or taken from a G64 image as it is.
//
// The image stays the file of record. From a D64, Load lays the track under the head down from the
// image's blocks (its disk ID from the BAM, its error bytes where the file has them), and an odd
// half-track reads as the track below; Flush decodes the ring and writes every block whose bytes
// changed back into the image in place. From a G64, each half-track's ring is the image's bytes for
// it (an unformatted ring where it has none), and Flush stores the whole ring back. Either way what
// the drive wrote is in the file before the head moves on, the mode turns back to reading, or the
// disk leaves.
#pragma once
#include <cstdint>

#include "drive/gcr.h"
#include "media/g64_image.h"

class TD64Image;

class TGcrDisk {
  public:
    // The images the rings come from (not owned; null: none): the G64 where it is open, else the
    // D64, else no disk. Drops the ring without a flush.
    void Attach(TD64Image* image, TG64Image* g64 = nullptr);
    TD64Image* Image() const { return Source; }

    // Lays down the ring of `track` (1-42; beyond the image an unformatted ring without syncs).
    void Load(int track) { LoadHalfTrack(2 * track); }
    // The ring under the head at half-track 2 (track 1) to 85.
    void LoadHalfTrack(int halfTrack);
    // True while the ring loaded is the one the head reads at `halfTrack`.
    bool Holds(int halfTrack) const { return HalfTrack == (FromG64() ? halfTrack : halfTrack & ~1); }
    // Writes a ring written to back: a D64's changed blocks (returns how many), a G64's track (1).
    int Flush();

    uint8_t Ring[g64::kMaxTrackSpace];
    int Size = gcr::TrackBytes(1); // bytes in the current ring
    int Track = 0;                 // the track the ring was made from; 0 before the first Load
    int HalfTrack = 0;             // and its half-track (a D64's: even)
    bool Dirty = false;            // the drive wrote to the ring since the last Load or Flush

  private:
    bool FromG64() const { return Gcr && Gcr->IsOpen(); }
    TD64Image* Source = nullptr;
    TG64Image* Gcr = nullptr;
};

// The error byte of every block of the image when its file carries them (a D64 of 35 tracks with
// 683 bytes at the end, or of 40 with 768); returns the number of blocks covered, 0 when none.
int ReadD64ErrorBytes(const TD64Image& image, uint8_t* errors, int capacity);
