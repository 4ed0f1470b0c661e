// Loading (byte-order mark, line ends, splicing, \u escapes), tokens, directives, macros and the
// output map.
#include "common/temp_dir.h"
#include "preprocess_helper.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TTextCase {
    const char* input;
    const char* tokens; // the output's tokens, blank-separated
};

void ExpectTokens(const TTextCase& c) {
    TPreprocessed p = PreprocessText(c.input);
    EXPECT_TRUE(p.Ok) << c.input << "\n" << p.Error << p.Warning;
    EXPECT_EQ(JoinTokens(p.Output), c.tokens) << c.input;
}

TEST(Preprocessor, LoadingPhases) {
    // UTF-8 after a byte-order mark: the mark goes, the text is decoded (low 8 bits reach the output).
    TPreprocessed p = PreprocessText("\xEF\xBB\xBFx = \"\xC3\xA9\";\n");
    ASSERT_TRUE(p.Ok);
    EXPECT_EQ(p.Run.OutputText, U"x = \"\u00e9\";\n");
    // Without the mark every byte is one code point.
    p = PreprocessText("x = \"\xC3\xA9\";\n");
    EXPECT_EQ(p.Run.OutputText, U"x = \"\u00c3\u00a9\";\n");

    // CR LF and lone CR become LF; the lines count the same.
    p = PreprocessText("a\r\nb\rc\n#error E\r\n");
    EXPECT_EQ(p.Output, "a\nb\nc\n");
    EXPECT_EQ(p.Error, "Error(file[t.qs][4]): E");

    // Splicing joins lines (also inside names and directives) with CR LF too.
    p = PreprocessText("#def\\\r\nine LONG 1 + \\\n 2\nLO\\\nNG\n");
    ASSERT_TRUE(p.Ok) << p.Error << p.Warning;
    EXPECT_EQ(JoinTokens(p.Output), "1 + 2");

    // \u and \U name code points anywhere; any other backslash pair is kept as it is.
    p = PreprocessText("a\\u00e9b \"\\U0001F600\" \\\\u0041 \\n \\u12\n");
    ASSERT_TRUE(p.Ok);
    EXPECT_EQ(p.Run.OutputText, U"a\u00e9b \"\U0001F600\" \\\\u0041 \\n \\u12\n");
    // A name may hold code points above 255.
    p = PreprocessText("#define \\u0100x 5\n\\u0100x\n");
    EXPECT_EQ(JoinTokens(p.Output), "5");
    // Trigraphs stay as they are.
    p = PreprocessText("?\?= ?\?/\n");
    EXPECT_EQ(JoinTokens(p.Output), "? ? = ? ? /");
}

TEST(Preprocessor, CommentsAndLiterals) {
    const TTextCase cases[] = {
        {"a /* outer /* inner */ still comment */ b", "a b"},
        {"a // line comment /* \nb", "a b"},
        {"\"/* not a comment */\" 'x' L\"w\" L'y'", "\"/* not a comment */\" 'x' L\"w\" L'y'"},
        {"\"a\\\"b\" c", "\"a\\\"b\" c"},
        {"\"unclosed\nnext", "\"unclosed next"},
        {"#define Q \"#define\"\nQ", "\"#define\""},
        {"x/**/y", "x y"},
        // Code points the reader uses internally as paint marks are dropped when they stand alone.
        {"a\\UFFFFFFF0\\UFFFFFFF0 b \\UFFFFFFF0", "a b"},
    };
    for (const TTextCase& c : cases)
        ExpectTokens(c);
}

