#include "assemble_helper.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A folder of its own for include and binary files.
class SourceFolderTest : public ::testing::Test {
  protected:
    TTempDir dir;
    void Write(const std::string& name, const std::string& text) { dir.Write(name, text); }
    std::string Base() const { return dir.Path().string() + "/"; }
    void SetUp() override { fs::create_directories(dir.Path() / "sub"); }
};

struct TSourceCase {
    const char* name;
    const char* source;
    std::vector<uint8_t> bytes; // after the load address $1000
};

TEST(SourceTest, LinesLabelsLoopsAndMacrosAssemble) {
    const TSourceCase cases[] = {
        {"label with statement", "loop: DEX\nBNE LOOP", Bytes({0xCA, 0xD0, 0xFD})},
        {"repeated assignment", "COUNT = 1\nCOUNT = COUNT + 1\nDB COUNT", Bytes({2})},
        {"loop emits 0 to 7", "I = 0\nWHILE I < 8\nDB I\nI = I + 1\nENDWHILE",
         Bytes({0, 1, 2, 3, 4, 5, 6, 7})},
        {"comment and quoted semicolon", "DB 1 ; two\nDB ';' ; three", Bytes({1, ';'})},
        {"origin leaves zeros", "DB 1\nORG $1003\nDB 2", Bytes({1, 0, 0, 2})},
        {"if else", "IF 1 > 2\nDB 1\nELSE\nDB 2\nENDIF\nIF 1\nDB 3\nENDIF", Bytes({2, 3})},
        {"second else dropped", "IF 0\nDB 1\nELSE\nDB 2\nELSE\nDB 3\nENDIF\nDB 4", Bytes({2, 4})},
        {"missing endif runs to the end", "IF 1\nDB 1\nDB 2", Bytes({1, 2})},
        {"nested blocks", "I = 0\nWHILE I < 4\nIF I & 1\nDB I\nENDIF\nI = I + 1\nENDWHILE", Bytes({1, 3})},
        {"text macro, whole words only", "BORDER EQU $D020\nBORDERCOLOR = 5\nSTA BORDER\nLDA #BORDERCOLOR",
         Bytes({0x8D, 0x20, 0xD0, 0xA9, 0x05})},
        {"text macro with parameters", "SUM(a, b) EQU a+b\nDB sum(1, 2)", Bytes({3})},
        {"block macro with parameters", "SETB MACRO addr, val\nLDA #val\nSTA addr\nENDMACRO\nsetb $D020, 1",
         Bytes({0xA9, 0x01, 0x8D, 0x20, 0xD0})},
        {"macro local labels per expansion",
         "WAIT MACRO\n@skip: DEX\nBNE @skip\nENDMACRO\nWAIT\nWAIT\nDW MACROWAIT0SKIP, MACROWAIT1SKIP",
         Bytes({0xCA, 0xD0, 0xFD, 0xCA, 0xD0, 0xFD, 0x00, 0x10, 0x03, 0x10})},
        {"macro named like a mnemonic", "NOP MACRO\nDB 9\nENDMACRO\nNOP", Bytes({9})},
        {"macro inside macro",
         "INNER MACRO v\nDB v\nENDMACRO\nOUTER MACRO v\nINNER v\nINNER v+1\nENDMACRO\nOUTER 4",
         Bytes({4, 5})},
        {"current address", "DW @\nDW @+1", Bytes({0x00, 0x10, 0x03, 0x10})},
    };
    for (const TSourceCase& c : cases) {
        const TAsmResult r = AssembleCode(c.source);
        EXPECT_TRUE(r.Ok) << c.name << "\n" << r.Errors;
        EXPECT_EQ(r.Body(), c.bytes) << c.name;
    }
}

TEST(SourceTest, StartDirectiveForms) {
    for (const char* start : {".start $c000", ".START 49152"}) {
        const TAsmResult r = AssembleText(std::string(start) + "\n.CODE\nRTS");
        EXPECT_EQ(r.File, Bytes({0x00, 0xC0, 0x60})) << start;
    }
    // A START followed by a name is ignored: the default $0801 then needs a BASIC section.
    EXPECT_EQ(AssembleText(".START FOO\n.CODE\nRTS").Errors,
              "Error(unknown)[unknown](0) Invalid basic program\r\n");
}

