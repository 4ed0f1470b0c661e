#include "drive/gcr_disk.h"

#include <cstring>

#include "media/d64_image.h"
#include "support/file_handles.h"

int ReadD64ErrorBytes(const TD64Image& image, uint8_t* errors, int capacity) {
    if (!image.IsOpen()) return 0;
    const int32_t data = HandleSize(image.Handle) - image.HeaderSize;
    for (int blocks : {683, 768}) {
        if (data != blocks * (d64::kBlockSize + 1) || blocks > capacity) continue;
        if (!HandleSeek(image.Handle, image.HeaderSize + blocks * d64::kBlockSize)) return 0;
        return HandleRead(image.Handle, errors, uint16_t(blocks)) == blocks ? blocks : 0;
    }
    return 0;
}

void TGcrDisk::Attach(TD64Image* image, TG64Image* g64) {
    Source = image;
    Gcr = g64;
    Track = HalfTrack = 0;
    Dirty = false;
}

void TGcrDisk::LoadHalfTrack(int halfTrack) {
    const int track = halfTrack / 2;
    Track = track;
    HalfTrack = FromG64() ? halfTrack : track * 2;
    Dirty = false;
    Size = gcr::TrackBytes(track);
    if (FromG64()) {
        const int n = Gcr->ReadTrack(halfTrack, Ring);
        if (n > 0)
            Size = n;
        else
            std::memset(Ring, 0, size_t(Size));
        return;
    }
    const int count = d64::SectorsOnTrack(track);
    uint8_t blocks[21][d64::kBlockSize];
    uint8_t bam[d64::kBlockSize];
    if (!Source || !Source->IsOpen() || count == 0 || !Source->ReadBlock(track, 0, blocks[0]) ||
        !Source->ReadBlock(d64::kDirectoryTrack, 0, bam)) {
        std::memset(Ring, 0, sizeof Ring); // nothing the head can sync on
        return;
    }
    const uint8_t* sectors[21];
    for (int s = 0; s < count; s++) {
        if (s > 0 && !Source->ReadBlock(track, s, blocks[s])) std::memset(blocks[s], 0, d64::kBlockSize);
        sectors[s] = blocks[s];
    }
    uint8_t all[768];
    const uint8_t* errors = nullptr;
    if (ReadD64ErrorBytes(*Source, all, sizeof all) > 0) errors = all + d64::BlockIndex(track, 0);
    const uint8_t id[2] = {bam[0xA2], bam[0xA3]};
    gcr::EncodeTrack(track, count, sectors, errors, id, Ring);
}

namespace {
struct TFlushContext {
    TD64Image* Image;
    int Track;
    int Written;
};

void WriteBack(void* context, const gcr::TFoundBlock& block) {
    auto& c = *static_cast<TFlushContext*>(context);
    // A block of another track (a ring written with foreign headers) or one the DOS would refuse to
    // read is left out: the image keeps what it had.
    if (block.Track != c.Track || block.Sector >= d64::SectorsOnTrack(c.Track) || !block.ChecksumOk) return;
    uint8_t old[d64::kBlockSize];
    if (c.Image->ReadBlock(c.Track, block.Sector, old) && std::memcmp(old, block.Data, sizeof old) == 0)
        return;
    if (c.Image->WriteBlock(c.Track, block.Sector, block.Data)) c.Written++;
}
} // namespace

int TGcrDisk::Flush() {
    if (!Dirty) return 0;
    Dirty = false;
    if (FromG64()) {
        const int zone = Gcr->SpeedZone(HalfTrack);
        return Gcr->WriteTrack(HalfTrack, Ring, Size, zone >= 0 ? zone : gcr::SpeedZone(Track)) ? 1 : 0;
    }
    if (!Source || !Source->IsOpen() || Track == 0) return 0;
    TFlushContext context{Source, Track, 0};
    if (!Source->Lock()) return 0;
    gcr::DecodeTrack(Ring, Size, WriteBack, &context);
    Source->Unlock();
    return context.Written;
}