TEST(Preprocessor, Conditionals) {
    const TTextCase cases[] = {
        {"#if 'A' == 65\nyes\n#endif", "yes"},
        {"#if '\\n' == 10 && 'ab' == 0x6162 && L'A' == 65\nyes\n#endif", "yes"},
        {"#if 0x7FFFFFFF + 1 < 0\nwraps\n#endif", "wraps"},
        {"#if -1 < 0u\n#else\nunsigned\n#endif", "unsigned"},
        {"#if 0x80000000 > 0 && 4294967295 == -1 && 010 == 8 && 7 / 2 == 3 && -7 % 3 == -1\nok\n#endif",
         "ok"},
        {"#if (2 || 1 / 0) && !(0 && 1 % 0) && (1 ? 5 : 1 / 0) == 5\nshort\n#endif", "short"},
        {"#if (1, 0)\n#elif 3 - 3\n#elif ~0 == -1 && (1 << 4 >> 2) == 4\nthird\n#else\nno\n#endif", "third"},
        {"#define X\n#if defined X && defined(X) && !defined Y\nd\n#endif", "d"},
        {"#ifdef __STDC__\ns\n#endif\n#ifndef __STDC__\nn\n#endif", "s"},
        {"#define F(a) a\n#if F(2) * 3 == 6 && undefined_name == 0\nf\n#endif", "f"},
        // Skipped groups: nested conditionals count, garbage and unknown directives are passed over,
        // a directive inside a comment does not count.
        {"#if 0\n#if 1\n#foo\n#else\n#endif\n' unbalanced\n/* \n#endif */\n#else\nelse\n#endif", "else"},
        {"#if 1\na\n#elif 1/0\nb\n#else\nc\n#endif", "a"},
        {"#if 1\n#else\n#if garbage (\n#endif\n#endif end", ""},
        {"%:if 1\ndigraph\n%:endif", "digraph"},
        // Text after #endif on the same line is ignored.
        {"#if 1\nx\n#endif y z\nw", "x w"},
        {"#if 0\n#endif", ""}, // an #if still open at the end would not be reported either
        {"#if 1\nopen", "open"},
    };
    for (const TTextCase& c : cases)
        ExpectTokens(c);
}

TEST(Preprocessor, Macros) {
    const TTextCase cases[] = {
        {"#define A A\nA", "A"},
        {"#define A B\n#define B A\nA B", "A B"},
        {"#define F() x\nF()", "x ( )"},
        {"#define P(f, ...) g(f, __VA_ARGS__)\nP(x) P(x,y) P(x,)", "g ( x ) g ( x , y ) g ( x , )"},
        {"#define S(x) #x\nS(a \"b\")", "\"a \\\"b\\\"\""},
        {"#define S(x) #x\nS(  a   +\n  b  )", "\"a + b\""},
        {"#define S(x) #x\nS('?' \"\\n\")", "\"\\'\\?\\' \\\"\\\\n\\\"\""},
        {"#define S(x) #x\nS(\\u00e9\\U0001F600)", "\"\\u00E9\\U0001F600\""},
        {"#define S(...) #__VA_ARGS__\nS(a, b)", "\"a,b\""},
        {"#define C(a, b) a ## b\nC(x, y) C(1, 2) C(, z) C(+, =)", "xy 12 z +="},
        {"#define C(a, b) a##b\n#define xy done\nC(x, y)", "done"},
        {"#define O a ## b\nO", "ab"},
        {"#define H #x\nH", "# x"}, // '#' is an operator only in macros with parameters
        {"#define COMMA ,\n#define F(a) [a]\nF(1 COMMA 2)", "[ 1 , 2 ]"},
        {"#define LP (\n#define F(a) [a]\nF(LP)", "[ ( ]"},
        {"#define F(a) [a]\n#define G F\nG(1) G\n(2)", "[ 1 ] [ 2 ]"},
        {"#define F(a) [a]\nF((1, 2), 3)", ""}, // wrong amount: checked separately below
        {"#define E\nE # define X 1\nX", "# define X 1 X"},
        {"#define R 1\n#define R 2\nR\n#undef R\nR", "2 R"},
        {"#define f(a) a*g\n#define g(a) f(a)\nf(2)(9)", "2 * 9 * g"},
        {"#define foo foo bar\n#define id(x) x\nid(foo)", "foo bar"},
        {"__STDC__ __KVCC__ __STDC_HOSTED__ __SIZE_TYPE__ __PTRDIFF_TYPE__ __WCHAR_TYPE__ __STDC_VERSION__",
         "1 1 1 unsigned int int int 199901L"},
    };
    for (const TTextCase& c : cases) {
        if (std::string(c.input).find("F((1, 2), 3)") != std::string::npos) continue;
        ExpectTokens(c);
    }
    TPreprocessed p = PreprocessText("#define F(a) [a]\nF((1, 2), 3)\n");
    EXPECT_EQ(p.Error, "Error(file[t.qs][2]): F: Wrong amount of parameters");
}

