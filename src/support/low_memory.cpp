// The low heap is a two-level segregated-fit allocator (TLSF) over segments mapped below 2 GiB.
//
// Every block starts with a 16-byte header: the size of the block before it (0 for the first block
// of a segment) and its own size with the "used" bit. A free block keeps its free-list links in the
// first 16 bytes of its payload. Each segment ends in a 16-byte used sentinel, so merging never runs
// off its end. Free blocks are indexed by size class: 16 exact classes below 256 bytes, then 16 classes
// per power of two; a request is rounded up to the next class boundary, so any block found in that
// class or above fits (constant time, no list walks). Segments larger than the default size are
// returned to the system when wholly free.
//
// Under AddressSanitizer the unused parts of blocks are poisoned: reading a freed block or past the
// requested size of a used one is reported.
#include "support/low_memory.h"

#include "support/address_sanitizer.h"
#include "support/huge_pages.h"
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void Poison(void* p, size_t size) {
#ifdef ZANTRIX_ASAN
    ASAN_POISON_MEMORY_REGION(p, size);
#endif
    (void)p, (void)size;
}

void Unpoison(void* p, size_t size) {
#ifdef ZANTRIX_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#endif
    (void)p, (void)size;
}

size_t PageSize() {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

size_t RoundUp(size_t n, size_t to) {
    return (n + to - 1) & ~(to - 1);
}

// Maps `size` bytes (a page multiple) wholly below 2 GiB: MAP_32BIT first, then fixed hints.
void* MapLow(size_t size, int prot) {
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    void* p = mmap(nullptr, size, prot, flags | MAP_32BIT, -1, 0);
    if (p != MAP_FAILED) {
        if (IsLowAddress(p, size)) return p;
        munmap(p, size);
    }
    const uintptr_t step = uintptr_t(16) << 20;
    for (uintptr_t hint = uintptr_t(256) << 20; hint + size <= kLowMemoryLimit; hint += step) {
        p = mmap(reinterpret_cast<void*>(hint), size, prot, flags | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED) continue;
        if (IsLowAddress(p, size)) return p;
        munmap(p, size); // a kernel without MAP_FIXED_NOREPLACE took the hint as a suggestion
    }
    return nullptr;
}

struct Block {
    uint64_t prevSize;  // size of the block before this one; 0 for a segment's first block
    uint64_t sizeFlags; // size of this block including the header, plus kUsed
    Block* nextFree;    // free blocks only (first bytes of the payload)
    Block* prevFree;

    size_t Size() const { return size_t(sizeFlags & ~uint64_t(15)); }
    bool Used() const { return sizeFlags & kUsed; }
    void* Payload() { return reinterpret_cast<uint8_t*>(this) + kHeader; }
    Block* Next() { return reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(this) + Size()); }
    Block* Prev() { return reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(this) - prevSize); }

    static constexpr uint64_t kUsed = 1;
    static constexpr size_t kHeader = 16;
};

constexpr size_t kMinBlock = 32;
constexpr size_t kMaxRequest = size_t(1) << 30;
constexpr size_t kSegmentSize = size_t(32) << 20;
constexpr int kSlLog2 = 4;
constexpr int kSlCount = 1 << kSlLog2;
constexpr size_t kSmallLimit = size_t(kSlCount) * 16; // below: exact 16-byte classes
constexpr int kFlCount = 32;

class LowHeap {
  public:
    void* Alloc(size_t size) {
        if (size > kMaxRequest) return nullptr;
        size_t need = RoundUp(size, 16) + Block::kHeader;
        if (need < kMinBlock) need = kMinBlock;

        std::lock_guard<std::mutex> lock(Mutex);
        Block* b = FindFree(need);
        bool fresh = false; // a new segment's pages are still zero from the system
        if (!b && AddSegment(need)) {
            b = FindFree(need);
            fresh = true;
        }
        if (!b) return nullptr;
        Remove(b);

        size_t rest = b->Size() - need;
        if (rest >= kMinBlock) {
            auto* r = reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(b) + need);
            SetHeader(r, need, rest);
            r->Next()->prevSize = rest;
            SetHeader(b, b->prevSize, need);
            Insert(r);
        }
        b->sizeFlags |= Block::kUsed;

