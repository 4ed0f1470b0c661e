// T64 archives: the directory, programs taken as PRG files, end addresses repaired from the
// archive's own offsets, and damaged archives refused with the reason.
#include "common/t64_builder.h"
#include "media/t64_image.h"

#include <gtest/gtest.h>

namespace {

TEST(T64Image, DirectoryAndProgramsWithRepairedEndAddresses) {
    const std::string basic("\x0B\x08\x0A\x00\x9E"
                            "2061\x00\x00\x00",
                            12);
    const std::string code(300, '\xEA');
    const std::string file = MakeT64({{"FIRST", 0x0801, 0, basic},
                                      {"SECOND", 0xC000, 0xC3C6, code}, // the end C64S wrote
                                      {"THIRD", 0x2000, 0x2000, "\x60"}},
                                     5);
    TT64Image image;
    std::string problem;
    ASSERT_TRUE(ParseT64(file, image, problem)) << problem;
    EXPECT_EQ(image.TapeName, "TEST TAPE");
    ASSERT_EQ(image.Entries.size(), 3u) << "free slots are skipped";
    const struct {
        const char* name;
        uint16_t start;
        uint32_t end;
        const char* repair;
    } expected[] = {
        {"FIRST", 0x0801, 0x0801 + 12, ""},
        {"SECOND", 0xC000, 0xC000 + 300,
         "\"SECOND\": end address $C3C6 in the directory is wrong; loading the 300 bytes the archive "
         "holds, to $C12C"},
        {"THIRD", 0x2000, 0x2001,
         "\"THIRD\": end address $2000 in the directory is wrong; loading the 1 "
         "bytes the archive holds, to $2001"},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        const TT64Entry& entry = image.Entries[i];
        EXPECT_EQ(entry.Name, expected[i].name);
        EXPECT_EQ(entry.Start, expected[i].start);
        EXPECT_EQ(entry.End, expected[i].end);
        EXPECT_EQ(entry.Repair, expected[i].repair);
    }
    EXPECT_EQ(T64ProgramFile(file, image.Entries[0]), "\x01\x08" + basic);
    EXPECT_EQ(T64ProgramFile(file, image.Entries[1]), std::string("\x00\xC0", 2) + code);
}

TEST(T64Image, ProgramsRunningPastTheEndOfMemoryAreCut) {
    const std::string file = MakeT64({{"HIGH", 0xFF00, 0x0000, std::string(1000, 'x')}});
    TT64Image image;
    std::string problem;
    ASSERT_TRUE(ParseT64(file, image, problem)) << problem;
    ASSERT_EQ(image.Entries.size(), 1u);
    EXPECT_EQ(image.Entries[0].End, 0x10000u);
    EXPECT_EQ(T64ProgramFile(file, image.Entries[0]).size(), 2u + 256u);
}

TEST(T64Image, DamagedArchivesAreRefusedWithTheReason) {
    const std::string good = MakeT64({{"ONE", 0x0801, 0, "abc"}});
    std::string unused = good;
    unused[64] = 0; // the only entry is free
    std::string nowhere = good;
    nowhere[64 + 9] = char(0x40); // data offset far beyond the file
    const struct {
        const char* what;
        std::string file;
        const char* problem;
    } cases[] = {
        {"no signature", "C64 TAPE IMAGE" + good.substr(14), "no T64 signature"},
        {"cut in the header", good.substr(0, 40), "the header is cut short"},
        {"no directory", good.substr(0, 64), "the directory is cut short"},
        {"no program", unused, "the archive holds no program"},
        {"data nowhere", nowhere, "the archive holds no program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TT64Image image;
        std::string problem;
        EXPECT_FALSE(ParseT64(c.file, image, problem));
        EXPECT_EQ(problem, c.problem);
    }
    // Every signature of the format is taken.
    for (const char* signature : {"C64 tape image file", "C64S tape file", "C64S tape image file"}) {
        TT64Image image;
        std::string problem;
        EXPECT_TRUE(ParseT64(MakeT64({{"ONE", 0x0801, 0, "abc"}}, 1, signature), image, problem))
            << signature;
    }
}

} // namespace
