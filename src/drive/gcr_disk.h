// TGcrDisk: the disk in the true drive as the head sees it, one track's ring of GCR bytes at a time,
// made from a D64 image and written back into it.
//
// The image stays the file of record. Load lays the track under the head down from the image's
// blocks (its disk ID from the BAM, its error bytes where the file has them); the drive then reads
// and writes the ring. Flush decodes the ring and writes every block whose bytes changed back into
// the image in place, so what the drive wrote is in the file before the head moves on, the mode
// turns back to reading, or the disk leaves.
#pragma once
#include <cstdint>

#include "drive/gcr.h"

class TD64Image;

class TGcrDisk {
  public:
    // The image the rings come from (not owned; null: no disk). Drops the ring without a flush.
    void Attach(TD64Image* image);
    TD64Image* Image() const { return Source; }

    // Lays down the ring of `track` (1-42; beyond the image an unformatted ring without syncs).
    void Load(int track);
    // Writes the changed blocks of a ring written to back into the image; returns how many.
    int Flush();

    uint8_t Ring[gcr::kMaxTrackBytes];
    int Size = gcr::TrackBytes(1); // bytes in the current ring
    int Track = 0;                 // the track the ring was made from; 0 before the first Load
    bool Dirty = false;            // the drive wrote to the ring since the last Load or Flush

  private:
    TD64Image* Source = nullptr;
};

// The error byte of every block of the image when its file carries them (a D64 of 35 tracks with
// 683 bytes at the end, or of 40 with 768); returns the number of blocks covered, 0 when none.
int ReadD64ErrorBytes(const TD64Image& image, uint8_t* errors, int capacity);
