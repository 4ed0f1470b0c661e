// The named palettes: the machine's own is the default; the measured ones keep black and white
// and differ from it in every other colour.
#include "video/palettes.h"

#include <cstring>
#include <gtest/gtest.h>

#include "video/vic.h"

namespace {

TEST(Palettes, NamesFindTheirColours) {
    EXPECT_EQ(PaletteNames(), "default, pepto, colodore");
    ASSERT_NE(FindPalette("default"), nullptr);
    EXPECT_EQ(std::memcmp(*FindPalette("default"), TVIC::Palette, sizeof TVIC::Palette), 0);
    EXPECT_EQ(FindPalette("vice"), nullptr);
    EXPECT_EQ(FindPalette("Pepto"), nullptr) << "names are written as listed";
    for (const char* name : {"pepto", "colodore"}) {
        const TPaletteColours* colours = FindPalette(name);
        ASSERT_NE(colours, nullptr) << name;
        EXPECT_EQ((*colours)[0][0] | (*colours)[0][1] | (*colours)[0][2], 0) << name << ": black";
        EXPECT_EQ((*colours)[1][0] & (*colours)[1][1] & (*colours)[1][2], 0xFF) << name << ": white";
        for (int i = 2; i < 16; ++i)
            EXPECT_NE(std::memcmp((*colours)[i], TVIC::Palette[i], 3), 0) << name << " colour " << i;
        // The greys are grey, darkest to lightest: 11, 12, 15.
        for (int grey : {11, 12, 15})
            EXPECT_TRUE((*colours)[grey][0] == (*colours)[grey][1] &&
                        (*colours)[grey][1] == (*colours)[grey][2]);
        EXPECT_LT((*colours)[11][0], (*colours)[12][0]);
        EXPECT_LT((*colours)[12][0], (*colours)[15][0]);
    }
}

} // namespace
