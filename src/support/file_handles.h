// The process-wide table of open files addressed by 16-bit handles, which the disk emulation uses
// to keep image files open between operations. Handle 0 is never handed out and means failure;
// a new file takes the lowest free handle from 1 up, so 65,535 files can be open at once.
// Operations on a handle that is not open return 0 (-1 for HandleSize, false for HandleSeek).
// One thread only.
#pragma once
#include <cstdint>
#include <string>

// Creates the file (truncating an existing one) for reading and writing.
uint16_t HandleCreate(const std::string& fileName);
// Opens an existing file for reading and writing (read-only where only that is permitted).
uint16_t HandleOpen(const std::string& fileName);
void HandleClose(uint16_t handle);

int32_t HandleSize(uint16_t handle); // -1 on error
uint16_t HandleRead(uint16_t handle, void* buffer, uint16_t count);
uint16_t HandleWrite(uint16_t handle, const void* buffer, uint16_t count);
bool HandleSeek(uint16_t handle, int32_t position);
// True when the handle is open for writing (false for a file opened read-only, or no handle).
bool HandleWritable(uint16_t handle);
// The file descriptor behind an open handle (for fstat and the like), or -1.
int HandleDescriptor(uint16_t handle);