TEST(SourceTest, IfOrWhileFirstKeepsTheirInnerStatements) {
    EXPECT_EQ(AssembleCode("IF 1\nDB 7\nENDIF").Body(), Bytes({7}));
    EXPECT_EQ(AssembleCode("WHILE @ < $1003\nDB 1\nENDWHILE").Body(), Bytes({1, 1, 1}));
}

struct TErrorCase {
    const char* name;
    const char* source; // after ".START $1000" and ".CODE" (lines 1 and 2)
    const char* errors;
};

TEST(SourceTest, StructuralErrorsNameTheirLine) {
    const TErrorCase cases[] = {
        {"keyword expected", "NOP\n123", "Error(file)[/\\](4) Keyword or identifier expected\r\n"},
        {"duplicate label", "loop: NOP\nLOOP: NOP", "Error(file)[/\\](4) Duplicate label \"LOOP\"\r\n"},
        {"label without colon", "LABEL LDA #1", "Error(file)[/\\](3) Unknown opcode \"LABEL\"\r\n"},
        {"else without if", "ELSE\nNOP\nENDIF", "Error(file)[/\\](5) ELSE without IF\r\n"},
        {"endif without if", "ENDIF", "Error(file)[/\\](3) ENDIF without IF\r\n"},
        {"endwhile without while", "IF 1\nENDWHILE\nENDIF", "Error(file)[/\\](4) ENDWHILE without WHILE\r\n"},
        {"macro without endmacro", "M MACRO\nNOP", "Error(file)[/\\](3) MACRO without ENDMACRO\r\n"},
        {"block macro argument count", "M MACRO a\nDB a\nENDMACRO\nM 1, 2",
         "Error(file)[/\\](6) Wrong macro parameter count\r\n"},
        {"text macro argument count", "T(a) EQU a\nDB T(1,2)",
         "Error(file)[/\\](4) Wrong macro parameter count\r\n"},
        {"error inside a macro body", "M MACRO\nNOP\n9\nENDMACRO\nM",
         "Error(macro)[M](1) Keyword or identifier expected\r\n"},
        {"immediate without operand", "LDA #", "Error(file)[/\\](3) Term syntax error\r\n"},
        {"byte marks without operand", "LDA #<\nLDX >", "Error(file)[/\\](3) Term syntax error\r\n"},
        {"negation without operand", "DB 1, -", "Error(file)[/\\](3) Term syntax error\r\n"},
        {"term error stops later term errors", "DB (1\nDB (2\nFOO",
         "Error(file)[/\\](3) Term syntax error\r\nError(file)[/\\](5) Unknown opcode \"FOO\"\r\n"},
    };
    for (const TErrorCase& c : cases) {
        const TAsmResult r = AssembleCode(c.source);
        EXPECT_FALSE(r.Ok) << c.name;
        EXPECT_TRUE(r.File.empty()) << c.name;
        EXPECT_EQ(r.Errors, c.errors) << c.name;
    }
}

TEST(SourceTest, ReaderErrorsHaveNoPrefixAndStopReading) {
    EXPECT_EQ(AssembleText("NOP\n.CODE\nFOO").Errors, "You must select a section first\r\n");
    EXPECT_EQ(AssembleText(".CODE\n.FOO bar\nFOO").Errors, "Unknown directive \"FOO\"\r\n");
    EXPECT_EQ(AssembleText("").Errors, "No source code to process\r\n");
    EXPECT_EQ(AssembleText("; only a comment\n").Errors,
              "Error(unknown)[unknown](0) Invalid basic program\r\n");
}

