#include "support/huge_pages.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory_resource>

namespace {

constexpr uintptr_t kHuge = uintptr_t(2) << 20;

uintptr_t Address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

TEST(HugePages, LargeBlocksStartOnHugePageBoundaries) {
    // From 1 MiB on a block takes whole 2 MiB pages; below it is ordinary heap memory.
    struct TCase {
        size_t Bytes;
        bool Aligned;
    };
    for (const TCase& c :
         {TCase{100, false}, TCase{(1 << 20) - 1, false}, TCase{1 << 20, true}, TCase{(3 << 20) + 7, true}}) {
        auto* p = static_cast<uint8_t*>(AllocateHuge(c.Bytes));
        ASSERT_NE(p, nullptr) << c.Bytes;
        if (c.Aligned) {
            EXPECT_EQ(Address(p) % kHuge, 0u) << c.Bytes;
        }
        p[0] = 1;
        p[c.Bytes - 1] = 2; // the whole block is usable
        std::free(p);
    }

    THugeVector<uint64_t> table;
    table.reserve(300000); // 2.4 MB
    EXPECT_EQ(Address(table.data()) % kHuge, 0u);
    table.assign(300000, 7);
    EXPECT_EQ(table.back(), 7u);
}

TEST(HugePages, ArenaUpstreamHonoursEveryAlignment) {
    THugeUpstream upstream;
    for (size_t alignment : {size_t(8), size_t(16), size_t(64), size_t(4096)}) {
        void* p = upstream.allocate(3000, alignment);
        EXPECT_EQ(Address(p) % alignment, 0u) << alignment;
        upstream.deallocate(p, 3000, alignment);
    }
    // A monotonic arena over it, as the compiler's name index uses it.
    std::pmr::monotonic_buffer_resource arena(size_t(1) << 20, &upstream);
    std::pmr::vector<int> list(&arena);
    for (int i = 0; i < 500000; ++i)
        list.push_back(i);
    EXPECT_EQ(list[499999], 499999);
}

} // namespace
