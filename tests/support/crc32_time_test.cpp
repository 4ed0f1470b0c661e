#include "support/crc32.h"
#include "support/host_time.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(Crc32, KnownValuesAndChaining) {
    EXPECT_EQ(Crc32("", 0), 0x00000000u);
    EXPECT_EQ(Crc32("a", 1), 0xE8B7BE43u);
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(Crc32(fox.data(), fox.size()), 0x414FA339u);
    // Any split point gives the same result when chained (covers the 4-byte path and the tail).
    for (size_t split = 0; split <= fox.size(); ++split)
        EXPECT_EQ(Crc32(fox.data() + split, fox.size() - split, Crc32(fox.data(), split)), 0x414FA339u);
}

TEST(Crc32, SlicedPathMatchesBytewise) {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 131 + (i >> 3));
    uint32_t bytewise = 0;
    for (uint8_t b : data)
        bytewise = Crc32(&b, 1, bytewise);
    EXPECT_EQ(Crc32(data.data(), data.size()), bytewise);
}

TEST(HostTime, TickAdvancesAcrossSleep) {
    uint32_t start = GetTickCount();
    SleepMs(30);
    uint32_t elapsed = GetTickCount() - start; // unsigned difference survives the wrap
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 5000u);
}

} // namespace
