// Every diagnostic's text and position: errors as "Error(file[name][line]): message", warnings as
// "Warning(file[name][line]): message"; both end the run.
#include "common/temp_dir.h"
#include "preprocess_helper.h"

#include <gtest/gtest.h>

namespace {

struct TDiagnosticCase {
    const char* input;
    const char* expected; // the whole error text or warning line
};

TEST(PreprocessorDiagnostics, Errors) {
    const TDiagnosticCase cases[] = {
        {"#define G(a) [a]\nG\nx\n", "Error(file[t.qs][2]): G: missing ("},
        {"#define G(a) [a]\nG(1\n", "Error(file[t.qs][2]): G: missing )"},
        {"#define H(a,b) a+b\n\nH(1)\n", "Error(file[t.qs][3]): H: Wrong amount of parameters"},
        {"#define H(a) a\nH(1,2)\n", "Error(file[t.qs][2]): H: Wrong amount of parameters"},
        // An invocation spanning lines is reported at the line of its name.
        {"#define H(a) a\nx H(1,\n 2,\n 3)\n", "Error(file[t.qs][2]): H: Wrong amount of parameters"},
        {"#if 1 / 0\n#endif\n", "Error(file[t.qs][1]): TERM: divide by zero"},
        {"#if 1 % 0\n#endif\n", "Error(file[t.qs][1]): TERM: divide by zero"},
        {"#if 1 +\n#endif\n", "Error(file[t.qs][1]): TERM: truncated constant integral expression"},
        {"#if\n#endif\n", "Error(file[t.qs][1]): TERM: truncated constant integral expression"},
        {"#if (1\n#endif\n", "Error(file[t.qs][1]): TERM: a right parenthesis was expected"},
        {"#if 1 ? 2\n#endif\n", "Error(file[t.qs][1]): TERM: a colon was expected"},
        {"#if * 2\n#endif\n", "Error(file[t.qs][1]): TERM: rogue operator '*' in constant integral"},
        {"#if 1 2\n#endif\n", "Error(file[t.qs][1]): TERM: invalid token in constant integral expression"},
        {"#if \"s\"\n#endif\n", "Error(file[t.qs][1]): TERM: invalid token in constant integral expression"},
        {"#if defined\n#endif\n", "Error(file[t.qs][1]): TERM: missing macro name"},
        {"#if defined(X\n#endif\n", "Error(file[t.qs][1]): TERM: missing )"},
        {"#if 0\n#if 1\n#endif\n", "Error(file[t.qs][4]): missing #endif"},
        {"#endif\n", "Error(file[t.qs][1]): missing #if"},
        {"x\n#else\n", "Error(file[t.qs][2]): missing #if"},
        {"#elif 1\n", "Error(file[t.qs][1]): missing #if"},
        {"#include x.h\n", "Error(file[t.qs][1]): #include: missing filename"},
        {"#include \"x.h\n", "Error(file[t.qs][1]): #include: missing \""},
        {"#include <x.h\n", "Error(file[t.qs][1]): #include: missing >"},
        {"\n#include \"no_such_file.h\"\n",
         "Error(file[t.qs][2]): #include: File \"no_such_file.h\" not found"},
        {"#include <no_such_file.h>\n", "Error(file[t.qs][1]): #include: File <no_such_file.h> not found"},
        {"#include \"/\"\n", "Error(file[t.qs][1]): #include: File \"/\" I/O error"},
        {"#line 20 \"x\n", "Error(file[t.qs][1]): #line: string not closed"},
        {"#line 20 'x\"\n", "Error(file[t.qs][1]): #line: string not closed"},
        {"#line 20 'x'\n", "Error(file[t.qs][1]): #line: invalid string"},
        {"a\n#error  Stop  /* here */ now\n", "Error(file[t.qs][2]): Stop    now"},
        {"#warning W  \n", "Error(file[t.qs][1]): W"},
        {"#error\nnext line\n", "Error(file[t.qs][1]): "},
        {"_Pragma x", "Error(file[t.qs][1]): _Pragma: missing ("},
        {"_Pragma(x)", "Error(file[t.qs][1]): _Pragma: string was expected"},
        {"_Pragma('x')", "Error(file[t.qs][1]): _Pragma: invalid string"},
        {"_Pragma(\"x", "Error(file[t.qs][1]): _Pragma: string not closed"},
        {"_Pragma(\"x\" y", "Error(file[t.qs][1]): _Pragma: missing )"},
        // After #line the position follows the new numbering and name.
        {"#line 100 \"other.qs\"\n\n#error E\n", "Error(file[other.qs][101]): E"},
        {"#line 7\n#error E\n", "Error(file[t.qs][7]): E"},
        // Spliced lines still count.
        {"a \\\nb \\\nc\n#error E\n", "Error(file[t.qs][4]): E"},
        // Lines inside a block comment count; a comment before '#' is white space.
        {"/* 1\n2\n3 */ #error E\n#error F\n", "Error(file[t.qs][3]): E"},
        {"/* 1\n2\n3 */ x #error E\n#error F\n", "Error(file[t.qs][4]): F"},
    };
    for (const TDiagnosticCase& c : cases) {
        TPreprocessed p = PreprocessText(c.input);
        EXPECT_FALSE(p.Ok) << c.input;
        EXPECT_EQ(p.Error, c.expected) << c.input;
        EXPECT_EQ(p.Warning, "") << c.input;
    }
}

TEST(PreprocessorDiagnostics, Warnings) {
    const TDiagnosticCase cases[] = {
        {"#\n", "Warning(file[t.qs][1]): undefined statement: \n"},
        {"x\n#foo bar\n", "Warning(file[t.qs][2]): undefined statement: foo"},
        {"# 1 \"t.c\"\n", "Warning(file[t.qs][1]): undefined statement: 1"},
        {"#include_next <x.h>\n", "Warning(file[t.qs][1]): #include_next is a GCC extension!"},
        {"#define\n", "Warning(file[t.qs][1]): #define: missing macro name"},
        {"#define 1x\n", "Warning(file[t.qs][1]): #define: missing macro name"},
        {"#define F(a,1) a\n", "Warning(file[t.qs][1]): #define: bad macro parameter"},
        {"#define F(a\n", "Warning(file[t.qs][1]): #define: bad macro parameter"},
        {"#define F(..., a) a\n", "Warning(file[t.qs][1]): #define: bad macro parameter"},
        {"#define F(a) __VA_ARGS__\n", "Warning(file[t.qs][1]): #define: __VA_ARGS__ not allowed here"},
        {"#undef\n", "Warning(file[t.qs][1]): #undef: missing macro name"},
        {"#ifdef\n#endif\n", "Warning(file[t.qs][1]): #ifdef: missing identifier"},
        {"#ifndef 3\n#endif\n", "Warning(file[t.qs][1]): #ifndef: missing identifier"},
        {"#line x\n", "Warning(file[t.qs][1]): #line: missing number"},
        {"#if 4294967296\n#endif\n", "Warning(file[t.qs][1]): TERM: constant too large for destination type"},
    };
    for (const TDiagnosticCase& c : cases) {
        TPreprocessed p = PreprocessText(c.input);
        EXPECT_FALSE(p.Ok) << c.input;
        EXPECT_EQ(p.Warning, c.expected) << c.input;
        EXPECT_EQ(p.Error, "") << c.input; // a warning leaves the error text empty
    }
}

TEST(PreprocessorDiagnostics, WarningGoesToStandardOutput) {
    TPreprocessor run;
    run.InputText = "#nope\n";
    run.MainSourceName = BytesToUcs4("w.qs");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Preprocess(run));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning(file[w.qs][1]): undefined statement: nope\n");
}

