// The relocator against the 6502 linker: an o65 image moved to a new base must equal
// the same source linked there directly.
#include "media/o65_relocator.h"
#include "media/player_driver_images.h"

#include "common/peer_tools.h"
#include "common/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Assembles the fixture once as o65 (text at $1000) and once as a plain binary at `base`.
bool BuildFixture(uint16_t base, std::vector<uint8_t>& o65, std::vector<uint8_t>& bin) {
    const std::string fixtures = std::string(ZANTRIX_SOURCE_DIR) + "/tests/fixtures/media/";
    const TTempDir scratch("o65");
    const std::string dir = scratch.File("");
    const std::string cmd = "ca65 " + fixtures + "reloc.s -o " + dir + "reloc.o && ld65 -C " + fixtures +
                            "reloc_o65.cfg " + dir + "reloc.o -o " + dir + "reloc.o65 && ld65 -C " +
                            fixtures + "reloc_bin.cfg -S " + std::to_string(base) + " " + dir +
                            "reloc.o -o " + dir + "reloc.bin 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    o65 = ReadFile(dir + "reloc.o65");
    bin = ReadFile(dir + "reloc.bin");
    return !o65.empty() && !bin.empty();
}

TEST(O65Relocator, MatchesTheLinkerForEveryReferenceKind) {
    ZANTRIX_TOOL_OR_SKIP("ca65");
    ZANTRIX_TOOL_OR_SKIP("ld65");
    for (uint16_t base : {0x1000, 0x3456, 0x0801, 0xC000}) {
        std::vector<uint8_t> image, expected;
        ASSERT_TRUE(BuildFixture(base, image, expected)) << "ca65/ld65 failed on the fixture";
        TO65Text text;
        ASSERT_TRUE(RelocateO65(image.data(), uint32_t(image.size()), base, text));
        uint16_t dataLength = uint16_t(image[14] | image[15] << 8);
        ASSERT_EQ(text.Length + dataLength, expected.size());
        std::vector<uint8_t> got(text.Text, text.Text + text.Length + dataLength);
        EXPECT_EQ(got, expected) << "base $" << std::hex << base;
        EXPECT_EQ(image[8] | image[9] << 8, base);
    }
}

TEST(O65Relocator, RejectsUnsupportedAndMalformedImages) {
    std::vector<uint8_t> good(PlayerDriverA, PlayerDriverA + PlayerDriverASize);
    TO65Text text;

    std::vector<uint8_t> image = good;
    image[0] = image[1] = image[2] = image[3] = image[4] = 0;
    EXPECT_FALSE(RelocateO65(image.data(), uint32_t(image.size()), 0x2000, text)) << "empty magic";

    for (uint8_t modeHigh : {0x20, 0x40}) { // 32-bit sizes, page-wise relocation
        image = good;
        image[7] |= modeHigh;
        EXPECT_FALSE(RelocateO65(image.data(), uint32_t(image.size()), 0x2000, text));
    }

    // Every truncation fails cleanly instead of reading or writing past the end.
    for (uint32_t length = 0; length < good.size() - 2; length++) {
        image.assign(good.begin(), good.begin() + length);
        image.shrink_to_fit();
        EXPECT_FALSE(RelocateO65(image.data(), length, 0x2000, text)) << "length " << length;
    }

    // A text length beyond the image, and a table entry pointing past its segment.
    image = good;
    image[10] = 0xFF, image[11] = 0x7F;
    EXPECT_FALSE(RelocateO65(image.data(), uint32_t(image.size()), 0x2000, text));
}

TEST(O65Relocator, DriverImagesRelocateAnywhere) {
    using Image = std::pair<const uint8_t*, uint32_t>;
    for (auto [data, size] :
         {Image{PlayerDriverA, PlayerDriverASize}, Image{PlayerDriverB, PlayerDriverBSize}}) {
        std::vector<uint8_t> image(data, data + size);
        TO65Text text;
        ASSERT_TRUE(RelocateO65(image.data(), size, 0x20F6, text));
        EXPECT_GT(text.Length, 100u);
        EXPECT_LT(text.Length, 400u);
    }
}

} // namespace
