#include "support/address_sanitizer.h"
#include "support/low_memory.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

bool IsZero(const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

TEST(LowMemory, ExecutableRegionRunsGeneratedCode) {
    // lea eax, [rdi + rsi]; ret
    const uint8_t code[] = {0x8D, 0x04, 0x37, 0xC3};
    void* region = LowAllocExec(100);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(IsLowAddress(region, 4096));
    EXPECT_TRUE(IsZero(static_cast<uint8_t*>(region), 4096));
    std::memcpy(region, code, sizeof code);
    auto add = reinterpret_cast<int (*)(int, int)>(region);
    EXPECT_EQ(add(40, 2), 42);
    EXPECT_EQ(add(-7, 3), -4);
    LowFreeExec(region, 100);
    EXPECT_EQ(LowAllocExec(0), nullptr);

    // A large region starts on a 2 MiB boundary (whole huge pages) and is usable to its last byte.
    const size_t large = (3 << 20) + 5;
    auto* big = static_cast<uint8_t*>(LowAllocExec(large));
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(IsLowAddress(big, large));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % (2 << 20), 0u);
    EXPECT_EQ(big[0] | big[large - 1], 0);
    big[large - 1] = 0xC3;
    LowFreeExec(big, large);
}

// Mixed sizes, freed in random order and allocated again: every block is low, aligned, zero-filled
// and keeps its contents while others come and go.
TEST(LowMemory, HeapBlocksAreLowAlignedZeroedAndDisjoint) {
    std::mt19937 rng(1234);
    struct Live {
        uint8_t* p;
        size_t size;
        uint8_t fill;
    };
    std::vector<Live> live;
    auto check = [](const Live& b) {
        return std::all_of(b.p, b.p + b.size, [&](uint8_t v) { return v == b.fill; });
    };
    const size_t sizes[] = {0, 1, 7, 16, 17, 100, 255, 256, 257, 1000, 4096, 70000, 3 << 20};
    for (int round = 0; round < 4000; ++round) {
        if (live.empty() || rng() % 3 != 0) {
            size_t size = sizes[rng() % std::size(sizes)];
            if (size > 100000 && rng() % 8 != 0) size = rng() % 600;
            auto* p = static_cast<uint8_t*>(LowAlloc(size));
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(IsLowAddress(p, size + 1));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            ASSERT_TRUE(IsZero(p, size)) << "size " << size;
            uint8_t fill = uint8_t(rng() | 1);
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        } else {
            size_t i = rng() % live.size();
            ASSERT_TRUE(check(live[i])) << "block of " << live[i].size << " bytes was overwritten";
            LowFree(live[i].p);
            live[i] = live.back();
            live.pop_back();
        }
    }
    for (const Live& b : live) {
        ASSERT_TRUE(check(b));
        LowFree(b.p);
    }
    LowFree(nullptr);
}

TEST(LowMemory, ReusedBlockIsZeroFilled) {
    auto* a = static_cast<uint8_t*>(LowAlloc(200));
    std::memset(a, 0xAB, 200);
    LowFree(a);
    auto* b = static_cast<uint8_t*>(LowAlloc(200));
    EXPECT_EQ(a, b); // the freed block is the best fit
    EXPECT_TRUE(IsZero(b, 200));
    LowFree(b);
}

// Large blocks get segments of their own that go back to the system when freed; without that, the
// low 2 GiB would run out long before this loop ends.
TEST(LowMemory, LargeBlocksAreReturned) {
    for (int i = 0; i < 48; ++i) {
        void* p = LowAlloc(size_t(96) << 20);
        ASSERT_NE(p, nullptr) << "round " << i;
        ASSERT_TRUE(IsLowAddress(p, size_t(96) << 20));
        LowFree(p);
    }
    EXPECT_EQ(LowAlloc(size_t(4) << 30), nullptr);
}

TEST(LowMemory, NewAndDeleteRunConstructorAndDestructor) {
    struct Counted {
        explicit Counted(int* n) : count(n) { ++*count; }
        ~Counted() { --*count; }
        int* count;
        alignas(16) uint8_t bytes[40];
    };
    int count = 0;
    Counted* c = LowNew<Counted>(&count);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(IsLowAddress(c, sizeof *c));
    LowDelete(c);
    EXPECT_EQ(count, 0);
    LowDelete<Counted>(nullptr);
}

TEST(LowMemoryDeathTest, MisuseIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    void* p = LowAlloc(64);
    LowFree(p);
    EXPECT_DEATH(LowFree(p), "not an allocated low-memory block");
    if (kAddressSanitizer) {
        auto* q = static_cast<volatile uint8_t*>(LowAlloc(20));
        EXPECT_DEATH(q[24] = 1, "use-after-poison");
        LowFree(const_cast<uint8_t*>(q));
        EXPECT_DEATH(q[20] = 1, "use-after-poison"); // past the free-list links
    }
}
} // namespace