// Tokens that meet only in the output (a macro's replacement and its neighbours, an argument and the
// body around it) are kept apart by a blank where they would read as one; elsewhere the output keeps
// the source's spacing exactly. A stringized argument shows no such blank.
TEST(Preprocessor, TokensThatMeetInTheOutputStayApart) {
    const struct {
        const char* Input;
        const char* Output;
    } cases[] = {
        {"#define MINUS -\n-MINUS-a", "- - -a"},
        {"#define E\n-E- +E= <E< a/E/b", "- - + = < < a/ /b"},
        {"#define F(x) x\nF(a)b F(1)e F(1e)-2 F(1)x1 F(+)+ F(:):y F(<)> F(L)'c' F(.)5 F(-)>",
         "a b 1 e 1e -2 1 x1 + + : :y < > L 'c' . 5 - >"},
        {"#define ONE 1\nONE.5 ONE+1", "1 .5 1+1"},
        {"#define G(x) -x\n#define H(x) x=\n#define J(x, y) x-y\nG(-1) G(1) H(=) H(a) J(-,-) J(a,)-",
         "- -1 -1 = = a= - - - a- -"},
        {"#define F(x) x\n#define MINUS -\nF(MINUS-a) F(MINUS MINUS)", "- -a - -"},
        {"#define S(x) #x\n#define XS(x) S(x)\n#define MINUS -\nXS(MINUS-a) XS(MINUS -a)",
         "\"--a\" \"- -a\""},
        // unchanged: operators spelled in one place, pasting, spacing of the source
        {"#define DEC --\n#define C(a, b) a ## b\nDEC x C(+, +) C(-, >) C(1, e) a-DEC",
         "-- x ++ -> 1e a- --"},
        {"#define N 5\n#define P(x) (x)\na+N+b P(-1)-N x=N;", "a+5+b (-1)-5 x=5;"},
    };
    for (const auto& c : cases) {
        TPreprocessed p = PreprocessText(c.Input);
        EXPECT_TRUE(p.Ok) << c.Input << "\n" << p.Error << p.Warning;
        EXPECT_EQ(p.Output.substr(p.Output.rfind('\n') + 1), c.Output) << c.Input;
    }
}

TEST(Preprocessor, FileLineDateTime) {
    TPreprocessed p =
        PreprocessText("__LINE__\n\n__LINE__ __FILE__\n#line 50 \"x\\\\y.qs\"\n__LINE__ __FILE__\n"
                       "#define L __LINE__ __FILE__\nL\n#define ID(a) a\nID(__LINE__)",
                       "dir/s?.qs");
    ASSERT_TRUE(p.Ok) << p.Error;
    // Inside another macro's expansion the source is that macro and lines count from 1.
    EXPECT_EQ(JoinTokens(p.Output), "1 3 \"dir/s\\?.qs\" 50 \"x\\\\y.qs\" 1 \"L\" 54");

    p = PreprocessText("__DATE__ __TIME__");
    const std::vector<std::string> tokens = CTokens(p.Output);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].size(), 13u); // "Mmm dd yyyy"
    EXPECT_TRUE(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(tokens[0].substr(1, 3)) % 3 == 0);
    EXPECT_TRUE(isdigit(uint8_t(tokens[0][5])) && isdigit(uint8_t(tokens[0][6]))); // day with a leading zero
    EXPECT_EQ(tokens[1].size(), 10u);                                              // "hh:nn:ss"
    EXPECT_EQ(tokens[1][3], ':');
}

TEST(Preprocessor, PragmasAndOutputMap) {
    TPreprocessed p = PreprocessText("a\n#pragma  pack(1) /* c */\nb _Pragma(\"x \\\"y\\\" \\\\z\") c\n");
    ASSERT_TRUE(p.Ok) << p.Error;
    ASSERT_EQ(p.Run.Pragmas.size(), 2u);
    EXPECT_EQ(p.Run.Pragmas[0].Text, U"  pack(1) /* c */");
    EXPECT_EQ(p.Run.Pragmas[0].OutputPosition, 3u); // after "a\n"
    EXPECT_EQ(p.Run.Pragmas[1].Text, U"x \"y\" \\z");
    EXPECT_EQ(p.Run.Pragmas[1].OutputPosition, 6u); // after "a\n\nb "

    // Text of a macro spanning lines counts at the line of its use; later text keeps its own line.
    p = PreprocessText("#define F(a, b) a + b\nx F(1,\n2) y\nz\n", "m.qs");
    ASSERT_TRUE(p.Ok) << p.Error;
    EXPECT_EQ(p.Output, "\nx 1 + 2 y\nz\n");
    const std::vector<TPreprocessorOutputInfoItem> expected = {
        {0, 0, 0, 0}, {1, 7, 0, 1}, {8, 10, 0, 2}, {11, 12, 0, 3}};
    ASSERT_EQ(p.Run.OutputMap.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(p.Run.OutputMap[i].OutputStart, expected[i].OutputStart) << i;
        EXPECT_EQ(p.Run.OutputMap[i].OutputEnd, expected[i].OutputEnd) << i;
        EXPECT_EQ(p.Run.OutputMap[i].SourceIndex, expected[i].SourceIndex) << i;
        EXPECT_EQ(p.Run.OutputMap[i].Line, expected[i].Line) << i;
    }
    const TLineMap map = TakeLineMap(p.Run);
    ASSERT_EQ(map.Entries.size(), expected.size());
    EXPECT_EQ(map.Entries[2].OutputStart, 8u); // the blank after ')' is on the second line
    EXPECT_EQ(map.Entries[2].Line, 2u);
    ASSERT_EQ(map.Sources.size(), 2u); // the main text and the macro F
    EXPECT_EQ(map.Sources[0].Name, "m.qs");
    EXPECT_EQ(map.Sources[0].Kind, kSourceFile);
    EXPECT_EQ(map.Sources[1].Name, "F");
    EXPECT_EQ(map.Sources[1].Kind, kSourceMacro);
}

