#include "script/runtime/script_strings.h"

#include "support/address_sanitizer.h"
#include "support/low_memory.h"

#include <atomic>
#include <bit>
#include <cstring>

namespace {

thread_local int64_t tLiveBlocks = 0;

// Freed small blocks kept by each thread for reuse: a string loop makes and frees a block per
// step, and the shared low-memory heap takes a lock for each. A block of class c holds c * 16
// bytes (count, length, characters, terminator); the class follows from the length, which a
// block keeps for life. Under AddressSanitizer every block goes back to the heap, which poisons it.
class TBlockCache {
  public:
    static constexpr int kClasses = 16, kDepth = 32;
    static constexpr bool kEnabled = !kAddressSanitizer;

    static int ClassOf(int32_t length) { return int((uint32_t(length) + 9 + 15) / 16); } // 1, 2, ...

    uint8_t* Take(int c) { return Count[c - 1] ? Blocks[c - 1][--Count[c - 1]] : nullptr; }
    bool Keep(int c, uint8_t* block) {
        if (Count[c - 1] == kDepth) return false;
        Blocks[c - 1][Count[c - 1]++] = block;
        return true;
    }
    ~TBlockCache() {
        for (int c = 0; c < kClasses; ++c)
            while (Count[c])
                LowFree(Blocks[c][--Count[c]]);
    }

  private:
    uint8_t* Blocks[kClasses][kDepth];
    int Count[kClasses] = {};
};

thread_local TBlockCache tCache;

// The bytes a block of `length` characters takes: its class's for short strings, the next power of
// two above them, so that a string growing by appends is copied at doublings only. The size follows
// from the length; an append stays in the block while the size for the new length is the same.
size_t BlockBytes(int32_t length) {
    const size_t need = size_t(length) + 9;
    if (need <= size_t(TBlockCache::kClasses) * 16) return (need + 15) & ~size_t(15);
    return std::bit_ceil(need);
}

std::atomic_ref<int32_t> Count(uint32_t s) {
    return std::atomic_ref<int32_t>(*StringCountField(s));
}

void FreeBlock(uint32_t s) {
    uint8_t* block = reinterpret_cast<uint8_t*>(StringChars(s) - 8);
    --tLiveBlocks;
    const int c = TBlockCache::ClassOf(StringLength(s));
    if (TBlockCache::kEnabled && c <= TBlockCache::kClasses && tCache.Keep(c, block)) return;
    LowFree(block);
}

// A copy of n characters; the few of an append in a loop of its own rather than a call of the C
// library (the barrier keeps the compiler from making the loop a memcpy call).
void CopyChars(char* to, const char* from, size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        to[i] = from[i];
        asm volatile("" ::: "memory");
    }
}

// A block with count 1, its length set and the byte at `length` zero; the characters are zero
// too when `zeroed`, otherwise the caller writes them all.
uint32_t AllocateBlock(int32_t length, bool zeroed = false) {
    if (length < 0 || length > kMaxStringLength) return 0;
    const int c = TBlockCache::ClassOf(length);
    uint8_t* block = nullptr;
    if (TBlockCache::kEnabled && c <= TBlockCache::kClasses) {
        block = tCache.Take(c);
        if (block && zeroed)
            std::memset(block + 8, 0, size_t(length) + 1);
        else if (block)
            block[8 + length] = 0;
        else
            block = static_cast<uint8_t*>(LowAlloc(size_t(c) * 16));
    } else {
        block = static_cast<uint8_t*>(LowAlloc(BlockBytes(length)));
    }
    if (!block) return 0;
    ++tLiveBlocks;
    uint32_t s = uint32_t(reinterpret_cast<uintptr_t>(block + 8));
    *StringCountField(s) = 1;
    *StringLengthField(s) = length;
    return s;
}

} // namespace

int32_t StringCount(uint32_t s) {
    return s ? Count(s).load() : 0;
}

int64_t LiveStringBlocks() {
    return tLiveBlocks;
}

uint32_t StringFromChars(const void* chars, int32_t length) {
    if (length <= 0 || !chars) return 0;
    uint32_t s = AllocateBlock(length);
    if (s) std::memcpy(StringChars(s), chars, size_t(length));
    return s;
}

uint32_t StringFromText(std::string_view text) {
    if (text.size() > size_t(kMaxStringLength)) return 0;
    return StringFromChars(text.data(), int32_t(text.size()));
}

std::string_view StringView(uint32_t s) {
    return s ? std::string_view(StringChars(s), size_t(StringLength(s))) : std::string_view();
}

std::string StringText(uint32_t s) {
    return std::string(StringView(s));
}

uint32_t RTL_STRING_NEW(int32_t length) {
    return AllocateBlock(length, true);
}

uint32_t RTL_STRING_INCREASE(uint32_t s) {
    if (s && Count(s).load() >= 0) Count(s).fetch_add(1);
    return s;
}

