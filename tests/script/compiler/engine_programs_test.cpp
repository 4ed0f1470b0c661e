// The script corpus run through the whole engine (preprocessor, compiler, linker, run-time
// library, script stack): each program computes, compares and prints; the output is checked
// exactly.
#include "script/engine/qiva_script.h"
#include "script/engine_output.h"
#include "script/runtime/script_strings.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

std::string RunScript(const std::string& source) {
    return EngineOutput(source, "test.qs");
}

TEST(ScriptCorpus, ProgramsCheckThemselves) {
    const struct {
        const char* Name;
        const char* Source;
        const char* Expected;
    } cases[] = {
        {"arithmetic",
         "int fails = 0;\n"
         "void check(int got, int want, string what) { if (got != want) { fails++; printf(what, \" \", got, "
         "\"\\n\"); "
         "} }\n"
         "int x = -7; unsigned int u = 7;\n"
         "check(x / 2, -3, \"idiv\"); check(u / 2, 3, \"div\"); check(x >> 1, 2147483644, \"shr\");\n"
         "check(-8 >> 1, -4, \"minus first\"); check((1 < 2) & (2 < 3), 1, \"and\"); check(12 & 10 | 1, 9, "
         "\"bits\");\n"
         "check(0x1F + 12x5, 228, \"hex\"); check('AB', 16961, \"chars\"); check(sizeof(shortint), 2, "
         "\"sizeof\");\n"
         "printf(\"fails=\", fails);",
         "fails=0"},
        {"control",
         "int s = 0; int i; for (i = 0; i < 10; i++) { if (i % 3 == 0) continue; s += i; }\n"
         "int j = 0; while (1) { j++; if (j > 4) break; }\n"
         "int k = 0; do { k += 2; } while (k < 9);\n"
         "int a = 0; switch (s) { case 1: a = 1; case 27: a = 27; case 28: a = a + 1; break; default: a = "
         "-1; }\n"
         "printf(s, \" \", j, \" \", k, \" \", a);",
         "27 5 10 28"},
        {"recursion and main",
         "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
         "int calls = 0; int ack(int m, int n) { calls++; if (m == 0) return n + 1; if (n == 0) return ack(m "
         "- 1, 1); "
         "return ack(m - 1, ack(m, n - 1)); }\n"
         "void main() { printf(fib(15), \" \", ack(2, 3), \" \", calls); }",
         "610 9 44"},
        {"strings",
         "string join(string a, string b) { return a + \"-\" + b; }\n"
         "string s = \"ab\"; s += \"cd\"; string t = join(s, uppercase(s)); t[0] = 'X';\n"
         "printf(t, \" \", length(t), \" \", copy(t, 1, 3), \" \", pos(\"CD\", t, 0), \" \", s < t, \" \", "
         "inttostr(-5, 4));",
         "Xbcd-ABCD 9 bcd 7 0 00-5"},
        {"floats",
         "float f = 1.5; float g = f * 2 + 0.25; int n = round(g); int m = trunc(g);\n"
         "printf(g, \" \", n, m, \" \", g > 3, \" \", f);",
         " 3.25000000000000E+0000 33 1  1.50000000000000E+0000"},
        {"structures",
         "struct Point { int x; int y; }; struct Line (Point) { int dx; int dy; };\n"
         "int Point::sum() { return x + y; } int Line::len() { return dx + dy + inherited sum(); }\n"
         "Line l; l.x = 1; l.y = 2; l.dx = 3; l.dy = 4; Line *p; p = &l; p->dy = 10;\n"
         "Point pts[3]; int i; for (i = 0; i < 3; i++) { pts[i].x = i; pts[i].y = i * i; }\n"
         "printf(l.len(), \" \", l.sum(), \" \", pts[2].x + pts[2].y, \" \", sizeof(Line));",
         "16 3 6 16"},
        {"pointers and memory",
         "int *buf[100]; buf = getmem(400); int i; for (i = 0; i < 100; i++) *buf[i] = i;\n"
         "int s = 0; for (i = 0; i < 100; i++) s += *buf[i]; freemem(buf);\n"
         "char *text = \"hello\"; printf(s, \" \", text, \" \", *text[1]);",
         "4950 hello 101"},
        {"enums labels goto",
         "enum Colour { Red, Green = 5, Blue }; int n = 0; again: n++; if (n < Blue) goto again;\n"
         "printf(Red, Green, Blue, \" \", n);",
         "056 6"},
        {"a native through a function pointer",
         "unsigned int (*allocate)(int size); allocate = getmem; int *b[4]; b = allocate(16); *b[1] = 7;\n"
         "printf(*b[1]); freemem(b);",
         "7"},
        {"preprocessed",
         "#define SQUARE(x) ((x) * (x))\n#define N 4\nint a[N]; int i; for (i = 0; i < N; i++) a[i] = "
         "SQUARE(i + 1);\n"
         "printf(a[N - 1]);",
         "16"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Expected, RunScript(c.Source)) << c.Name;
}

// Natives borrow their string arguments: a loop of native calls on counted strings gives every
// block back.
TEST(ScriptCorpus, NativeCallsGiveTheirStringArgumentsBack) {
    const int64_t before = LiveStringBlocks();
    EXPECT_EQ("120 abcccccccc BCCCCCCCC cc",
              RunScript("string s = \"ab\"; string t; string u; int n = 0; int i;\n"
                        "for (i = 0; i < 8; i++) { s += \"c\"; n += length(s + \"\") + pos(\"c\", s, 0) + "
                        "length(lowercase(s));\n"
                        "  t = delete(uppercase(s), 0, 1); u = trim(copy(s + \" \", 2, 3)); }\n"
                        "u = delete(u, 0, 1); printf(n, \" \", s, \" \", t, \" \", u);"));
    EXPECT_EQ(before, LiveStringBlocks());
}

// A string result nobody takes (a call made for its effect) is released by the statement: a
// native's, a script function's, a method's, through a function pointer, an inherited method's,
// and a string function that ends without return (its empty result). Each runs 20,000 times.
TEST(ScriptCorpus, DiscardedStringResultsAreReleased) {
    const char* prelude = "string f(int i) { return inttostr(i, 3); }\n"
                          "string none(int i) { if (i < 0) return \"never\"; i = i + 7; }\n"
                          "object B { int n; }; string B::name() { return \"b\" + inttostr(n, 0); }\n"
                          "object D (B) { int m; }; string D::name() { inherited name(); return \"d\"; }\n"
                          "string (*fp)(int n, int d);\n";
    const struct {
        const char* Name;
        const char* Statement;
    } cases[] = {
        {"native", "inttostr(i, 0);"},        {"script function", "f(i);"},
        {"method", "o.n = i; o.name();"},     {"inherited method", "d.n = i; d.name();"},
        {"function pointer", "fp(i, 2);"},    {"dereferenced function pointer", "(*fp)(i, 1);"},
        {"ended without return", "none(i);"}, {"chosen by ?:", "i ? f(i) : inttostr(i, 0);"},
    };
    for (const auto& c : cases) {
        const int64_t before = LiveStringBlocks();
        const std::string source = std::string(prelude) +
                                   "void main() { int i; B o; D d; fp = inttostr;\n"
                                   "  for (i = 0; i < 20000; i++) { " +
                                   c.Statement + " }\n  printf(\"done\"); }";
        EXPECT_EQ("done", RunScript(source)) << c.Name;
        EXPECT_EQ(before, LiveStringBlocks()) << c.Name << ": string blocks left after 20,000 calls";
    }
}

// Large string arrays (global, local, and inside a structure) give every string back at the end,
// from release code of a fixed size: code per element made gigabytes for millions of strings.
TEST(ScriptCorpus, LargeStringArraysAreReleasedByALoop) {
    const int64_t before = LiveStringBlocks();
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    ASSERT_TRUE(engine->Compile(
        "string g[100000]; struct T { int n; string s[40]; string t; }; T h[30];\n"
        "int fill() { string l[5000]; int i; int n = 0;\n"
        "  for (i = 0; i < 5000; i++) { l[i] = \"l\" + inttostr(i, 0); n += length(l[i]); } return n; }\n"
        "void main() { int i; int j; int n = 0;\n"
        "  for (i = 0; i < 100000; i++) g[i] = \"g\" + inttostr(i, 0);\n"
        "  for (i = 0; i < 30; i++) { for (j = 0; j < 40; j++) h[i].s[j] = \"s\" + inttostr(j, 0); h[i].t = "
        "\"t\" + inttostr(i, 0); }\n"
        "  n = fill(); printf(g[99999], \" \", h[29].s[39], h[29].t, \" \", n); }\n",
        "arrays.qs"))
        << engine->ErrorText();
    EXPECT_LT(engine->CodeBlock().Size() - engine->CodeBlock().DataSize(), 20000u);
    engine->Run();
    EXPECT_EQ("g99999 s39t29 23890", engine->OutputText());
    EXPECT_EQ(before, LiveStringBlocks());
}

TEST(ScriptCorpus, CompileErrorsThroughTheEngineCarryTheScriptLine) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    EXPECT_FALSE(engine->Compile("int x;\n\ny = 1;", "prog.qs"));
    EXPECT_EQ("[prog.qs](3) Error: Variable not defined: y", engine->ErrorText());
}