TEST(PreprocessorDiagnostics, PositionsInsideIncludedFiles) {
    TTempDir dir;
    dir.Write("inner.h", "ok\n\n#error in inner\n");
    const std::string main = dir.File("main.qs");
    TPreprocessed p = PreprocessText("a\n#include \"inner.h\"\n", main);
    EXPECT_EQ(p.Error, "Error(file[inner.h][3]): in inner"); // the name as written in the directive
    dir.Write("quiet.h", "ok\n\n");
    p = PreprocessText("#include \"quiet.h\"\n#error back\n", main);
    EXPECT_EQ(p.Error, "Error(file[" + main + "][2]): back");
}

// The engine's main text holds its native declarations (one line) and prelude in front of the
// script: messages and __LINE__ count the script's own lines, and name the lines in front as the
// compiler does; the output map keeps the main text's lines.
TEST(PreprocessorDiagnostics, LinesInFrontOfTheScriptAreNotCounted) {
    TTempDir dir;
    dir.Write("inc.h", "x\n#error in inc\n");
    const struct {
        const char* Front; // native line and prelude
        const char* Script;
        const char* Expected; // the error or warning
    } cases[] = {
        {"n;\n#define P 1\nq;\n", "a\n\n#error E\n", "Error(file[s.qs][3]): E"},
        {"n;\n", "#error E\n", "Error(file[s.qs][1]): E"},
        {"n;\n#define P 1\nq;\n", "a\n#foo\n", "Warning(file[s.qs][2]): undefined statement: foo"},
        {"n;\np;\n", "#define G(a) a\nG x\n", "Error(file[s.qs][2]): G: missing ("},
        {"n;\np;\n", "#line 40\n#error E\n", "Error(file[s.qs][40]): E"},
        {"n;\np;\n", "#line 40 \"o.qs\"\n#error E\n", "Error(file[o.qs][40]): E"},
        {"n;\np;\n", "a\n#include \"inc.h\"\n", "Error(file[inc.h][2]): in inc"},
        {"n;\np;\n#error pre\n", "a\n", "Error(file[OwnPreCode][2]): pre"},
        {"_Pragma x\n", "a\n", "Error(file[NativePart][0]): _Pragma: missing ("},
    };
    for (const auto& c : cases) {
        TPreprocessor run;
        const std::string front = c.Front;
        run.InputText = front + c.Script;
        run.PreludeLines = uint32_t(std::count(front.begin(), front.end(), '\n'));
        run.MainSourceName = BytesToUcs4("s.qs");
        run.IncludeDirectories = {dir.File("")};
        run.WarningsToStandardOutput = false;
        EXPECT_FALSE(Preprocess(run)) << c.Script;
        EXPECT_EQ(run.ErrorText.empty() ? run.WarningText : run.ErrorText, c.Expected) << c.Script;
    }

    TPreprocessor run;
    run.InputText = "n;\np __LINE__;\nq;\n__LINE__\n\n__LINE__ __FILE__\n";
    run.PreludeLines = 3;
    run.MainSourceName = BytesToUcs4("s.qs");
    ASSERT_TRUE(Preprocess(run)) << run.ErrorText;
    EXPECT_EQ(JoinTokens(Ucs4ToBytes(run.OutputText)), "n ; p 1 ; q ; 1 3 \"s.qs\"");
    ASSERT_FALSE(run.OutputMap.empty());
    EXPECT_EQ(run.OutputMap.back().Line, 5u) << "the map counts the whole main text";
}

