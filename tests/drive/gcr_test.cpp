#include "drive/gcr.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

// A D64's blocks in memory, filled with a pattern that differs per block.
struct TDisk {
    std::vector<uint8_t> Bytes;
    explicit TDisk(int tracks = 35) {
        int blocks = 0;
        for (int t = 1; t <= tracks; t++)
            blocks += SectorsOn(t);
        Bytes.resize(size_t(blocks) * 256);
        uint32_t x = 12345;
        for (uint8_t& b : Bytes) {
            x = x * 1103515245u + 12345u;
            b = uint8_t(x >> 16);
        }
    }
    static int SectorsOn(int track) { return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17; }
    uint8_t* Block(int track, int sector) {
        int index = 0;
        for (int t = 1; t < track; t++)
            index += SectorsOn(t);
        return Bytes.data() + size_t(index + sector) * 256;
    }
    std::vector<uint8_t> EncodeTrack(int track, const uint8_t* errors = nullptr) {
        const uint8_t* sectors[21];
        for (int s = 0; s < SectorsOn(track); s++)
            sectors[s] = Block(track, s);
        std::vector<uint8_t> ring(gcr::kMaxTrackBytes);
        const uint8_t id[2] = {'Z', 'X'};
        ring.resize(size_t(gcr::EncodeTrack(track, SectorsOn(track), sectors, errors, id, ring.data())));
        return ring;
    }
};

std::map<int, gcr::TFoundBlock> Decode(const std::vector<uint8_t>& ring) {
    std::map<int, gcr::TFoundBlock> found;
    gcr::DecodeTrack(
        ring.data(), int(ring.size()),
        [](void* context, const gcr::TFoundBlock& block) {
            (*static_cast<std::map<int, gcr::TFoundBlock>*>(context))[block.Sector] = block;
        },
        &found);
    return found;
}

TEST(Gcr, GroupCodes) {
    // A header's first four bytes ($08, checksum $10, sector 0, track 1): the classic $52 after a sync.
    const uint8_t header[4] = {0x08, 0x10, 0x00, 0x01};
    uint8_t out[5];
    gcr::EncodeGroup(header, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0x52, 0x56, 0xA5, 0x29, 0x4B}));
    // A data block's $07 begins with $55; all ones and all zeros nybbles.
    const uint8_t data[4] = {0x07, 0xFF, 0x00, 0x5A};
    gcr::EncodeGroup(data, out);
    // 0:01010 7:10111 F:10101 F:10101 0:01010 0:01010 5:01111 A:11010
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0x55, 0xEB, 0x55, 0x29, 0xFA}));
    uint8_t back[4];
    EXPECT_TRUE(gcr::DecodeGroup(out, back));
    EXPECT_EQ(std::memcmp(back, data, 4), 0);
    // Every value survives; a code outside the 16 is reported.
    for (int v = 0; v < 256; v++) {
        const uint8_t in[4] = {uint8_t(v), uint8_t(255 - v), uint8_t(v ^ 0x5A), uint8_t(v * 7)};
        gcr::EncodeGroup(in, out);
        ASSERT_TRUE(gcr::DecodeGroup(out, back));
        ASSERT_EQ(std::memcmp(back, in, 4), 0) << v;
    }
    const uint8_t bad[5] = {0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_FALSE(gcr::DecodeGroup(bad, back));
}

TEST(Gcr, ZonesBytesAndCycles) {
    struct Case {
        int track, zone, bytes, cycles;
    };
    for (const Case& c :
         {Case{1, 3, 7692, 26}, Case{17, 3, 7692, 26}, Case{18, 2, 7142, 28}, Case{24, 2, 7142, 28},
          Case{25, 1, 6666, 30}, Case{30, 1, 6666, 30}, Case{31, 0, 6250, 32}, Case{40, 0, 6250, 32}}) {
        EXPECT_EQ(gcr::SpeedZone(c.track), c.zone) << c.track;
        EXPECT_EQ(gcr::TrackBytes(c.track), c.bytes) << c.track;
        EXPECT_EQ(gcr::CyclesPerByte(c.track), c.cycles) << c.track;
        // One revolution at 300 rpm is 200,000 drive cycles, give or take a byte.
        EXPECT_NEAR(c.bytes * c.cycles, 200000, c.cycles) << c.track;
    }
}