// With a prelude in front of the script: the preprocessor's messages and __LINE__ count the script's
// lines; a warning ends the compile as an error does and nothing of the text before it runs; a
// byte-order mark starts a UTF-8 script.
TEST(ScriptCorpus, PreprocessingThroughTheEngine) {
    const struct {
        const char* Source;
        const char* Errors;  // the whole error text, or "" when it compiles
        const char* Printed; // what the run prints
    } cases[] = {
        {"int x;\n#error stop\n", "Error(file[p.qs][2]): stop", ""},
        {"printf(1);\n#foo\nprintf(2);\n", "Warning(file[p.qs][2]): undefined statement: foo", ""},
        {"printf(__LINE__);\n\nprintf(__LINE__, PRE);", "", "137"},
        {"int x;\nx = y\n;", "[p.qs](2) Error: Variable not defined: y", ""},
        {"\xEF\xBB\xBFint x = 5;\nprintf(x, \"\xC3\xA9\", __LINE__);", "",
         "5\xE9"
         "2"},
        {"\xEF\xBB\xBF\n\nint x = ;", "[p.qs](3) Error: Error in expression", ""},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TQivaScript> engine(new TQivaScript);
        engine->OnPredefine = [](TQivaScript&, std::string& prelude) {
            prelude = "#define PRE 7\nint pre;\n";
        };
        EXPECT_EQ(engine->Compile(c.Source, "dir/p.qs"), *c.Errors == 0) << c.Source;
        EXPECT_EQ(engine->ErrorText(), c.Errors) << c.Source;
        engine->Run();
        EXPECT_EQ(engine->OutputText(), c.Printed) << c.Source;
    }
}

} // namespace
