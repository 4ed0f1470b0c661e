#include "assemble_helper.h"

#include <gtest/gtest.h>

namespace {

// The program file of a BASIC section at $0801 followed by code.
TAsmResult AssembleBasic(const std::string& basic, const std::string& code = "") {
    return AssembleText(".BASIC\n" + basic + "\n.CODE\n" + code);
}

TEST(BasicSectionTest, SysLineGetsTheAddressOfTheCode) {
    const TAsmResult r = AssembleBasic("10 SYS @START", "START: INC $D020\nJMP START");
    ASSERT_TRUE(r.Ok) << r.Errors;
    EXPECT_EQ(r.File, Bytes({0x01, 0x08, 0x0E, 0x08, 0x0A, 0x00, 0x20, 0x9E, 0x20, 0x30, 0x32, 0x30,
                             0x36, 0x34, 0x00, 0x00, 0x00, 0xEE, 0x20, 0xD0, 0x4C, 0x10, 0x08}));
}

struct TBasicCase {
    const char* line;
    std::vector<uint8_t> text; // between the line number and the end-of-line zero
};

TEST(BasicSectionTest, KeywordsBecomeTokensOutsideStringsAndRemarks) {
    const TBasicCase cases[] = {
        {"1 NEW", Bytes({0x20, 0xA2})},
        {"1PRINT\"PRINT\";A", Bytes({0x99, '"', 'P', 'R', 'I', 'N', 'T', '"', ';', 'A'})},
        {"1 print# 1", Bytes({0x20, 0x98, 0x20, '1'})},
        {"1GOTO10:GO", Bytes({0x89, '1', '0', ':', 0xCB})},
        {"1REM PRINT \"X", Bytes({0x8F, ' ', 'P', 'R', 'I', 'N', 'T', ' ', '"', 'X'})},
        {"1FORT=1TO2", Bytes({0x81, 'T', 0xB2, '1', 0xA4, '2'})},
        {"1A$=\"OPEN", Bytes({'A', '$', 0xB2, '"', 'O', 'P', 'E', 'N'})},
        {"1 @ X", Bytes({0x20, '@', 0x20, 'X'})},
    };
    for (const TBasicCase& c : cases) {
        const TAsmResult r = AssembleBasic(c.line);
        ASSERT_TRUE(r.Ok) << c.line << "\n" << r.Errors;
        std::vector<uint8_t> expected = Bytes({0, 0, 1, 0}); // link patched below, line number 1
        expected.insert(expected.end(), c.text.begin(), c.text.end());
        expected.push_back(0);
        const int32_t next = 0x0801 + int32_t(expected.size());
        expected[0] = uint8_t(next);
        expected[1] = uint8_t(next >> 8);
        expected.push_back(0);
        expected.push_back(0);
        EXPECT_EQ(r.Body(), expected) << c.line;
    }
}

TEST(BasicSectionTest, LinesAreLinkedAndNumbersKeepSixteenBits) {
    const TAsmResult r = AssembleBasic("10 END\n65546 END");
    ASSERT_TRUE(r.Ok) << r.Errors;
    EXPECT_EQ(r.Body(), Bytes({0x08, 0x08, 10, 0, 0x20, 0x80, 0, 0x0F, 0x08, 10, 0, 0x20, 0x80, 0, 0, 0}));
}

TEST(BasicSectionTest, ErrorsInTheBasicSection) {
    const struct {
        const char* source;
        const char* errors;
    } cases[] = {
        {".BASIC\n0 PRINT", "Error(file)[/\\](2) Basic line number expected\r\n"},
        {".BASIC\nPRINT", "Error(file)[/\\](2) Basic line number expected\r\n"},
        {".CODE\nRTS", "Error(unknown)[unknown](0) Invalid basic program\r\n"},
        {".BASIC\n10 SYS @NOWHERE\n.CODE\nRTS", "Unknown label \"NOWHERE\"\r\n"},
        {".START $C000\n.CODE\nORG $1000\nNOP", "Output program write error\r\n"},
    };
    for (const auto& c : cases) {
        const TAsmResult r = AssembleText(c.source);
        EXPECT_FALSE(r.Ok) << c.source;
        EXPECT_TRUE(r.File.empty()) << c.source;
        EXPECT_EQ(r.Errors, c.errors) << c.source;
    }
}

TEST(ProgramOutputTest, OtherStartAddressesIgnoreTheBasicSection) {
    const TAsmResult r = AssembleText(".START $C000\n.BASIC\n10 PRINT\n.CODE\nNOP");
    ASSERT_TRUE(r.Ok) << r.Errors;
    EXPECT_EQ(r.File, Bytes({0x00, 0xC0, 0x1A}));
}

TEST(ProgramOutputTest, BytesBelowTheStartAreLeftOutAndGapsAreZero) {
    const TAsmResult r = AssembleText(".START $C000\n.CODE\nORG $BFFF\nDB 1, 2\nORG $C003\nDB 3");
    ASSERT_TRUE(r.Ok) << r.Errors;
    EXPECT_EQ(r.File, Bytes({0x00, 0xC0, 2, 0, 0, 3}));
}

TEST(ProgramOutputTest, TheTopOfMemoryEndsTheFile) {
    const TAsmResult r = AssembleText(".START $FFFE\n.CODE\nDB 1, 2, 3");
    ASSERT_TRUE(r.Ok) << r.Errors;
    EXPECT_EQ(r.File, Bytes({0xFE, 0xFF, 1, 2}));
}

TEST(ProgramOutputTest, AssembleStreamsCopiesTheProgramAndTheTrimmedMessages) {
    TQivaStream source, destination;
    source.SetText(".START $1000\n.CODE\nRTS");
    EXPECT_TRUE(AssembleStreams(&source, &destination, ""));
    EXPECT_EQ(destination.GetText(), std::string("\x00\x10\x60", 3));
    EXPECT_EQ(AssemblerErrors(), "");

    source.SetText(".START $1000\n.CODE\nFOO\nBAR");
    EXPECT_FALSE(AssembleStreams(&source, &destination, ""));
    EXPECT_EQ(destination.Size(), 0);
    EXPECT_EQ(AssemblerErrors(),
              "Error(file)[/\\](3) Unknown opcode \"FOO\"\r\nError(file)[/\\](4) Unknown opcode \"BAR\"");
    EXPECT_FALSE(AssembleStreams(nullptr, &destination, ""));
}

} // namespace
