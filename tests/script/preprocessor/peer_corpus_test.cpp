// Macro-heavy inputs run through this preprocessor and through GNU cpp -P and mcpp -P (found on the
// PATH; a missing tool is skipped with a message). The token sequences must be equal, except in the
// cases that name one of this preprocessor's deliberate differences, where ours must give its own
// result. Includes are looked up relative to the current folder (the tools get -I.).
#include "common/peer_tools.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "preprocess_helper.h"

#include <gtest/gtest.h>
#include <map>

namespace {

struct TCorpusCase {
    const char* title;
    const char* main;
    std::map<std::string, std::string> files;
    const char* difference = nullptr; // a deliberate difference from C99: ours gives `ours`
    const char* ours = nullptr;
};

const char kHelpers[] = "#define CAT(a, b) a##b\n"
                        "#define XCAT(a, b) CAT(a, b)\n"
                        "#define STR(x) #x\n"
                        "#define XSTR(x) STR(x)\n";

std::vector<TCorpusCase> Corpus() {
    return {
        {"nested function-like macros",
         "#define MAX(a,b) ((a) > (b) ? (a) : (b))\n#define SQR(x) ((x) * (x))\n#define CUBE(x) (SQR(x) * "
         "(x))\n"
         "int m = MAX(SQR(2), CUBE(MAX(1, 3)));\nint n = SQR(SQR(SQR(y)));\n"
         "#define APPLY(f, x) f(x)\nint o = APPLY(SQR(1) +, APPLY(CUBE(2) *, 2));\n",
         {}},
        {"stringizing and pasting",
         "#define VER 3\n"
         "XCAT(ver_, VER) XSTR(VER) STR(a   +    b) CAT(x, 1) CAT(,) CAT(a,) CAT(,b) STR( \"q\\n\" )\n"
         "CAT(+, +) CAT(<, <=) CAT(0x, 1F) CAT(L, \"wide\") XSTR(XCAT(1, 2)) STR(f(a, b))\n"
         "#define DECL(type, name) type CAT(the_, name) = sizeof(STR(name))\nDECL(int, width);\n",
         {}},
        {"variadic macros",
         "#define LOG(fmt, ...) printf(fmt, __VA_ARGS__)\n#define CALL(f, ...) f(__VA_ARGS__)\n"
         "#define FIRST(x, ...) x\n#define ALL(...) { __VA_ARGS__ }\n"
         "LOG(\"%d %d\", 1, 2); CALL(g, a, (b, c), d); CALL(h, x); FIRST(1, 2, 3) ALL(1, (2, 3), 4) ALL()\n",
         {}},
        {"conditionals",
         "#define A 1\n#define B 0\n#if A && !B\nyes1\n#elif 1\nno\n#endif\n"
         "#if defined(A) + defined B == 2\nboth\n#else\none\n#endif\n#ifdef C\nno\n#else\nnoC\n#endif\n"
         "#if (A << 3) == 8 && -1 < 0 && 0xF0 >> 4 == 15 && 'a' == 97 && (2 ? 3 : 4) == 3\narith\n#endif\n"
         "#if 0\n#error never\n#if 1\n#endif\n#elif A\nelif_taken\n#else\nno\n#endif\n"
         "#ifndef A\nno\n#elif B\nno\n#else\nelse_taken\n#endif\n#undef A\n#if A\nno\n#endif\n",
         {}},
        {"#line",
         "#line 100\nint l = __LINE__;\n#line 200 \"renamed.c\"\nint m = __LINE__; const char* f = "
         "__FILE__;\n",
         {}},
        {"includes relative to the current folder",
         "#include \"sub/a.h\"\n#include \"sub/a.h\"\n#define HDR \"sub/c.h\"\n#include HDR\nA_VALUE B_VALUE "
         "C\n",
         {{"sub/a.h", "#ifndef A_H\n#define A_H\n#include \"sub/b.h\"\n#define A_VALUE (B_VALUE + 1)\nint "
                      "in_a;\n#endif\n"},
          {"sub/b.h", "#define B_VALUE 41\nint from_b;\n"},
          {"sub/c.h", "#define C XCAT(c_, B_VALUE)\n"}}},
        {"rescanning and self-reference",
         "#define foo foo + 1\n#define bar(x) x bar\n#define g(x) [x]\n#define h g(~\n#define id(x) x\n"
         "#define q q[0]\nfoo bar(2) h 5) id(id(q)) id(foo)\n#define z z + y\n#define y z\nz y\n",
         {}},
        {"object-like chains, redefinition and splices",
         "#define ONE 1\n#define TWO (ONE + ONE)\n#define FOUR (TWO * TWO)\nFOUR\n#undef ONE\n#define ONE "
         "10\nFOUR\n"
         "#define LONG(a, \\\n   b) a /* comment */ + \\\n   b\nLONG(1, 2) LONG((1, 2), [3 + 4])\n",
         {}},
        {"macros spanning lines",
         "#define F(a, b) (a - b)\nint x = F(1,\n 2) + F(\n 3\n ,\n 4\n);\nend\n",
         {}},
        // Deliberate differences.
        {"stringizing escapes",
         "STR('x') STR(a?b)\n",
         {},
         "a stringized argument escapes ' and ? (and every backslash)",
         "\"\\'x\\'\" \"a\\?b\""},
        {"expanded ## operands",
         "#define VER 3\nCAT(ver_, VER) STR(VER)\n",
         {},
         "arguments are expanded before # and ##",
         "ver_3 \"3\""},
        {"joined variadic arguments",
         "#define SHOW(...) #__VA_ARGS__\nSHOW(a, b,  c)\n",
         {},
         "variadic arguments are joined by ','",
         "\"a,b,c\""},
        {"empty parameter list",
         "#define F() body\nF()\n",
         {},
         "F() is object-like: F() is the body and ()",
         "body ( )"},
    };
}

// A tool's output on main.c in `folder`.
std::string RunTool(const std::string& tool, const std::string& folder) {
    return CommandOutput("cd '" + folder + "' && " + tool + " -P -I. main.c 2>/dev/null");
}

TEST(PreprocessorPeers, SameTokensAsCppAndMcpp) {
    for (const char* tool : {"cpp", "mcpp"}) {
        if (!HaveTool(tool)) {
            if (ToolsRequired()) ADD_FAILURE() << tool << " is not installed (ZANTRIX_REQUIRE_TOOLS=1)";
            std::printf("%s is not installed: no comparison with it\n", tool);
            continue;
        }
        for (const TCorpusCase& c : Corpus()) {
            SCOPED_TRACE(std::string(tool) + ": " + c.title);
            TTempDir dir;
            std::filesystem::create_directories(dir.Path() / "sub");
            for (const auto& [name, text] : c.files)
                dir.Write(name, text);
            const std::string main = std::string(kHelpers) + c.main;
            dir.Write("main.c", main);
            const std::string theirs = JoinTokens(RunTool(tool, dir.Path().string()));
            TPreprocessed ours = PreprocessText(main, dir.File("main.c"));
            ASSERT_TRUE(ours.Ok) << ours.Error << ours.Warning;
            const std::string tokens = JoinTokens(ours.Output);
            if (c.difference) {
                EXPECT_EQ(tokens, c.ours) << "difference: " << c.difference;
                EXPECT_NE(tokens, theirs) << "difference: " << c.difference;
            } else {
                EXPECT_EQ(tokens, theirs);
            }
        }
    }
}

} // namespace
