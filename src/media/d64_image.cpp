#include "media/d64_image.h"

#include "support/file_handles.h"
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace d64 {

int SectorsOnTrack(int track) {
    if (track < 1 || track > kMaxTrack) return 0;
    if (track <= 17) return 21;
    if (track <= 24) return 19;
    if (track <= 30) return 18;
    return 17;
}

int BlockIndex(int track, int sector) {
    if (sector < 0 || sector >= SectorsOnTrack(track)) return -1;
    int index = 0;
    for (int t = 1; t < track; ++t)
        index += SectorsOnTrack(t);
    return index + sector;
}

} // namespace d64

TD64Image::~TD64Image() {
    Close();
}

bool TD64Image::Open(const std::string& path) {
    Close();
    if (path.empty()) return false;
    Handle = HandleOpen(path);
    if (Handle == 0) return false;
    std::error_code error;
    Path = std::filesystem::absolute(path, error).string();
    int32_t size = HandleSize(Handle);
    uint8_t signature[4] = {};
    bool ok =
        size >= int32_t(d64::kStandardSize) && HandleSeek(Handle, 0) && HandleRead(Handle, signature, 4) == 4;
    if (ok) {
        bool header =
            signature[0] == 0x43 && signature[1] == 0x15 && signature[2] == 0x41 && signature[3] == 0x64;
        HeaderSize = header ? d64::kHeaderSize : 0;
        ReadOnly = !HandleWritable(Handle);
    }
    if (!ok) Close();
    return ok;
}

bool TD64Image::Create(const std::string& path) {
    Close();
    if (path.empty()) return false;
    Handle = HandleCreate(path);
    std::error_code error;
    Path = std::filesystem::absolute(path, error).string();
    HeaderSize = 0;
    ReadOnly = false;
    return Handle != 0;
}

bool TD64Image::Lock() {
    int fd = HandleDescriptor(Handle);
    if (fd < 0) return false;
    if (Locks > 0) return ++Locks, true;
    for (int wait = 0; wait < 500; ++wait) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Locks = 1, true;
        usleep(10000);
    }
    return false;
}

void TD64Image::Unlock() {
    int fd = HandleDescriptor(Handle);
    if (Locks > 0 && --Locks == 0 && fd >= 0) flock(fd, LOCK_UN);
}

void TD64Image::Close() {
    Locks = 0; // closing the descriptor lets go of its lock
    if (Handle != 0) HandleClose(Handle);
    Handle = 0;
    HeaderSize = 0;
    ReadOnly = false;
    Path.clear();
}

bool TD64Image::StillNamed() const {
    struct stat open, named;
    int fd = HandleDescriptor(Handle);
    if (fd < 0 || fstat(fd, &open) != 0 || stat(Path.c_str(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

static int32_t BlockOffset(int track, int sector, uint16_t header) {
    int index = d64::BlockIndex(track, sector);
    return index < 0 ? -1 : index * d64::kBlockSize + header;
}

bool TD64Image::ReadBlock(int track, int sector, uint8_t* block) const {
    int32_t offset = BlockOffset(track, sector, HeaderSize);
    if (Handle == 0 || offset < 0 || !HandleSeek(Handle, offset)) return false;
    return HandleRead(Handle, block, d64::kBlockSize) == d64::kBlockSize;
}

bool TD64Image::WriteBlock(int track, int sector, const uint8_t* block) {
    int32_t offset = BlockOffset(track, sector, HeaderSize);
    // Blocks beyond the end of the file (tracks 36-40 of a 35-track image) are not grown into.
    if (Handle == 0 || ReadOnly || offset < 0 || offset + d64::kBlockSize > HandleSize(Handle)) return false;
    if (WriteGate && !WriteGate()) return false;
    if (!HandleSeek(Handle, offset)) return false;
    return HandleWrite(Handle, block, d64::kBlockSize) == d64::kBlockSize;
}

bool TD64Image::AppendBlock(const uint8_t* block) {
    if (WriteGate && !WriteGate()) return false;
    return Handle != 0 && HandleWrite(Handle, block, d64::kBlockSize) == d64::kBlockSize;
}