// A token that a backslash-newline splits counts on the line where it starts; so does text right
// after a directive, a literal or a comment, and a name that is a macro somewhere else.
TEST(Preprocessor, SplicedTokensKeepTheLineTheyStartOn) {
    struct TCase {
        const char* Text;
        std::vector<std::pair<uint32_t, uint32_t>> Runs; // (last output offset, source line)
    };
    const TCase cases[] = {
        {"a  \\\n  b\n", {{4, 0}, {6, 1}}},      // blanks "    " start on line 0
        {"ab\\\ncd e\n", {{3, 0}, {6, 1}}},      // the name "abcd"
        {"12\\\n34\n", {{3, 0}, {4, 1}}},        // the number "1234"
        {"x /\\\n* c */ y\n", {{2, 0}, {5, 1}}}, // a comment opened across the splice
        {"s \"a\\\nb\" t\n", {{5, 0}, {8, 1}}},  // a literal
        {"#define M 1\nq M\n  r\n", {{0, 0}, {4, 1}, {8, 2}}},
    };
    for (const TCase& c : cases) {
        TPreprocessed p = PreprocessText(c.Text);
        ASSERT_TRUE(p.Ok) << c.Text << p.Error;
        ASSERT_EQ(p.Run.OutputMap.size(), c.Runs.size()) << c.Text;
        for (size_t i = 0; i < c.Runs.size(); ++i) {
            EXPECT_EQ(p.Run.OutputMap[i].OutputEnd, c.Runs[i].first) << c.Text << " run " << i;
            EXPECT_EQ(p.Run.OutputMap[i].Line, c.Runs[i].second) << c.Text << " run " << i;
        }
    }
}

TEST(Preprocessor, IncludeSearch) {
    TTempDir dir;
    std::filesystem::create_directories(dir.Path() / "scripts");
    std::filesystem::create_directories(dir.Path() / "inc");
    dir.Write("x.h", "cwd_x\n");
    dir.Write("scripts/x.h", "beside_x\n");
    dir.Write("inc/y.h", "inc_y\n#include \"x.h\"\n");
    dir.Write("scripts/u.h", "\xEF\xBB\xBFu = \"\xC3\xA9\";\n");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());

    // The engine's settings: name without folder, no include directories. Both forms open x.h in the
    // current folder.
    TPreprocessed p = PreprocessText("#include \"x.h\"\n#include <x.h>\n", "main.qs");
    EXPECT_EQ(JoinTokens(p.Output), "cwd_x cwd_x");

    // With a folder in the main name, the quoted form looks beside the main text first; the angle
    // form does not. Include directories come next; a quoted include inside an included file still
    // looks beside the main text.
    TPreprocessor run;
    run.MainSourceName = BytesToUcs4("scripts/main.qs");
    run.IncludeDirectories = {"inc/"};
    run.InputText = "#define NAME <y.h>\n#include \"x.h\"\n#include <x.h>\n#include NAME\n#include \"u.h\"\n";
    ASSERT_TRUE(Preprocess(run)) << run.ErrorText;
    EXPECT_EQ(JoinTokens(Ucs4ToBytes(run.OutputText)), "beside_x cwd_x inc_y beside_x u = \"\xE9\" ;");
    std::vector<std::string> names;
    for (const auto& s : run.Sources)
        if (s.Kind == kSourceFile) names.push_back(Ucs4ToUtf8(s.Name));
    EXPECT_EQ(names, (std::vector<std::string>{"scripts/main.qs", "x.h", "y.h", "u.h"})); // once per name

    std::filesystem::current_path(previous);
}

