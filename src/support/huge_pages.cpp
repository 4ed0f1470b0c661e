#include "support/huge_pages.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace {
constexpr uintptr_t kHuge = uintptr_t(2) << 20;
// From here on a block takes whole huge pages: one 2 MiB fault costs less than 256 faults of 4 KiB.
constexpr size_t kHugeFrom = size_t(1) << 20;
} // namespace

void AdviseHugePages(const void* data, size_t bytes) {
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
    if (bytes < kHugeFrom) return std::malloc(bytes ? bytes : 1);
    const size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
    void* p = std::aligned_alloc(kHuge, rounded);
    if (p) AdviseHugePages(p, rounded);
    return p;
}
