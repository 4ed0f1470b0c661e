// Tune headers: modes, rejections, clamping and the driver area search.
#include "common/tune_builder.h"
#include "media/sid_tune_header.h"

#include <gtest/gtest.h>

namespace {

TEST(SidTuneHeader, ModesFollowMagicVersionAndFlags) {
    struct Case {
        const char* magic;
        uint16_t version, flags;
        TTuneMode mode;
    } cases[] = {
        {"PSID", 2, 0, TTuneMode::DriverB},   {"PSID", 1, 0, TTuneMode::DriverA},
        {"PSID", 2, 2, TTuneMode::DriverA},   {"RSID", 2, 0, TTuneMode::RsidA},
        {"RSID", 2, 2, TTuneMode::RsidBasic}, {"PSID", 3, 0, TTuneMode::DriverB},
        {"PSID", 4, 2, TTuneMode::DriverA},   {"RSID", 3, 0, TTuneMode::RsidA},
        {"RSID", 4, 2, TTuneMode::RsidBasic},
    };
    for (const Case& c : cases) {
        TuneSpec spec;
        spec.magic = c.magic, spec.version = c.version, spec.flags = c.flags;
        TTune tune;
        ASSERT_TRUE(ParseTune(MakeTune(spec), tune)) << c.magic << c.version;
        EXPECT_EQ(tune.Mode, c.mode) << c.magic << c.version << " flags " << c.flags;
        EXPECT_EQ(tune.Speed, tune.Rsid ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(tune.Name, "TITLE");
        EXPECT_EQ(tune.Author, "");
        EXPECT_EQ(tune.Data.size(), 0x1000u);
    }
}

TEST(SidTuneHeader, RejectsWhatCannotPlay) {
    auto rejected = [](TuneSpec spec) {
        TTune tune;
        return !ParseTune(MakeTune(spec), tune);
    };
    TuneSpec s;
    EXPECT_FALSE(rejected(s));
    s.magic = "PSIX";
    EXPECT_TRUE(rejected(s)) << "magic";
    s = {}, s.version = 5;
    EXPECT_TRUE(rejected(s)) << "version 5";
    s = {}, s.version = 0;
    EXPECT_TRUE(rejected(s)) << "version 0";
    s = {}, s.magic = "RSID", s.version = 1;
    EXPECT_TRUE(rejected(s)) << "RSID version 1";
    s = {}, s.flags = 1;
    EXPECT_TRUE(rejected(s)) << "flags bit 0";
    s = {}, s.load = 0xF000, s.dataSize = 0x1001;
    EXPECT_TRUE(rejected(s)) << "data past $FFFF";
    s = {}, s.load = 0xF000, s.dataSize = 0x1000;
    EXPECT_FALSE(rejected(s)) << "data up to $FFFF";
    s = {}, s.dataSize = 0;
    EXPECT_TRUE(rejected(s)) << "no data";

    TTune tune;
    std::string file = MakeTune({});
    for (size_t cut : {0, 3, 60, 117, 123})
        EXPECT_FALSE(ParseTune(file.substr(0, cut), tune)) << cut;
}

TEST(SidTuneHeader, LoadAddressZeroTakesTheFirstTwoDataBytes) {
    TuneSpec s;
    s.version = 1, s.load = 0;
    std::string file = MakeTune(s);
    file[118] = 0x00, file[119] = 0x20;
    TTune tune;
    ASSERT_TRUE(ParseTune(file, tune));
    EXPECT_EQ(tune.LoadAddress, 0x2000);
    EXPECT_EQ(tune.Data.size(), 0x1000u - 2);
}

TEST(SidTuneHeader, SongCountsAreClamped) {
    struct Case {
        uint16_t songs, start, wantSongs, wantStart;
    } cases[] = {{0, 0, 1, 1}, {3, 0, 3, 1}, {3, 4, 3, 1}, {3, 3, 3, 3}};
    for (const Case& c : cases) {
        TuneSpec s;
        s.songs = c.songs, s.start = c.start;
        TTune tune;
        ASSERT_TRUE(ParseTune(MakeTune(s), tune));
        EXPECT_EQ(tune.Songs, c.wantSongs);
        EXPECT_EQ(tune.StartSong, c.wantStart);
    }
}

TEST(SidTuneHeader, DriverAreaSearch) {
    struct Case {
        uint16_t load;
        size_t size;
        uint8_t startPage, pageLength;
        bool accepted;
        uint8_t wantStart, wantLength;
    } cases[] = {
        {0x1000, 0x1000, 0, 0, true, 0x20, 0x60},       // largest run: $20-$7F ($80 holds the signature)
        {0x1000, 0x1000, 0xFF, 0, false, 0, 0},         // no area
        {0x1000, 0x1000, 0xC0, 0x10, true, 0xC0, 0x10}, // given area taken as it is
        {0x1000, 0x1000, 0x10, 0x20, true, 0x30, 0x50}, // tune inside the given area: search around it
        {0x0400, 0x7C00, 0, 0, true, 0x81, 0x1F},       // a tune up to $7FFF: behind page $80
        {0x1000, 0x1000, 0x7E, 7, true, 0x81, 4},       // a given area over $80: its larger side
        {0x1000, 0x1000, 0x80, 2, true, 0x20, 0x60},    // ... and when no side is long enough
        {0x0400, 0x9C00, 0, 0, true, 0xC0, 0x10},       // only $C0-$CF left
        {0x0400, 0xCC00, 0, 0, false, 0, 0},            // nothing left
        {0x1000, 0x1000, 0xC0, 1, false, 0, 0},         // one page is too short
    };
    for (const Case& c : cases) {
        TuneSpec s;
        s.load = c.load, s.dataSize = c.size, s.startPage = c.startPage, s.pageLength = c.pageLength;
        TTune tune;
        ASSERT_TRUE(ParseTune(MakeTune(s), tune));
        EXPECT_EQ(ChooseDriverArea(tune), c.accepted) << std::hex << c.load << " " << int(c.startPage);
        if (c.accepted) {
            EXPECT_EQ(tune.StartPage, c.wantStart) << std::hex << c.load << " " << int(c.startPage);
            EXPECT_EQ(tune.PageLength, c.wantLength);
        }
    }
}

} // namespace
