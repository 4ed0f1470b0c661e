#include "support/qiva_file_stream.h"

#include "support/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TQivaFileStream::TQivaFileStream(const std::string& fileName, TOpenMode mode) {
    if (mode == kCreateNew)
        Descriptor = CreateFileTruncated(fileName);
    else
        Descriptor = OpenOrCreateFile(fileName);
}

TQivaFileStream::~TQivaFileStream() {
    if (Descriptor >= 0) close(Descriptor);
}

int32_t TQivaFileStream::Read(void* buffer, int32_t count) {
    if (Descriptor < 0 || count <= 0) return 0;
    int32_t n = ReadFully(Descriptor, buffer, count);
    Cursor = Position();
    return n;
}

int32_t TQivaFileStream::Write(const void* buffer, int32_t count) {
    if (Descriptor < 0 || count <= 0) return 0;
    int32_t n = WriteFully(Descriptor, buffer, count);
    Cursor = Position();
    return n;
}

int32_t TQivaFileStream::Seek(int32_t position) {
    if (Descriptor < 0 || position < 0) return 0;
    if (position <= Size() && lseek(Descriptor, position, SEEK_SET) < 0) return 0;
    return Position();
}

int32_t TQivaFileStream::Position() {
    if (Descriptor < 0) return 0;
    off_t at = lseek(Descriptor, 0, SEEK_CUR);
    return at < 0 ? 0 : ClampToInt32(at);
}

int32_t TQivaFileStream::Size() {
    struct stat st;
    if (Descriptor < 0 || fstat(Descriptor, &st) != 0) return 0;
    return ClampToInt32(st.st_size);
}
