// The worked examples of the C99 macro-replacement clause (6.10.3.5, EXAMPLES 3, 4, 5 and 7). Each
// case gives the standard's result token for token, except where this preprocessor deliberately
// differs; those cases say which difference applies and expect this preprocessor's result.
#include "common/temp_dir.h"
#include "preprocess_helper.h"

#include <gtest/gtest.h>

namespace {

const char kExample3[] = "#define x 3\n"
                         "#define f(a) f(x * (a))\n"
                         "#undef x\n"
                         "#define x 2\n"
                         "#define g f\n"
                         "#define z z[0]\n"
                         "#define h g(~\n"
                         "#define m(a) a(w)\n"
                         "#define w 0,1\n"
                         "#define t(a) a\n"
                         "#define p() int\n"
                         "#define q(x) x\n"
                         "#define r(x,y) x ## y\n"
                         "#define str(x) # x\n";

struct TExampleCase {
    const char* input;
    const char* expected; // tokens of the output, or the error message
    bool error;
};

void Check(const char* definitions, const TExampleCase& c) {
    TPreprocessed p = PreprocessText(std::string(definitions) + c.input + "\n");
    if (c.error) {
        EXPECT_FALSE(p.Ok) << c.input;
        EXPECT_NE(p.Error.find(c.expected), std::string::npos) << c.input << "\n" << p.Error;
    } else {
        EXPECT_TRUE(p.Ok) << c.input << "\n" << p.Error << p.Warning;
        EXPECT_EQ(JoinTokens(p.Output), JoinTokens(c.expected)) << c.input;
    }
}

TEST(C99Examples, Example3) {
    const TExampleCase cases[] = {
        // As the standard has it.
        {"f(y+1) + f(f(z)) %", "f(2 * (y+1)) + f(2 * (f(2 * (z[0])))) %", false},
        {"g(x+(3,4)-w) | h 5) &", "f(2 * (2+(3,4)-0,1)) | f(2 * (~ 5)) &", false},
        {"i[] = { q(1), r(2,3), r(4,), r(,5), r(,) };", "i[] = { 1, 23, 4, 5, };", false},
        {"char c[2][6] = { str(hello) };", "char c[2][6] = { \"hello\" };", false},
        // Difference: a function-like macro name not followed by '(' is an error. The standard's
        // t(t(g)(0) + t)(1) gives f(2 * (0)) + t(1); here g expands to f, which meets ')'.
        {"t(t(g)(0) + t)(1);", "Error(file[t.qs][15]): f: missing (", true},
        // Same difference: m's argument f is followed by ')'; the standard gives f(2 * (0,1)).
        {"m\n(f)", "f: missing (", true},
        // Same difference: m(m) gives m(0,1) in the standard.
        {"m(m);", "m: missing (", true},
        // Difference: p() with an empty parameter list is object-like, so p() becomes int().
        {"p() i[] = {};", "int() i[] = {};", false},
        // Difference: q() passes zero arguments to a one-parameter macro (the standard: one empty).
        {"i[q()];", "q: Wrong amount of parameters", true},
        // Same difference for str(): the standard gives "".
        {"str()", "str: Wrong amount of parameters", true},
    };
    for (const TExampleCase& c : cases)
        Check(kExample3, c);
}

const char kExample4[] = "#define str(s) # s\n"
                         "#define xstr(s) str(s)\n"
                         "#define debug(s, t) printf(\"x\" # s \"= %d, x\" # t \"= %s\", \\\n"
                         " x ## s, x ## t)\n"
                         "#define INCFILE(n) vers ## n\n"
                         "#define glue(a, b) a ## b\n"
                         "#define xglue(a, b) glue(a, b)\n"
                         "#define HIGHLOW \"hello\"\n"
                         "#define LOW LOW \", world\"\n";

TEST(C99Examples, Example4) {
    const TExampleCase cases[] = {
        {"debug(1, 2);", "printf(\"x\" \"1\" \"= %d, x\" \"2\" \"= %s\", x1, x2);", false},
        // Difference: stringizing escapes ' and every backslash, also outside literals. The standard
        // gives "strncmp(\"abc\\0d\", \"abc\", '\\4') == 0" ": @\n".
        {"fputs(str(strncmp(\"abc\\0d\", \"abc\", '\\4') // this goes away\n == 0) str(: @\\n), s);",
         "fputs(\"strncmp(\\\"abc\\\\0d\\\", \\\"abc\\\", \\'\\\\4\\') == 0\" \": @\\\\n\", s);", false},
        // Difference: arguments are expanded before ##, so LOW is already LOW ", world" when it is
        // joined to HIGH. The standard gives "hello";.
        {"glue(HIGH, LOW);", "\"hello\" \", world\";", false},
        {"xglue(HIGH, LOW)", "\"hello\" \", world\"", false},
    };
    for (const TExampleCase& c : cases)
        Check(kExample4, c);
}

TEST(C99Examples, Example4IncludeThroughMacros) {
    // #include xstr(INCFILE(2).h) names "vers2.h" after replacement.
    TTempDir dir;
    dir.Write("vers2.h", "int version = 2;\n");
    const std::string main =
        dir.Write("main.qs", std::string(kExample4) + "#include xstr(INCFILE(2).h)\nend\n");
    TPreprocessed p = PreprocessText(dir.Read("main.qs"), main);
    ASSERT_TRUE(p.Ok) << p.Error;
    EXPECT_EQ(JoinTokens(p.Output), "int version = 2 ; end");
    ASSERT_EQ(p.Run.Sources.size(), 5u); // main, the macros xstr, INCFILE and str, the file as named
    EXPECT_TRUE(Ucs4EqualsText(p.Run.Sources.back().Name, "vers2.h"));
}

TEST(C99Examples, Example5) {
    Check("#define t(x,y,z) x ## y ## z\n",
          {"int j[] = { t(1,2,3), t(,4,5), t(6,,7), t(8,9,),\n t(10,,), t(,11,), t(,,12), t(,,) };",
           "int j[] = { 123, 45, 67, 89, 10, 11, 12, };", false});
}

TEST(C99Examples, Example7) {
    const char definitions[] = "#define debug(...) fprintf(stderr, __VA_ARGS__)\n"
                               "#define showlist(...) puts(#__VA_ARGS__)\n"
                               "#define report(test, ...) ((test)?puts(#test):\\\n"
                               " printf(__VA_ARGS__))\n";
    const TExampleCase cases[] = {
        {"debug(\"Flag\");", "fprintf(stderr, \"Flag\");", false},
        {"debug(\"X = %d\\n\", x);", "fprintf(stderr, \"X = %d\\n\", x);", false},
        // Difference: the variadic arguments are joined by ',' without the blanks that followed
        // the commas; the standard gives puts("The first, second, and third items.");.
        {"showlist(The first, second, and third items.);", "puts(\"The first,second,and third items.\");",
         false},
        {"report(x>y, \"x is %d but y is %d\", x, y);",
         "((x>y)?puts(\"x>y\"): printf(\"x is %d but y is %d\", x, y));", false},
    };
    for (const TExampleCase& c : cases)
        Check(definitions, c);
}

} // namespace
