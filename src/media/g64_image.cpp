#include "media/g64_image.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "support/file_handles.h"

namespace {

constexpr char kSignature[8] = {'G', 'C', 'R', '-', '1', '5', '4', '1'};

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(value >> (8 * i));
}

bool ReadAt(uint16_t handle, int64_t offset, void* out, int count) {
    return offset >= 0 && offset <= INT32_MAX && HandleSeek(handle, int32_t(offset)) &&
           HandleRead(handle, out, uint16_t(count)) == count;
}

bool WriteAt(uint16_t handle, int64_t offset, const void* data, int count) {
    return offset >= 0 && offset <= INT32_MAX && HandleSeek(handle, int32_t(offset)) &&
           HandleWrite(handle, data, uint16_t(count)) == count;
}

} // namespace

bool HasG64Signature(const uint8_t* bytes, size_t size) {
    return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

bool IsG64File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint8_t head[sizeof kSignature] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    return in && HasG64Signature(head, sizeof head);
}

namespace g64 {

bool ParseHeader(const uint8_t* bytes, size_t size, uint64_t fileSize, TLayout& layout,
                 std::string& problem) {
    layout = TLayout();
    if (!HasG64Signature(bytes, size) || size < size_t(kHeaderSize))
        return problem = "no G64 image (no signature)", false;
    if (bytes[8] != 0)
        return problem = "a G64 image of an unknown version (" + std::to_string(bytes[8]) + ")", false;
    const int count = bytes[9];
    const int space = bytes[10] | bytes[11] << 8;
    if (count == 0 || count > kMaxHalfTracks)
        return problem = "a damaged G64 image: " + std::to_string(count) + " half-tracks (1 to 84)", false;
    if (space == 0 || space > kMaxTrackSpace)
        return problem = "a damaged G64 image: tracks of " + std::to_string(space) + " bytes (1 to 16384)",
               false;
    const size_t tables = size_t(kHeaderSize) + size_t(count) * 8;
    if (size < tables || fileSize < tables)
        return problem = "a damaged G64 image: its track tables are cut short", false;
    layout.HalfTracks = count;
    layout.TrackSpace = space;
    for (int i = 0; i < count; i++) {
        layout.Offsets[i] = Le32(bytes + kHeaderSize + 4 * i);
        layout.Speeds[i] = Le32(bytes + kHeaderSize + 4 * (count + i));
        const uint64_t offset = layout.Offsets[i];
        if (offset == 0) continue;
        // A track's length and its bytes lie past the tables and inside the file.
        if (offset < tables || offset + 2 > fileSize) {
            problem = "a damaged G64 image: track " + std::to_string(i / 2 + 1) + (i & 1 ? ".5" : "") +
                      " lies outside the file";
            layout = TLayout();
            return false;
        }
    }
    return true;
}

} // namespace g64

bool TG64Image::Open(const std::string& path, std::string& problem) {
    Close();
    Handle = path.empty() ? 0 : HandleOpen(path);
    if (Handle == 0) return problem = "unreadable", false;
    const int32_t size = HandleSize(Handle);
    std::vector<uint8_t> head(size_t(g64::kHeaderSize + g64::kMaxHalfTracks * 8));
    const int want = int(std::min<int64_t>(int64_t(head.size()), std::max(size, 0)));
    if (size < 0 || !ReadAt(Handle, 0, head.data(), want) ||
        !g64::ParseHeader(head.data(), size_t(want), uint64_t(size), Tables, problem)) {
        if (problem.empty()) problem = "unreadable";
        Close();
        return false;
    }
    ReadOnly = !HandleWritable(Handle);
    return true;
}

bool TG64Image::Create(const std::string& path, int halfTracks, int trackSpace) {
    Close();
    if (halfTracks < 1 || halfTracks > g64::kMaxHalfTracks || trackSpace < 1 ||
        trackSpace > g64::kMaxTrackSpace)
        return false;
    Handle = path.empty() ? 0 : HandleCreate(path);
    if (Handle == 0) return false;
    std::vector<uint8_t> head(size_t(g64::kHeaderSize + halfTracks * 8), 0);
    std::memcpy(head.data(), kSignature, sizeof kSignature);
    head[9] = uint8_t(halfTracks);
    head[10] = uint8_t(trackSpace);
    head[11] = uint8_t(trackSpace >> 8);
    if (!WriteAt(Handle, 0, head.data(), int(head.size()))) {
        Close();
        return false;
    }
    Tables = g64::TLayout();
    Tables.HalfTracks = halfTracks;
    Tables.TrackSpace = trackSpace;
    ReadOnly = false;
    return true;
}

void TG64Image::Close() {
    if (Handle != 0) HandleClose(Handle);
    Handle = 0;
    Tables = g64::TLayout();
    ReadOnly = false;
}

int TG64Image::ReadTrack(int halfTrack, uint8_t* out) const {
    const int index = halfTrack - 2;
    if (Handle == 0 || index < 0 || index >= Tables.HalfTracks || Tables.Offsets[index] == 0) return 0;
    const int64_t offset = Tables.Offsets[index];
    uint8_t length[2];
    if (!ReadAt(Handle, offset, length, 2)) return 0;
    const int n = length[0] | length[1] << 8;
    // A length beyond the track's space is a damaged entry: no track.
    if (n == 0 || n > Tables.TrackSpace || !ReadAt(Handle, offset + 2, out, n)) return 0;
    return n;
}

int TG64Image::SpeedZone(int halfTrack) const {
    const int index = halfTrack - 2;
    if (index < 0 || index >= Tables.HalfTracks || Tables.Speeds[index] > 3) return -1;
    return int(Tables.Speeds[index]);
}

bool TG64Image::WriteEntry(int table, int index, uint32_t value) {
    uint8_t bytes[4];
    PutLe32(bytes, value);
    return WriteAt(Handle, g64::kHeaderSize + 4 * (table * Tables.HalfTracks + index), bytes, 4);
}

bool TG64Image::WriteTrack(int halfTrack, const uint8_t* data, int length, int zone) {
    const int index = halfTrack - 2;
    if (Handle == 0 || ReadOnly || index < 0 || index >= Tables.HalfTracks || length <= 0) return false;
    length = std::min(length, Tables.TrackSpace);
    const uint8_t count[2] = {uint8_t(length), uint8_t(length >> 8)};
    if (Tables.Offsets[index] != 0) {
        const int64_t offset = Tables.Offsets[index];
        return WriteAt(Handle, offset, count, 2) && WriteAt(Handle, offset + 2, data, length);
    }
    // A new track: its bytes at the end of the file first, then its entries.
    const int64_t end = HandleSize(Handle);
    if (end < 0 || end + 2 + Tables.TrackSpace > INT32_MAX) return false;
    std::vector<uint8_t> block(size_t(2 + Tables.TrackSpace), 0);
    std::memcpy(block.data(), count, 2);
    std::memcpy(block.data() + 2, data, size_t(length));
    if (!WriteAt(Handle, end, block.data(), int(block.size()))) return false;
    if (zone >= 0 && zone <= 3 && !WriteEntry(1, index, uint32_t(zone))) return false;
    if (!WriteEntry(0, index, uint32_t(end))) return false;
    Tables.Offsets[index] = uint32_t(end);
    if (zone >= 0 && zone <= 3) Tables.Speeds[index] = uint32_t(zone);
    return true;
}