TEST(SourceTest, RunawayInputEndsWithAMessage) {
    const TErrorCase cases[] = {
        {"recursive block macro", "M MACRO\nM\nENDMACRO\nM", "Error(macro)[M](0) Recursive macro \"M\"\r\n"},
        {"recursive text macro", "T EQU T+1\nDB T", "Error(file)[/\\](4) Recursive text macro \"T\"\r\n"},
        {"endless loop", "WHILE 1\nENDWHILE", "Error(file)[//](3) WHILE loop does not end\r\n"},
        {"block macro with a growing argument", "TWICE MACRO x\n TWICE x x\nENDMACRO\n twice a",
         "Error(macro)[TWICE](0) Macro \"TWICE\" expands too long\r\n"},
        {"text macro with a growing parameter", "F(x) EQU F(x x)\nDB F(1)",
         "Error(file)[/\\](4) Text macro \"F\" expands too long\r\n"},
        {"only the first runaway is reported", "T EQU T+1\nDB T\nDB T\nM MACRO\nM\nENDMACRO\nM\nM",
         "Error(file)[/\\](4) Recursive text macro \"T\"\r\nError(macro)[M](0) Recursive macro \"M\"\r\n"},
    };
    for (const TErrorCase& c : cases) {
        const TAsmResult r = AssembleCode(c.source);
        EXPECT_FALSE(r.Ok) << c.name;
        EXPECT_EQ(r.Errors, c.errors) << c.name;
    }
    // Macros that each use the next one twice: 2^12 expansions of a long data line.
    std::string fanOut;
    for (int level = 0; level < 12; ++level)
        fanOut += "L" + std::to_string(level) + " MACRO\nL" + std::to_string(level + 1) + "\nL" +
                  std::to_string(level + 1) + "\nENDMACRO\n";
    fanOut += "L12 MACRO\nDB 0" + std::string(2000, '0') + "\nENDMACRO\nL0";
    EXPECT_EQ(AssembleCode(fanOut).Errors, "Error(macro)[L11](1) Too many macro expansions\r\n");

    // A faulty statement inside a long loop repeats its message on every run; the flood is cut.
    const TAsmResult flood = AssembleCode("I = 0\nWHILE I < 100000\nLDA ($10,Y)\nI = I + 1\nENDWHILE");
    EXPECT_FALSE(flood.Ok);
    EXPECT_LT(flood.Errors.size(), 100000u);
}

// Text macros that multiply their words fill each line up to the expansion limit; the search for
// the next macro reads the line once, not once per macro, and the work of the run is bounded.
TEST(SourceTest, TextMacrosThatMultiplyEndQuickly) {
    std::string source;
    for (int i = 0; i < 100; ++i) // names no line uses, defined first
        source += "U" + std::to_string(i) + " EQU 0\n";
    for (char c = 'A'; c < 'H'; ++c)
        source += std::string(1, c) + " EQU " + std::string(1, char(c + 1)) + " " + char(c + 1) + " " +
                  char(c + 1) + " " + char(c + 1) + "\n";
    for (int i = 0; i < 100; ++i) // a search per macro took 26 s for these 1,600 bytes
        source += "DB A\n";
    const auto start = std::chrono::steady_clock::now();
    const TAsmResult r = AssembleCode(source);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Errors, "Error(file)[/\\](110) Recursive text macro \"F\"\r\n");
    EXPECT_LT(seconds, 5.0);
}

TEST_F(SourceFolderTest, IncludeAndBinaryIncludeResolveAgainstTheBaseFolder) {
    Write("sub/part.asm", "DB 2 ; from the include\n.DATA\n");
    Write("sub/bytes.bin", std::string("\x01\xFF\x00", 3));
    const TAsmResult r = AssembleText(
        ".START $1000\n.CODE\nDB 1\n.INCLUDE \"sub/part.asm\"\nDB 3\n.INCBIN 'sub\\bytes.bin'\n", Base());
    ASSERT_TRUE(r.Ok) << r.Errors;
    EXPECT_EQ(r.Body(), Bytes({1, 2, 3, 1, 0xFF, 0}));

    Write("big.bin", std::string(65537, '\1'));
    EXPECT_EQ(AssembleText(".START $1000\n.CODE\n.INCBIN big.bin\n", Base()).Errors,
              "File \"" + Base() + "big.bin\" is larger than 64 KiB\r\n");

    const TAsmResult missing = AssembleText(".START $1000\n.CODE\n.INCLUDE nothere.asm\n", Base());
    EXPECT_EQ(missing.Errors, "File \"" + Base() + "nothere.asm\" not found\r\n");
}

