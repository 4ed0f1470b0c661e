// Large working buffers of the script toolchain (source text as code points, name and fix-up
// tables, code) are touched once each, front to back. Backed by 4 KiB pages, a large compile
// spends much of its time in page faults; asking for transparent huge pages on the buffer's
// 2 MiB-aligned interior takes one fault per 2 MiB instead. A hint only: nothing changes where
// the kernel declines.
#pragma once
#include <cstddef>
#include <vector>

void AdviseHugePages(const void* data, size_t bytes);

// Uninitialised storage for `bytes`, released with std::free; from 2 MiB on it starts on a 2 MiB
// boundary and is advised for huge pages as a whole. nullptr when memory is short.
void* AllocateHuge(size_t bytes);

// v.reserve(n), with the reserved storage advised for huge pages.
template <class T>
void ReserveHuge(std::vector<T>& v, size_t n) {
    v.reserve(n);
    AdviseHugePages(v.data(), v.capacity() * sizeof(T));
}
