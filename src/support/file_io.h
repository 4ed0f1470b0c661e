// File descriptor helpers shared by the file stream and the file handle table: opening in the
// modes they need and whole transfers that survive short reads, short writes and signals.
#pragma once
#include <cstdint>
#include <string>

// Opens an existing file for reading and writing; a file whose permissions allow only reading is
// opened read-only (its writes then fail). -1 when it does not exist or cannot be opened.
int OpenExistingFile(const std::string& fileName);

// OpenExistingFile, else creates the file empty; never truncates a file that exists. -1 on failure.
int OpenOrCreateFile(const std::string& fileName);

// Creates the file for reading and writing, truncating an existing one. -1 on failure.
int CreateFileTruncated(const std::string& fileName);

// Transfer up to `count` bytes at the file position; the number transferred, 0 on error.
int32_t ReadFully(int fd, void* buffer, int32_t count);
int32_t WriteFully(int fd, const void* buffer, int32_t count);

inline int32_t ClampToInt32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : int32_t(v);
}
