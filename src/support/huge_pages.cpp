#include "support/huge_pages.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

void AdviseHugePages(const void* data, size_t bytes) {
    constexpr uintptr_t kHuge = kHugePageSize;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (!data || end <= begin) return;
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void* THugeUpstream::do_allocate(size_t bytes, size_t alignment) {
    // AllocateHuge gives malloc's alignment (or 2 MiB); a stricter one goes to aligned_alloc.
    void* p = alignment <= alignof(std::max_align_t)
                  ? AllocateHuge(bytes)
                  : std::aligned_alloc(alignment, (bytes + alignment - 1) & ~(alignment - 1));
    if (!p) throw std::bad_alloc();
    return p;
}

void* AllocateHuge(size_t bytes) {
    if (bytes < kHugePagesFrom) return std::malloc(bytes ? bytes : 1);
    const size_t rounded = (bytes + kHugePageSize - 1) & ~(kHugePageSize - 1);
    void* p = std::aligned_alloc(kHugePageSize, rounded);
    if (p) AdviseHugePages(p, rounded);
    return p;
}
