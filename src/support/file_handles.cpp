#include "support/file_handles.h"

#include "support/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct THandleTable {
    int fd[65536];
    bool used[65536];
};

THandleTable& Table() {
    static THandleTable table{}; // all slots free
    return table;
}

// The descriptor behind an open handle, or -1.
int Descriptor(uint16_t handle) {
    THandleTable& t = Table();
    return handle != 0 && t.used[handle] ? t.fd[handle] : -1;
}

uint16_t Register(int fd) {
    if (fd < 0) return 0;
    THandleTable& t = Table();
    for (uint32_t h = 1; h < 65536; ++h) {
        if (!t.used[h]) {
            t.used[h] = true;
            t.fd[h] = fd;
            return uint16_t(h);
        }
    }
    close(fd); // every handle is taken
    return 0;
}

} // namespace

uint16_t HandleCreate(const std::string& fileName) {
    return Register(CreateFileTruncated(fileName));
}

uint16_t HandleOpen(const std::string& fileName) {
    return Register(OpenExistingFile(fileName));
}

void HandleClose(uint16_t handle) {
    int fd = Descriptor(handle);
    if (fd < 0) return;
    close(fd);
    Table().used[handle] = false;
}

int32_t HandleSize(uint16_t handle) {
    int fd = Descriptor(handle);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    return ClampToInt32(st.st_size);
}

uint16_t HandleRead(uint16_t handle, void* buffer, uint16_t count) {
    int fd = Descriptor(handle);
    return fd < 0 || count == 0 ? 0 : uint16_t(ReadFully(fd, buffer, count));
}

uint16_t HandleWrite(uint16_t handle, const void* buffer, uint16_t count) {
    int fd = Descriptor(handle);
    return fd < 0 || count == 0 ? 0 : uint16_t(WriteFully(fd, buffer, count));
}

bool HandleSeek(uint16_t handle, int32_t position) {
    int fd = Descriptor(handle);
    return fd >= 0 && position >= 0 && lseek(fd, position, SEEK_SET) == position;
}

bool HandleWritable(uint16_t handle) {
    int fd = Descriptor(handle);
    int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

int HandleDescriptor(uint16_t handle) {
    return Descriptor(handle);
}