// The first sector of track 18 as the DOS formats it: sync, header, gap, sync, data, gap.
TEST(Gcr, SectorLayout) {
    TDisk disk;
    const std::vector<uint8_t> ring = disk.EncodeTrack(18);
    ASSERT_EQ(ring.size(), 7142u);
    const uint8_t* p = ring.data();
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(p[i], 0xFF) << i;
    uint8_t header[8];
    ASSERT_TRUE(gcr::DecodeGroup(p + 5, header));
    ASSERT_TRUE(gcr::DecodeGroup(p + 10, header + 4));
    const uint8_t expected[8] = {0x08, uint8_t(0 ^ 18 ^ 'X' ^ 'Z'), 0, 18, 'X', 'Z', 0x0F, 0x0F};
    EXPECT_EQ(std::memcmp(header, expected, 8), 0);
    for (int i = 15; i < 24; i++)
        EXPECT_EQ(p[i], 0x55) << i;
    for (int i = 24; i < 29; i++)
        EXPECT_EQ(p[i], 0xFF) << i;
    uint8_t data[260];
    for (int g = 0; g < 65; g++)
        ASSERT_TRUE(gcr::DecodeGroup(p + 29 + 5 * g, data + 4 * g));
    EXPECT_EQ(data[0], 0x07);
    EXPECT_EQ(std::memcmp(data + 1, disk.Block(18, 0), 256), 0);
    uint8_t sum = 0;
    for (int i = 0; i < 256; i++)
        sum ^= disk.Block(18, 0)[i];
    EXPECT_EQ(data[257], sum);
    EXPECT_EQ(data[258], 0);
    EXPECT_EQ(data[259], 0);
    // The sector gap: (7142 - 19 * 354) / 19 = 21 bytes of $55 before the next sector's sync.
    const int next = gcr::kSectorFixed + 21;
    EXPECT_EQ(p[next - 1], 0x55);
    EXPECT_EQ(p[next], 0xFF);
    EXPECT_EQ(p[354], 0x55);
}

// D64 -> GCR -> D64 byte-exact on every track of every zone, whatever point of the ring is its seam.
TEST(Gcr, RoundTripIsByteExact) {
    TDisk disk(40);
    for (int track = 1; track <= 40; track++) {
        std::vector<uint8_t> ring = disk.EncodeTrack(track);
        std::rotate(ring.begin(), ring.begin() + (track * 997) % ring.size(), ring.end());
        const auto found = Decode(ring);
        ASSERT_EQ(int(found.size()), TDisk::SectorsOn(track)) << track;
        for (const auto& [sector, block] : found) {
            EXPECT_EQ(block.Track, track);
            EXPECT_TRUE(block.ChecksumOk);
            EXPECT_EQ(block.Id[0], 'Z');
            EXPECT_EQ(block.Id[1], 'X');
            ASSERT_EQ(std::memcmp(block.Data, disk.Block(track, sector), 256), 0) << track << "," << sector;
        }
    }
}

// A D64 error byte becomes the fault on the disk that gives the DOS's read error.
TEST(Gcr, ErrorBytesBecomeFaults) {
    struct Case {
        uint8_t error;
        bool found, checksumOk, idMatches;
    };
    for (const Case& c :
         {Case{1, true, true, true}, Case{2, false, false, false}, Case{3, false, false, false},
          Case{4, false, false, false}, Case{5, true, false, true}, Case{9, false, false, false},
          Case{11, true, true, false}, Case{7, true, true, true}}) {
        SCOPED_TRACE(testing::Message() << "error byte " << int(c.error));
        TDisk disk;
        uint8_t errors[21];
        std::memset(errors, 1, sizeof errors);
        errors[4] = c.error;
        const auto found = Decode(disk.EncodeTrack(5, errors));
        EXPECT_EQ(found.size(), c.found ? 21u : 20u);
        ASSERT_EQ(found.count(4), c.found ? 1u : 0u);
        if (!c.found) continue;
        const gcr::TFoundBlock& block = found.at(4);
        EXPECT_EQ(block.ChecksumOk, c.checksumOk);
        EXPECT_EQ(block.Id[0] == 'Z' && block.Id[1] == 'X', c.idMatches);
        EXPECT_EQ(std::memcmp(block.Data, disk.Block(5, 4), 256), 0);
    }
}

} // namespace