TEST_F(SourceFolderTest, MessagesOfIncludedLinesNameTheFile) {
    Write("bad.asm", "NOP\nLDA ($10,Y)\nFOO\n");
    const TAsmResult parse = AssembleText(
        ".START $1000\n.CODE\n.INCLUDE ../" + dir.Path().filename().string() + "/bad.asm\n", Base());
    EXPECT_EQ(parse.Errors, "Error(file)[" + Base() + "bad.asm](3) Unknown opcode \"FOO\"\r\n");

    Write("bad.asm", "NOP\nLDA ($10,Y)\n");
    const TAsmResult pass = AssembleText(".START $1000\n.CODE\n.INCLUDE bad.asm\n", Base());
    EXPECT_EQ(pass.Errors, TimesTen("Error(file)[" + Base() + "bad.asm](2) Illegal Y mode"));
}

TEST_F(SourceFolderTest, IncludeCyclesEndWithAMessage) {
    Write("a.asm", ".INCLUDE b.asm\n");
    Write("b.asm", "NOP\n.include a.asm\n");
    const TAsmResult r = AssembleText(".START $1000\n.CODE\n.INCLUDE a.asm\n", Base());
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Errors, "File \"" + Base() + "a.asm\" includes itself\r\n");
}

} // namespace

TEST(SourceTest, NamesThatNoLabelCarriesFailInOperandsAndData) {
    const TErrorCase cases[] = {
        {"instruction operand", "NOP\nSTA TYPO", "Error(file)[//](4) Unknown label \"TYPO\"\r\n"},
        {"inside an expression", "LDA #<(BASE+OFFSET)\nBASE: NOP",
         "Error(file)[//](3) Unknown label \"OFFSET\"\r\n"},
        {"data", "DB 1, MISSING, 2", "Error(file)[//](3) Unknown label \"MISSING\"\r\n"},
        {"word data", "DW $1234\nDW NOWHERE", "Error(file)[//](4) Unknown label \"NOWHERE\"\r\n"},
        {"once per label, no guessed mode", "JMP TYPO\nJSR TYPO\nSTA TYPO,Y\nJMP (TYPO)",
         "Error(file)[//](3) Unknown label \"TYPO\"\r\n"},
        {"two labels", "JMP ONE\nDB TWO\nJMP ONE",
         "Error(file)[//](3) Unknown label \"ONE\"\r\n"
         "Error(file)[//](4) Unknown label \"TWO\"\r\n"},
    };
    for (const TErrorCase& c : cases) {
        const TAsmResult r = AssembleCode(c.source);
        EXPECT_FALSE(r.Ok) << c.name;
        EXPECT_EQ(r.Errors, c.errors) << c.name;
    }
    // Conditions may test names nobody defines: they are 0 there.
    const TAsmResult r = AssembleCode("IF DEBUG\nBRK\nELSE\nNOP\nENDIF\nWHILE UNSET\nBRK\nENDWHILE");
    EXPECT_TRUE(r.Ok) << r.Errors;
    EXPECT_EQ(r.Body(), Bytes({0x1A}));
}

TEST(SourceTest, AChainOfDefinitionsLongerThanThePassesFails) {
    std::string chain;
    for (int i = 1; i < 12; ++i)
        chain += "L" + std::to_string(i) + " = L" + std::to_string(i + 1) + "\n";
    chain += "L12 = 5";
    const TAsmResult r = AssembleCode(chain + "\nDB L1");
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Errors.find("does not settle"), std::string::npos) << r.Errors;
    // Eight links settle within the passes.
    const TAsmResult shorter = AssembleCode(chain.substr(chain.find("L4 =")) + "\nDB L4");
    EXPECT_TRUE(shorter.Ok) << shorter.Errors;
}

TEST(SourceTest, ADataLineLongerThanMemoryEndsWithAMessage) {
    const std::string text(0x10000, 'x');
    EXPECT_TRUE(AssembleCode("DB \"" + text + "\"").Ok);
    const TAsmResult r = AssembleCode("DB \"" + text + "y\"");
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Errors, "Error(file)[/\\](3) Too many data items\r\n");
    std::string words = "DW 0";
    for (int i = 0; i < 0x10000; ++i)
        words += ",1";
    EXPECT_EQ(AssembleCode(words).Errors, "Error(file)[/\\](3) Too many data items\r\n");
}
