// Inputs the fuzz target of the assembler found, kept as fixtures: runaway loops and addresses at
// the end of the signed 32-bit range.
#include "assemble_helper.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(ZANTRIX_SOURCE_DIR "/tests/fixtures/assembler/fuzz/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// A loop inside an endless loop, an endless loop with a long body and one with a huge condition
// each stay below the limit of a single loop for a long time; the work of the whole run is bounded.
TEST(FuzzFindingsTest, RunawayLoopsEndWithAMessage) {
    const struct {
        const char* file;
        const char* errors;
    } cases[] = {
        {"nested_endless_loop.asm", "Error(file)[//](5) WHILE loops run too long\r\n"},
        {"endless_long_body.asm", "Error(file)[//](3) WHILE loops run too long\r\n"},
        {"endless_long_condition.asm", "Error(file)[//](3) WHILE loops run too long\r\n"},
    };
    for (const auto& c : cases) {
        const std::string source = Fixture(c.file);
        ASSERT_FALSE(source.empty()) << c.file;
        const TAsmResult r = AssembleText(source);
        EXPECT_FALSE(r.Ok) << c.file;
        EXPECT_EQ(r.Errors, c.errors) << c.file;
    }
}

// Loops that do real work in all ten passes stay below the bound: a table over the whole address
// space, one byte per run, with a condition and an assignment on every run.
TEST(FuzzFindingsTest, LoopOverTheWholeAddressSpaceAssembles) {
    const TAsmResult r =
        AssembleText(".START 0\n.CODE\nI = 0\nWHILE I < 65536\nDB I + 1\nI = I + 1\nENDWHILE\n");
    ASSERT_TRUE(r.Ok) << r.Errors;
    ASSERT_EQ(r.Body().size(), 65536u);
    EXPECT_EQ(r.Body()[0], 1);
    EXPECT_EQ(r.Body()[65535], 0);
}

// The address is a signed 32-bit value and bytes land at the address modulo 65,536: an instruction
// or a word at the top of the range wraps round instead of overflowing.
TEST(FuzzFindingsTest, AddressesAtTheTopOfTheRangeWrap) {
    const TAsmResult org = AssembleText(Fixture("org_overflow.asm"));
    ASSERT_TRUE(org.Ok) << org.Errors;
    ASSERT_EQ(org.Body().size(), 0x10000u - 0x1000u);
    EXPECT_EQ(org.Body().back(), 0x1A); // the NOP at $7FFFFFFF, that is $FFFF

    // The word goes to $FFFF and $0000; the program cannot start that high, which the output
    // stage reports.
    const TAsmResult start = AssembleText(Fixture("start_overflow.asm"));
    EXPECT_FALSE(start.Ok);
    EXPECT_EQ(start.Errors, "Output program write error\r\n");
}