// A file is read once per run however often it is included; a file whose whole text is one
// `#ifndef NAME ... #endif` group with only blanks around it adds nothing while NAME is defined, and
// is not entered again. Every other shape is processed at each include.
TEST(Preprocessor, IncludedFilesAreReadOnceAndGuardedOnesSkipped) {
    TTempDir dir;
    const struct {
        const char* Name;
        const char* Header;
        const char* Twice; // the tokens of two includes
    } cases[] = {
        {"guarded", "/* c */\n#ifndef G\n#define G\nint g;\n#endif\n  // end\n", "int g ;"},
        {"guard without its define", "#ifndef G\nint g;\n#endif\n", "int g ; int g ;"},
        {"text after the group", "#ifndef G\n#define G\nint g;\n#endif\nint h;\n", "int g ; int h ; int h ;"},
        {"text before the group", "int h;\n#ifndef G\n#define G\nint g;\n#endif\n",
         "int h ; int g ; int h ;"},
        {"an #else", "#ifndef G\n#define G\nint g;\n#else\nint e;\n#endif\n", "int g ; int e ;"},
        {"a directive after the group", "#ifndef G\n#define G\n#endif\n#define K 1\nK\n", "1 1"},
        {"two groups", "#ifndef G\n#define G\n#endif\n#ifndef H\n#define H\nint h;\n#endif\n", "int h ;"},
        {"unguarded", "int u;\n", "int u ; int u ;"},
    };
    for (const auto& c : cases) {
        dir.Write("h.h", c.Header);
        TPreprocessor run;
        run.MainSourceName = BytesToUcs4((dir.Path() / "main.qs").string());
        run.WarningsToStandardOutput = false;
        run.InputText = "#include \"h.h\"\n#include \"h.h\"\n";
        ASSERT_TRUE(Preprocess(run)) << c.Name << ": " << run.ErrorText;
        EXPECT_EQ(JoinTokens(Ucs4ToBytes(run.OutputText)), c.Twice) << c.Name;
        EXPECT_EQ(run.FilesRead, 1u) << c.Name;
    }
    // the guard is looked at on each include: undefined, the text comes again
    dir.Write("h.h", "#ifndef G\n#define G\nint g;\n#endif\n");
    TPreprocessor run;
    run.MainSourceName = BytesToUcs4((dir.Path() / "main.qs").string());
    run.InputText = "#include \"h.h\"\n#include \"h.h\"\n#undef G\n#include \"h.h\"\n#include \"h.h\"\n";
    ASSERT_TRUE(Preprocess(run)) << run.ErrorText;
    EXPECT_EQ(JoinTokens(Ucs4ToBytes(run.OutputText)), "int g ; int g ;");
    EXPECT_EQ(run.FilesRead, 1u);

    // a guard the header itself does not define counts once something else defines it
    dir.Write("h.h", "#ifndef G\nint g;\n#endif\n");
    run.InputText = "#include \"h.h\"\n#include \"h.h\"\n#define G\n#include \"h.h\"\n";
    ASSERT_TRUE(Preprocess(run)) << run.ErrorText;
    EXPECT_EQ(JoinTokens(Ucs4ToBytes(run.OutputText)), "int g ; int g ;");
}

// A name that finds a folder or a pipe ends the run at once: nothing is read from it, and a pipe
// without a writer does not hold the run up.
TEST(Preprocessor, IncludeOfAFolderOrAPipeFails) {
    TTempDir dir;
    std::filesystem::create_directories(dir.Path() / "folder.h");
    ASSERT_EQ(mkfifo((dir.Path() / "pipe.h").c_str(), 0600), 0);
    const std::string main = (dir.Path() / "main.qs").string();
    for (const char* name : {"folder.h", "pipe.h"}) {
        TPreprocessor run;
        run.MainSourceName = BytesToUcs4(main);
        run.InputText = std::string("int a;\n#include \"") + name + "\"\n";
        EXPECT_FALSE(Preprocess(run));
        EXPECT_EQ(run.ErrorText, "Error(file[" + main + "][2]): #include: File \"" + name + "\" I/O error");
        EXPECT_EQ(run.FilesRead, 0u);
    }
}

} // namespace