        void* p = b->Payload();
        Unpoison(p, size);
        if (!fresh) std::memset(p, 0, size);
        Poison(static_cast<uint8_t*>(p) + size, b->Size() - Block::kHeader - size);
        return p;
    }

    void Free(void* p) {
        auto* b = reinterpret_cast<Block*>(static_cast<uint8_t*>(p) - Block::kHeader);
        std::lock_guard<std::mutex> lock(Mutex);
        if (!IsLowAddress(b, Block::kHeader) || !b->Used()) {
            std::fprintf(stderr, "LowFree: %p is not an allocated low-memory block\n", p);
            std::abort();
        }
        b->sizeFlags &= ~Block::kUsed;

        Block* next = b->Next();
        if (!next->Used()) {
            Remove(next);
            b->sizeFlags += next->Size();
        }
        if (b->prevSize != 0 && !b->Prev()->Used()) {
            Block* prev = b->Prev();
            Remove(prev);
            prev->sizeFlags += b->Size();
            b = prev;
        }
        next = b->Next();
        next->prevSize = b->Size();

        // A large segment that became wholly free goes back to the system.
        bool sentinelFollows = next->Size() == Block::kHeader && next->Used();
        size_t segment = b->Size() + Block::kHeader;
        if (b->prevSize == 0 && sentinelFollows && segment > kSegmentSize) {
            Unpoison(b, segment);
            munmap(b, segment);
            return;
        }
        Insert(b);
    }

  private:
    // Size class of a block size.
    static void Mapping(size_t size, int& fl, int& sl) {
        if (size < kSmallLimit) {
            fl = 0;
            sl = int(size / 16);
        } else {
            int msb = std::bit_width(size) - 1;
            fl = msb - (std::bit_width(kSmallLimit) - 1) + 1;
            sl = int(size >> (msb - kSlLog2)) ^ kSlCount;
        }
    }

    // Rounds a block size up to the next class boundary: every block of that class or above fits.
    static size_t RoundToClass(size_t need) {
        if (need < kSmallLimit) return need;
        size_t granule = size_t(1) << (std::bit_width(need) - 1 - kSlLog2);
        return RoundUp(need, granule);
    }

    Block* FindFree(size_t need) {
        need = RoundToClass(need);
        int fl, sl;
        Mapping(need, fl, sl);
        if (fl >= kFlCount) return nullptr;
        uint32_t slMap = SlBitmap[fl] & (~uint32_t(0) << sl);
        if (!slMap) {
            uint32_t flMap = fl + 1 < kFlCount ? FlBitmap & (~uint32_t(0) << (fl + 1)) : 0;
            if (!flMap) return nullptr;
            fl = std::countr_zero(flMap);
            slMap = SlBitmap[fl];
        }
        sl = std::countr_zero(slMap);
        return Heads[fl][sl];
    }

    void Insert(Block* b) {
        int fl, sl;
        Mapping(b->Size(), fl, sl);
        Unpoison(b, kMinBlock);
        Poison(reinterpret_cast<uint8_t*>(b) + kMinBlock, b->Size() - kMinBlock);
        b->prevFree = nullptr;
        b->nextFree = Heads[fl][sl];
        if (b->nextFree) b->nextFree->prevFree = b;
        Heads[fl][sl] = b;
        FlBitmap |= uint32_t(1) << fl;
        SlBitmap[fl] |= uint32_t(1) << sl;
    }

    void Remove(Block* b) {
        int fl, sl;
        Mapping(b->Size(), fl, sl);
        if (b->nextFree) b->nextFree->prevFree = b->prevFree;
        if (b->prevFree)
            b->prevFree->nextFree = b->nextFree;
        else
            Heads[fl][sl] = b->nextFree;
        if (!Heads[fl][sl]) {
            SlBitmap[fl] &= ~(uint32_t(1) << sl);
            if (!SlBitmap[fl]) FlBitmap &= ~(uint32_t(1) << fl);
        }
    }

    static void SetHeader(Block* b, size_t prevSize, size_t size) {
        Unpoison(b, Block::kHeader);
        b->prevSize = prevSize;
        b->sizeFlags = size;
    }

    bool AddSegment(size_t need) {
        size_t size = RoundUp(std::max(kSegmentSize, RoundToClass(need) + Block::kHeader), PageSize());
        void* base = MapLow(size, PROT_READ | PROT_WRITE);
        if (!base) return false;
        auto* b = static_cast<Block*>(base);
        size_t blockSize = size - Block::kHeader;
        SetHeader(b, 0, blockSize);
        SetHeader(b->Next(), blockSize, Block::kHeader | Block::kUsed);
        Insert(b);
        return true;
    }

    std::mutex Mutex;
    uint32_t FlBitmap = 0;
    uint32_t SlBitmap[kFlCount] = {};
    Block* Heads[kFlCount][kSlCount] = {};
};

LowHeap& Heap() {
    static LowHeap* heap = new LowHeap; // never destroyed: blocks may outlive static destructors
    return *heap;
}

} // namespace

void* LowAlloc(size_t size) {
    return Heap().Alloc(size);
}

void LowFree(void* p) {
    if (p) Heap().Free(p);
}

// Executable regions from kHugePagesFrom on (a large script's code, the recompiler's area) take
// whole huge pages, aligned and advised: one fault per 2 MiB instead of one per 4 KiB.
size_t ExecMappingSize(size_t size) {
    return RoundUp(size, size >= kHugePagesFrom ? kHugePageSize : PageSize());
}

void* LowAllocExec(size_t size) {
    if (size == 0 || size > kMaxRequest) return nullptr;
    const int prot = PROT_READ | PROT_WRITE | PROT_EXEC;
    const size_t mapped = ExecMappingSize(size);
    if (size < kHugePagesFrom) return MapLow(mapped, prot);
    // Mapped one huge page larger, then trimmed to an aligned start.
    auto* p = static_cast<uint8_t*>(MapLow(mapped + kHugePageSize, prot));
    if (!p) return nullptr;
    uint8_t* aligned =
        p + (RoundUp(reinterpret_cast<uintptr_t>(p), kHugePageSize) - reinterpret_cast<uintptr_t>(p));
    if (aligned > p) munmap(p, size_t(aligned - p));
    munmap(aligned + mapped, size_t(p + kHugePageSize - aligned)); // never empty: aligned < p + 2 MiB
    AdviseHugePages(aligned, mapped);
    return aligned;
}

void LowFreeExec(void* p, size_t size) {
    if (p && size) munmap(p, ExecMappingSize(size));
}
