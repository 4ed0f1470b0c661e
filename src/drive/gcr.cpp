#include "drive/gcr.h"

#include <cstring>

namespace gcr {

namespace {

constexpr uint8_t kEncode[16] = {0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17,
                                 0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15};

// 5-bit code to nybble, 0xFF where the code is not one of the 16.
struct TDecodeTable {
    uint8_t Value[32];
    constexpr TDecodeTable() : Value() {
        for (uint8_t& v : Value)
            v = 0xFF;
        for (uint8_t n = 0; n < 16; n++)
            Value[kEncode[n]] = n;
    }
};
constexpr TDecodeTable kDecode;

constexpr int kTrackBytes[4] = {6250, 6666, 7142, 7692};
constexpr int kCyclesPerByte[4] = {32, 30, 28, 26};

// Encodes `count` bytes (a multiple of 4) into count * 5 / 4.
void Encode(const uint8_t* in, int count, uint8_t* out) {
    for (int i = 0; i < count; i += 4, out += 5)
        EncodeGroup(in + i, out);
}

// Copies n bytes from the ring starting at pos (wrapping).
void CopyRing(const uint8_t* ring, int size, int pos, int n, uint8_t* out) {
    for (int i = 0; i < n; i++)
        out[i] = ring[(pos + i) % size];
}

bool DecodeBytes(const uint8_t* in, int count, uint8_t* out) {
    bool ok = true;
    for (int i = 0; i < count; i += 5, out += 4)
        ok &= DecodeGroup(in + i, out);
    return ok;
}

} // namespace

int SpeedZone(int track) {
    return track <= 17 ? 3 : track <= 24 ? 2 : track <= 30 ? 1 : 0;
}
int TrackBytes(int track) {
    return kTrackBytes[SpeedZone(track)];
}
int CyclesPerByte(int track) {
    return kCyclesPerByte[SpeedZone(track)];
}

void EncodeGroup(const uint8_t in[4], uint8_t out[5]) {
    uint64_t bits = 0;
    for (int i = 0; i < 4; i++)
        bits = (bits << 10) | (uint64_t(kEncode[in[i] >> 4]) << 5) | kEncode[in[i] & 15];
    for (int i = 4; i >= 0; i--, bits >>= 8)
        out[i] = uint8_t(bits);
}

bool DecodeGroup(const uint8_t in[5], uint8_t out[4]) {
    uint64_t bits = 0;
    for (int i = 0; i < 5; i++)
        bits = (bits << 8) | in[i];
    bool ok = true;
    for (int i = 3; i >= 0; i--, bits >>= 10) {
        const uint8_t lo = kDecode.Value[bits & 31], hi = kDecode.Value[(bits >> 5) & 31];
        ok &= lo != 0xFF && hi != 0xFF;
        out[i] = uint8_t(((hi & 15) << 4) | (lo & 15));
    }
    return ok;
}

int EncodeTrack(int track, int sectorCount, const uint8_t* const* sectors, const uint8_t* errors,
                const uint8_t id[2], uint8_t* out) {
    const int size = TrackBytes(track);
    const int spare = size - sectorCount * kSectorFixed;
    const int gap = sectorCount ? spare / sectorCount : 0;
    std::memset(out, 0x55, size_t(size));
    uint8_t* p = out;
    for (int s = 0; s < sectorCount; s++) {
        const uint8_t error = errors ? errors[s] : 1;
        const uint8_t syncByte = error == 3 ? 0x55 : 0xFF;
        uint8_t id1 = id[0], id2 = id[1];
        if (error == 11) {
            id1 ^= 0xFF;
            id2 ^= 0xFF;
        }
        uint8_t header[8] = {0x08, 0, uint8_t(s), uint8_t(track), id2, id1, 0x0F, 0x0F};
        header[1] = uint8_t(header[2] ^ header[3] ^ header[4] ^ header[5]);
        if (error == 2) header[0] = 0x00;
        if (error == 9) header[1] ^= 0xFF;

        uint8_t data[260];
        data[0] = error == 4 ? 0x00 : 0x07;
        std::memcpy(data + 1, sectors[s], 256);
        uint8_t sum = 0;
        for (int i = 1; i <= 256; i++)
            sum ^= data[i];
        data[257] = error == 5 ? uint8_t(sum ^ 0xFF) : sum;
        data[258] = data[259] = 0;

        std::memset(p, syncByte, kSyncBytes);
        p += kSyncBytes;
        Encode(header, 8, p);
        p += kHeaderGcr + kHeaderGap; // the gap is already $55
        std::memset(p, syncByte, kSyncBytes);
        p += kSyncBytes;
        Encode(data, 260, p);
        p += kDataGcr + gap;
    }
    return size;
}

int DecodeTrack(const uint8_t* ring, int size, TBlockSink sink, void* context) {
    if (size < kDataGcr + 2) return 0;
    // Start at a header's sync, so that no block is cut by the ring's seam: a sync is two $FF bytes
    // in a row, which no GCR data holds; a header's first GCR byte is $52.
    int start = -1;
    for (int i = 0; i < size; i++) {
        const bool sync = ring[i] == 0xFF && ring[(i + 1) % size] == 0xFF;
        if (!sync || ring[(i + size - 1) % size] == 0xFF) continue;
        if (start < 0) start = i;
        int j = i;
        while (ring[j % size] == 0xFF && j < i + size)
            j++;
        if (ring[j % size] == 0x52) {
            start = i;
            break;
        }
    }
    if (start < 0) return 0;

    int found = 0;
    bool haveHeader = false;
    TFoundBlock block;
    int pos = start, walked = 0;
    while (walked < size) {
        // Skip the sync, then the block's first bytes follow.
        int run = 0;
        while (walked < size && ring[pos] == 0xFF) {
            pos = (pos + 1) % size;
            walked++;
            run++;
        }
        if (walked >= size) break;
        if (run < 2) { // not a sync: move on
            pos = (pos + 1) % size;
            walked++;
            continue;
        }
        uint8_t raw[kDataGcr];
        uint8_t bytes[260];
        CopyRing(ring, size, pos, kHeaderGcr, raw);
        DecodeBytes(raw, kHeaderGcr, bytes);
        if (bytes[0] == 0x08) {
            haveHeader = (bytes[1] ^ bytes[2] ^ bytes[3] ^ bytes[4] ^ bytes[5]) == 0;
            block.Sector = bytes[2];
            block.Track = bytes[3];
            block.Id[0] = bytes[5];
            block.Id[1] = bytes[4];
        } else if (bytes[0] == 0x07 && haveHeader) {
            CopyRing(ring, size, pos, kDataGcr, raw);
            const bool codesOk = DecodeBytes(raw, kDataGcr, bytes);
            std::memcpy(block.Data, bytes + 1, 256);
            uint8_t sum = 0;
            for (int i = 1; i <= 256; i++)
                sum ^= bytes[i];
            block.ChecksumOk = codesOk && sum == bytes[257];
            sink(context, block);
            found++;
            haveHeader = false;
        }
        pos = (pos + 1) % size;
        walked++;
    }
    return found;
}

} // namespace gcr
