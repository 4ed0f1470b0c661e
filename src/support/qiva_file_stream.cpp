#include "support/qiva_file_stream.h"

#include "support/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TQivaFileStream::TQivaFileStream(const std::string& fileName, TOpenMode mode) {
    if (mode == kCreateNew)
        fd_ = CreateFileTruncated(fileName);
    else
        fd_ = OpenOrCreateFile(fileName);
}

TQivaFileStream::~TQivaFileStream() {
    if (fd_ >= 0) close(fd_);
}

int32_t TQivaFileStream::Read(void* buffer, int32_t count) {
    if (fd_ < 0 || count <= 0) return 0;
    int32_t n = ReadFully(fd_, buffer, count);
    position_ = Position();
    return n;
}

int32_t TQivaFileStream::Write(const void* buffer, int32_t count) {
    if (fd_ < 0 || count <= 0) return 0;
    int32_t n = WriteFully(fd_, buffer, count);
    position_ = Position();
    return n;
}

int32_t TQivaFileStream::Seek(int32_t position) {
    if (fd_ < 0 || position < 0) return 0;
    if (position <= Size() && lseek(fd_, position, SEEK_SET) < 0) return 0;
    return Position();
}

int32_t TQivaFileStream::Position() {
    if (fd_ < 0) return 0;
    off_t at = lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? 0 : ClampToInt32(at);
}

int32_t TQivaFileStream::Size() {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
    return ClampToInt32(st.st_size);
}
