// Large working buffers of the script toolchain (source text as code points, name and fix-up
// tables, code) are touched once each, front to back. Backed by 4 KiB pages, a large compile
// spends much of its time in page faults; whole transparent huge pages take one fault per 2 MiB
// instead. A hint only: nothing changes where the kernel declines.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <memory_resource>
#include <new>
#include <vector>

inline constexpr size_t kHugePageSize = size_t(2) << 20;
// From this size on a block takes whole huge pages: one 2 MiB fault costs less than 256 of 4 KiB.
inline constexpr size_t kHugePagesFrom = size_t(1) << 20;

// Advises the 2 MiB-aligned interior of a range for huge pages.
void AdviseHugePages(const void* data, size_t bytes);

// Uninitialised storage for `bytes`, released with std::free; from 1 MiB on it starts on a 2 MiB
// boundary, is rounded up to whole 2 MiB pages and advised for huge pages as a whole (so a table of
// a few MiB has no 4 KiB pages at its ends). nullptr when memory is short.
void* AllocateHuge(size_t bytes);

// Releases storage from AllocateHuge (for std::unique_ptr).
struct THugeFree {
    void operator()(void* p) const { std::free(p); }
};

// Allocator of the toolchain's large tables: storage from AllocateHuge.
template <class T>
struct THugeAllocator {
    using value_type = T;
    THugeAllocator() = default;
    template <class U>
    THugeAllocator(const THugeAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        void* p = AllocateHuge(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    bool operator==(const THugeAllocator<U>&) const {
        return true;
    }
};
template <class T>
using THugeVector = std::vector<T, THugeAllocator<T>>;

// Upstream of an arena for the many small records of one compile (hash nodes, short lists): its
// blocks come from AllocateHuge, so an arena that asks for blocks of 1 MiB and more gets huge pages
// instead of heap pages faulted in one at a time.
class THugeUpstream : public std::pmr::memory_resource {
  private:
    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* p, size_t, size_t) override { std::free(p); }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};
