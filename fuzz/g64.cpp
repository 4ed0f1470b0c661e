// G64 bytes opened as an image, as a disk put in the true drive: the file is classified as the host
// does it and must open exactly when it is taken for a disk image; every half-track is read (never
// longer than the image's track space) and decoded, and written back to its place, which must leave
// the file as it was; then a half-track the image lacks is added and must read back.
#include "drive/gcr.h"
#include "fuzz_support.h"
#include "media/g64_image.h"
#include "media/media_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (fuzz::ScratchFolder() / "image.g64").string();
    fuzz::WriteFile(path, data, size);
    const bool disk = ClassifyMediaFile(path).Kind == TMediaKind::DiskImage;
    TG64Image image;
    std::string problem;
    const bool opened = image.Open(path, problem);
    if (opened != disk) fuzz::Fail("classified and opened differently: " + problem);
    if (!opened) {
        if (problem.empty()) fuzz::Fail("refused without a reason");
        return 0;
    }
    static uint8_t ring[g64::kMaxTrackSpace], again[g64::kMaxTrackSpace];
    const int count = image.Layout().HalfTracks, space = image.Layout().TrackSpace;
    int absent = 0;
    for (int half = 2; half < 2 + count; half++) {
        const int n = image.ReadTrack(half, ring);
        if (n < 0 || n > space) fuzz::Fail("a track longer than its space");
        if (n == 0) {
            if (image.Layout().Offsets[half - 2] == 0 && absent == 0) absent = half;
            continue;
        }
        gcr::DecodeTrack(
            ring, n, [](void*, const gcr::TFoundBlock&) {}, nullptr);
        if (!image.WriteTrack(half, ring, n, image.SpeedZone(half)))
            fuzz::Fail("a track read cannot go back");
        if (image.ReadTrack(half, again) != n || std::memcmp(ring, again, size_t(n)) != 0)
            fuzz::Fail("a track rewritten reads back otherwise");
    }
    std::vector<uint8_t> now;
    fuzz::ReadFile(path, now);
    if (now.size() != size || (size && std::memcmp(now.data(), data, size) != 0))
        fuzz::Fail("rewriting the tracks as read changed the file");
    if (absent) {
        const int n = std::min(space, 300);
        for (int i = 0; i < n; i++)
            ring[i] = uint8_t(i * 5);
        if (!image.WriteTrack(absent, ring, n, 3)) fuzz::Fail("a track cannot be added");
        if (image.ReadTrack(absent, again) != n || std::memcmp(ring, again, size_t(n)) != 0)
            fuzz::Fail("an added track reads back otherwise");
        TG64Image reopened;
        if (!reopened.Open(path, problem) || reopened.ReadTrack(absent, again) != n)
            fuzz::Fail("the image with a track added does not open: " + problem);
    }
    return 0;
}
