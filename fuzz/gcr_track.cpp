// Decodes arbitrary bytes as a track's ring (what a G64 or a program's writes leave on a track), and
// checks that a track encoded from the blocks found decodes back to them.
#include "drive/gcr.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
struct TSeen {
    std::vector<gcr::TFoundBlock> Blocks;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8 * gcr::kMaxTrackBytes) return 0;
    TSeen seen;
    const int found = gcr::DecodeTrack(
        data, int(size),
        [](void* context, const gcr::TFoundBlock& block) {
            auto& blocks = static_cast<TSeen*>(context)->Blocks;
            if (blocks.size() < 21) blocks.push_back(block);
        },
        &seen);
    if (found < int(seen.Blocks.size())) std::abort();

    const uint8_t* sectors[21];
    for (size_t i = 0; i < seen.Blocks.size(); i++)
        sectors[i] = seen.Blocks[i].Data;
    const int count = int(seen.Blocks.size());
    std::vector<uint8_t> ring(gcr::kMaxTrackBytes);
    const uint8_t id[2] = {'A', 'B'};
    ring.resize(size_t(gcr::EncodeTrack(1, count, sectors, nullptr, id, ring.data())));
    TSeen again;
    if (gcr::DecodeTrack(
            ring.data(), int(ring.size()),
            [](void* context, const gcr::TFoundBlock& block) {
                static_cast<TSeen*>(context)->Blocks.push_back(block);
            },
            &again) != count)
        std::abort();
    for (int i = 0; i < count; i++)
        if (again.Blocks[size_t(i)].Sector != i ||
            std::memcmp(again.Blocks[size_t(i)].Data, sectors[i], 256) != 0)
            std::abort();
    return 0;
}