// A file that includes itself and a macro that keeps producing text end with an error.
TEST(PreprocessorDiagnostics, RunawayInputEnds) {
    TTempDir dir;
    dir.Write("self.h", "x\n#include \"self.h\"\n");
    TPreprocessed p = PreprocessText("#include \"self.h\"\n", dir.File("main.qs"));
    EXPECT_EQ(p.Error, "Error(file[self.h][2]): #include: nested too deeply (more than 200 files)");

    // Text that multiplies with every level of replacement.
    TPreprocessor run;
    run.InputText = "#define A B B B B B B B B\n#define B C C C C C C C C\n#define C D D D D D D D D\n"
                    "#define D x x x x x x x x\nA A A A A A A A A A A A A A A A\n";
    run.MainSourceName = BytesToUcs4("big.qs");
    run.MaxOutputLength = 10000;
    EXPECT_FALSE(Preprocess(run));
    EXPECT_EQ(run.ErrorText, "Error(file[big.qs][5]): output text longer than 10000 characters");

    // Function-like macros that double their argument at every level, in the text and in an #if:
    // the text they hold before any of it is put out counts too.
    std::string doubling;
    for (int i = 0; i < 40; i++)
        doubling += "F(";
    doubling += "a";
    for (int i = 0; i < 40; i++)
        doubling += ")";
    for (const std::string& text : {doubling, "#if " + doubling + "\n#endif"}) {
        run = TPreprocessor{};
        run.InputText = "#define F(x) x x\n" + text + "\n";
        run.MainSourceName = BytesToUcs4("big.qs");
        run.MaxOutputLength = 10000;
        EXPECT_FALSE(Preprocess(run));
        EXPECT_EQ(run.ErrorText, "Error(file[big.qs][2]): output text longer than 10000 characters");
    }

    // Expressions nested without end.
    for (const char* piece : {"(", "-", "1 ? 2 : ", "1 ? "}) {
        std::string deep = "#if ";
        for (int i = 0; i < 100000; i++)
            deep += piece;
        p = PreprocessText(deep + "1\n#endif\n");
        EXPECT_EQ(p.Error, "Error(file[t.qs][1]): TERM: expression nested too deeply") << piece;
    }

    // A chain of macros deeper than the limit.
    std::string chain;
    for (int i = 0; i < 30; i++)
        chain += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
    run = TPreprocessor{};
    run.InputText = chain + "M0\n";
    run.MainSourceName = BytesToUcs4("chain.qs");
    run.MaxMacroDepth = 20;
    EXPECT_FALSE(Preprocess(run));
    EXPECT_EQ(run.ErrorText, "Error(file[chain.qs][31]): M20: macro expansion nested too deeply");
}

} // namespace
