// Memory below 2 GiB.
//
// Generated code (recompiler slots, compiled scripts) addresses data with 32-bit absolute
// addresses and keeps pointers in 32-bit registers. Everything such code touches therefore lives
// in the low 2 GiB of the address space: a pointer zero-extended from 32 bits is the host pointer.
//
// LowAlloc serves a heap over low pages (many small script strings, a few multi-MiB blocks);
// LowAllocExec maps whole read/write/execute pages. Both return zero-filled memory or nullptr.
// The heap is safe to use from several threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// Addresses below this limit fit a 31-bit unsigned value.
inline constexpr uintptr_t kLowMemoryLimit = uintptr_t(1) << 31;

// Zero-filled, 16-byte aligned, wholly below 2 GiB; nullptr on failure. Size 0 gives a unique block.
void* LowAlloc(size_t size);
// Frees a block from LowAlloc; nullptr is fine.
void LowFree(void* p);

// Read/write/execute pages below 2 GiB, zero-filled; nullptr on failure.
void* LowAllocExec(size_t size);
// Releases a region from LowAllocExec; size is the size that was asked for.
void LowFreeExec(void* p, size_t size);

// True when the whole range [p, p + size) lies below 2 GiB.
inline bool IsLowAddress(const void* p, size_t size = 1) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return a < kLowMemoryLimit && size <= kLowMemoryLimit - a;
}

// Constructs a T in low memory; nullptr when no memory is left.
template <class T, class... A>
T* LowNew(A&&... args) {
    static_assert(alignof(T) <= 16, "low heap blocks are 16-byte aligned");
    void* p = LowAlloc(sizeof(T));
    return p ? new (p) T(std::forward<A>(args)...) : nullptr;
}

// Destroys and frees an object made by LowNew; nullptr is fine.
template <class T>
void LowDelete(T* p) {
    if (!p) return;
    p->~T();
    LowFree(p);
}
