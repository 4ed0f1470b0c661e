// TAP images: pulses of the three versions, pauses, a wrong data size and damaged images.
#include "tape/tap_image.h"

#include <gtest/gtest.h>

namespace {

std::string Tap(uint8_t version, const std::string& data, int64_t size = -1) {
    std::string file = "C64-TAPE-RAW";
    file += char(version);
    file += std::string(3, '\0');
    const uint32_t n = size < 0 ? uint32_t(data.size()) : uint32_t(size);
    for (int i = 0; i < 4; ++i)
        file += char((n >> (8 * i)) & 0xFF);
    return file + data;
}

TEST(TapImage, PulsesOfEachVersion) {
    const struct {
        const char* what;
        std::string file;
        std::vector<uint32_t> pulses;
        bool repaired;
    } cases[] = {
        {"version 0", Tap(0, std::string("\x30\x42\x00\x56", 4)), {0x180, 0x210, 2048, 0x2B0}, false},
        {"version 1 pause",
         Tap(1, std::string("\x30\x00\x40\x42\x0F\x56", 6)),
         {0x180, 0x0F4240, 0x2B0},
         false},
        {"version 1 pause cut", Tap(1, std::string("\x30\x00\x40", 3)), {0x180}, false},
        {"version 2 half waves",
         Tap(2, std::string("\x18\x18\x21\x21\x00\x10\x00\x00\x2B", 9)),
         {0x180, 0x210, 0x10 + 0x158},
         false},
        {"size past the end", Tap(1, "\x30\x30", 1000), {0x180, 0x180}, true},
        {"size short of the end", Tap(1, "\x30\x30\x30", 2), {0x180, 0x180}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTapImage image;
        std::string problem;
        ASSERT_TRUE(ParseTap(c.file, image, problem)) << problem;
        EXPECT_EQ(image.Pulses, c.pulses);
        EXPECT_EQ(image.SizeRepaired, c.repaired);
    }
}

TEST(TapImage, DamagedImagesAreRefused) {
    const struct {
        const char* what;
        std::string file;
        const char* problem;
    } cases[] = {
        {"signature", "C64-TAPE-RAX" + Tap(1, "\x30").substr(12), "no TAP signature"},
        {"cut header", Tap(1, "").substr(0, 16), "the header is cut short"},
        {"version", Tap(3, "\x30"), "version 3 is unknown"},
        {"empty", Tap(1, ""), "the image holds no pulse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTapImage image;
        std::string problem;
        EXPECT_FALSE(ParseTap(c.file, image, problem));
        EXPECT_EQ(problem, c.problem);
    }
}

} // namespace
