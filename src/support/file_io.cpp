#include "support/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Regular files only: a folder or a device is not a file to read as a whole.
int KeepIfRegular(int fd) {
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int OpenExistingFile(const std::string& fileName) {
    if (fileName.empty()) return -1;
    int fd = open(fileName.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    return KeepIfRegular(fd);
}

int OpenOrCreateFile(const std::string& fileName) {
    int fd = OpenExistingFile(fileName);
    if (fd < 0 && !fileName.empty()) fd = open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd;
}

int CreateFileTruncated(const std::string& fileName) {
    if (fileName.empty()) return -1;
    return KeepIfRegular(open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

int32_t ReadFully(int fd, void* buffer, int32_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = read(fd, p + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) break;
        done += int32_t(n);
    }
    return done;
}

int32_t WriteFully(int fd, const void* buffer, int32_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = write(fd, p + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += int32_t(n);
    }
    return done;
}
