#include "support/huge_pages.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace {
constexpr uintptr_t kHuge = uintptr_t(2) << 20;
}

void AdviseHugePages(const void* data, size_t bytes) {
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (!data || end <= begin) return;
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void* AllocateHuge(size_t bytes) {
    if (bytes < kHuge) return std::malloc(bytes ? bytes : 1);
    const size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
    void* p = std::aligned_alloc(kHuge, rounded);
    if (p) AdviseHugePages(p, rounded);
    return p;
}