uint32_t RTL_STRING_DECREASE(uint32_t s) {
    if (!s) return 0;
    if (Count(s).load() < 0) return s;
    if (Count(s).fetch_sub(1) == 1) FreeBlock(s);
    return 0;
}

uint32_t RTL_STRING_ASSIGN(uint32_t old, uint32_t newValue) {
    // Counting a constant would turn its marker into an ordinary count that a later release could
    // take to zero and free a literal inside the code, so constants stay uncounted here too.
    RTL_STRING_INCREASE(newValue);
    RTL_STRING_DECREASE(old);
    return newValue;
}

int32_t RTL_STRING_LENGTH(uint32_t s) {
    return StringLength(s);
}

uint32_t RTL_STRING_SETLENGTH(int32_t n, uint32_t variable) {
    if (!variable) return 0;
    uint32_t* slot = reinterpret_cast<uint32_t*>(uintptr_t(variable));
    uint32_t s = *slot;
    if (n <= 0) {
        RTL_STRING_DECREASE(s);
        *slot = 0;
        return 0;
    }
    if (!s) {
        s = AllocateBlock(n, true);
    } else if (n != StringLength(s) || StringCount(s) != 1) {
        int32_t old = StringLength(s);
        uint32_t fresh = AllocateBlock(n, true);
        if (fresh) std::memcpy(StringChars(fresh), StringChars(s), size_t(n > old ? old + 1 : n));
        RTL_STRING_DECREASE(s);
        s = fresh;
    }
    if (s) {
        StringChars(s)[n] = 0;
        *StringLengthField(s) = n;
    }
    *slot = s;
    return s;
}

uint32_t RTL_STRING_UNIQUE(uint32_t s) {
    if (!s || StringCount(s) == 1) return s;
    uint32_t copy = AllocateBlock(StringLength(s));
    if (copy) std::memcpy(StringChars(copy), StringChars(s), size_t(StringLength(s)) + 1);
    RTL_STRING_DECREASE(s);
    return copy;
}

uint32_t RTL_STRING_CHARCONVERT(uint32_t code) {
    uint32_t s = AllocateBlock(1);
    if (s) StringChars(s)[0] = char(code & 0xFF);
    return s;
}

uint32_t RTL_STRING_GET(uint32_t old, uint32_t source) {
    // The copy is made before old is released: old and source may be the same block.
    uint32_t copy = StringFromChars(source ? StringChars(source) : nullptr, StringLength(source));
    RTL_STRING_DECREASE(old);
    return copy;
}

uint32_t RTL_STRING_CONCAT(uint32_t oldTemporary, uint32_t right, uint32_t left) {
    uint32_t result;
    if (!left) {
        result = RTL_STRING_INCREASE(right);
    } else if (!right) {
        result = RTL_STRING_INCREASE(left);
    } else {
        int32_t ll = StringLength(left), lr = StringLength(right);
        result = int64_t(ll) + lr <= kMaxStringLength ? AllocateBlock(ll + lr) : 0;
        if (result) {
            std::memcpy(StringChars(result), StringChars(left), size_t(ll));
            std::memcpy(StringChars(result) + ll, StringChars(right), size_t(lr));
        }
    }
    // Released last: the temporary may be one of the operands.
    RTL_STRING_DECREASE(oldTemporary);
    return result;
}

uint32_t RTL_STRING_SELF_CONCAT(uint32_t appended, uint32_t target) {
    if (!target) return RTL_STRING_INCREASE(appended);
    if (!appended) return target;
    int32_t lt = StringLength(target), la = StringLength(appended);
    // The target's only reference and room in its block: appended in place (`s += s` copies the
    // first half into the second).
    // (the block of lt bytes holds lt + la when their block size is the same)
    if (int64_t(lt) + la <= kMaxStringLength && Count(target).load() == 1 &&
        size_t(lt) + size_t(la) + 9 <= BlockBytes(lt)) {
        CopyChars(StringChars(target) + lt, StringChars(appended), size_t(la));
        StringChars(target)[lt + la] = 0;
        *StringLengthField(target) = lt + la;
        return target;
    }
    // Otherwise a new block, built before the target is released because `s += s` passes the same
    // block twice.
    uint32_t result = int64_t(lt) + la <= kMaxStringLength ? AllocateBlock(lt + la) : 0;
    if (result) {
        std::memcpy(StringChars(result), StringChars(target), size_t(lt));
        std::memcpy(StringChars(result) + lt, StringChars(appended), size_t(la));
    }
    RTL_STRING_DECREASE(target);
    return result;
}

int32_t RTL_STRING_COMPARE(uint32_t right, uint32_t left) {
    int32_t ll = StringLength(left), lr = StringLength(right);
    int32_t n = ll < lr ? ll : lr;
    const auto* a = reinterpret_cast<const uint8_t*>(StringChars(left));
    const auto* b = reinterpret_cast<const uint8_t*>(StringChars(right));
    for (int32_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return int32_t(a[i]) - int32_t(b[i]);
    return ll - lr;
}
