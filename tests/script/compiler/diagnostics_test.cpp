// Programs that must not compile: the exact error text, with the script's line.
#include "script_runner.h"

#include <gtest/gtest.h>

using script_test::TScriptRunner;

namespace {

std::string ErrorsOf(const std::string& source) {
    TScriptRunner r;
    if (r.Compile(source)) return "compiled";
    return r.Errors;
}

TEST(ScriptDiagnostics, ExactTextAndLine) {
    const struct {
        const char* Source;
        const char* Expected;
    } cases[] = {
        {"int x;\nx = y;", "[test.qs](2) Error: Variable not defined: y"},
        {"int x;\nint x;", "[test.qs](2) Error: Variable already defined"},
        {"int f(int a);\nint f(int a) { return a; }", "[test.qs](2) Error: Variable already defined"},
        {"int f() { int a; { int a; } }", "[test.qs](1) Error: Variable already defined"},
        {"int x;\n\n++x;", "[test.qs](3) Error: Unknown error"},
        {"int a; int b;\na = a * -b;", "[test.qs](2) Error: Error in expression"},
        {"int f(int a, int b) { return a; }\nf(1);", "[test.qs](2) Error: Invalid function parameters"},
        {"int x; x = 1\nx = 2;", "[test.qs](2) Error: ';' expected"},
        {"if x", "[test.qs](1) Error: '(' expected"},
        {"int x; if (x", "[test.qs](1) Error: ')' expected"},
        {"int a[x];", "[test.qs](1) Error: Number value expected"},
        {"int a; a[1] = 2;", "[test.qs](1) Error: Variable isn't a array"},
        {"float f; int i; i = f;", "[test.qs](1) Error: Wrong type"},
        {"float f; int i; i = 1.5 & 1;",
         "[test.qs](1) Error: Invalid float operation\r\n[test.qs](1) Error: Wrong type"},
        {"string s; s = s - s;", "[test.qs](1) Error: Illegal string operation"},
        {"string s; s = 5;", "[test.qs](1) Error: string expected"},
        {"int x; x.y = 1;", "[test.qs](1) Error: No struct"},
        {"enum { A };\nenum { A };", "[test.qs](2) Error: enum already defined"},
        {"int x;\nx:", "[test.qs](2) Error: Label name as a variable already defined"},
        {"goto back; back: ;", "[test.qs](1) Error: ';' expected"},
        {"void f() { again: again: ; }", "[test.qs](1) Error: Unknown error"},
        {"native int NotThere();", "[test.qs](1) Error: Native function/procedure not found"},
        {"int i = 0;\ndo i++; while (i < 5);", "[test.qs](2) Error: 'WHILE' expected"},
        {"int x; switch (x) { x = 1; }", "[test.qs](1) Error: 'case' expected"},
        {"struct S { int a; };\nstruct S { int b; };",
         "[test.qs](2) Error: Struct, union or object already defined"},
        {"packed int x;", "[test.qs](1) Error: Struct, union or object statement expected"},
        {"struct S { int a;", "[test.qs](1) Error: '}' expected"},
        {"int (*f)(int a);\nf(1, 2);", "[test.qs](2) Error: Invalid function parameters"},
        {"int (f)(int a);", "[test.qs](1) Error: Identifier expected"},
        {"int (*f(int a);", "[test.qs](1) Error: ')' expected"},
        {"int (*f);", "[test.qs](1) Error: '(' expected"},
        {"int x; (x);", "[test.qs](1) Error: Unknown error"},
        {"inherited;", "[test.qs](1) Error: Only in a method allowed"},
        {"string s; int n; n = 1 + s;", "[test.qs](1) Error: Illegal string operation"},
        {"string s; int n; n = n ? s : 1;", "[test.qs](1) Error: Wrong type"},
        {"struct A { int v; }; int A::f(int a, int b) { return a; }\n"
         "struct B (A) { int w; }; int B::f(int a) { return inherited; }",
         "[test.qs](2) Error: Invalid function parameters"},
        {"struct A { int a; }; void A::f() { inherited; }", "[test.qs](1) Error: No inherited call possible"},
        {"int x = 0x1.5;", "[test.qs](1) Error: A float number cann't be heximal"},
        {"int a; int b; int c; a = b ? c:b;",
         "[test.qs](1) Error: Error in expression\r\n[test.qs](1) Error: ':' expected"},
        {"int x; x = \"a\" + 1 #", "[test.qs](1) Error: ';' expected"},
        {"unknowntype x;", "[test.qs](1) Error: Variable not defined: unknowntype"},
        // the name after a function body is looked up outside the function
        {"void f() { int x; } x = 1;", "[test.qs](1) Error: Variable not defined: x"},
        {"struct A { int v; }; int A::get() { return v; } v = 1;",
         "[test.qs](1) Error: Variable not defined: v"},
        {"int x; x + 1;", "[test.qs](1) Error: '=' expected"},
        // a value of another type where a structure is required; an operator or a parenthesis there
        {"struct P { int x; }; P p; int i; p = i;", "[test.qs](1) Error: Struct expected"},
        {"struct P { int x; }; P p; p = 5;", "[test.qs](1) Error: Struct expected"},
        {"struct P { int x; }; P p; p = TRUE;", "[test.qs](1) Error: Struct expected"},
        {"struct P { int x; }; int f() { return 1; } P p; p = f();", "[test.qs](1) Error: Struct expected"},
        {"struct P { int x; }; P p; P q; p = (q);", "[test.qs](1) Error: Illegal struct operation"},
        {"struct P { int x; }; P p; p = \"s\";", "[test.qs](1) Error: Illegal struct operation"},
        {"struct P { int x; }; P p; P q; p = &q;", "[test.qs](1) Error: Illegal struct operation"},
        {"struct P { int x; }; P p; p += p;", "[test.qs](1) Error: Illegal struct operation"},
        {"struct P { int x; }; P f() { return 1; }", "[test.qs](1) Error: Struct expected"},
        {"struct P { int x; }; void g(P a) { } g(2);", "[test.qs](1) Error: Struct expected"},
        // an undefined name is named, and called it is a function; the line is the name's even when
        // the next token is on a later line
        {"int x;\nx = y\n;", "[test.qs](2) Error: Variable not defined: y"},
        {"int a;\n\nfoo (1);", "[test.qs](3) Error: Function not defined: foo"},
        {"int a;\na = 1 + foo(2)\n;", "[test.qs](2) Error: Function not defined: foo"},
        {"struct P { int x; }; P p;\np.go();", "[test.qs](2) Error: Function not defined: go"},
        {"int x; x = 1\n\n\nint y;", "[test.qs](4) Error: ';' expected"},
        // a literal without its closing quote ends the text: reported where it opens
        {"int x;\nstring s = \"abc;\nint y;\n", "[test.qs](2) Error: Unexpected file END"},
        {"printf('abc);\nint x;",
         "[test.qs](1) Error: Unexpected file END\r\n[test.qs](1) Error: ')' expected"},
        {"int x; if (x\n\n", "[test.qs](2) Error: ')' expected"}, // the end is on the last line
        // a method is defined outside its type: a body inside reports its first statement token
        {"struct S { int a;\nint f() { return a; } };", "[test.qs](2) Error: Type expected"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Expected, ErrorsOf(c.Source)) << c.Source;
}

// The recursive descent takes 10,000 nested blocks, statements and expressions (the compiler's own
// stack and the program's stack at run time both hold them); deeper nesting ends with one message.
TEST(ScriptDiagnostics, DeepNestingCompilesAndPastTheLimitEndsWithOneMessage) {
    auto repeat = [](const std::string& piece, int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += piece;
        return text;
    };
    const int n = 10000;
    const struct {
        const char* Name;
        std::string Source;
        const char* Output;
    } cases[] = {
        {"blocks", "int x; " + repeat("{", n) + "x = 7;" + repeat("}", n) + " printf(x);", "7"},
        {"if blocks", "int x; " + repeat("if (x == 0) {\n", n) + "x = 8;" + repeat("}\n", n) + " printf(x);",
         "8"},
        {"while loops", "int x = 1; " + repeat("while (x < 0) ", n) + "x = 2; printf(x);", "1"},
        {"sums in parentheses", "int x; x = " + repeat("1 + (", n) + "1" + repeat(")", n) + "; printf(x);",
         "10001"},
        {"string parentheses", "string s; s = " + repeat("(", n) + "\"ab\"" + repeat(")", n) + "; printf(s);",
         "ab"},
        {"negations", "int x; x = " + repeat("!", n) + "3; printf(x);", "1"},
    };
    for (const auto& c : cases) {
        TScriptRunner r;
        ASSERT_TRUE(r.Compile(c.Source)) << c.Name << ": " << r.Errors.substr(0, 200);
        EXPECT_EQ(c.Output, r.Run()) << c.Name;
    }
    // 199 nested `if` blocks once failed with "Error in expression"; past the limit the message is
    // one line, not followed by the parse errors of the levels that unwind
    for (const std::string& deep :
         {"int x; x = " + repeat("(", 200000) + "1" + repeat(")", 200000) + ";",
          "int x; " + repeat("if (x == 0) {\n", 100000), "int x; " + repeat("{", 200000)}) {
        TScriptRunner r;
        EXPECT_FALSE(r.Compile(deep));
        EXPECT_EQ(r.Errors.find("Error: nesting too deep"), r.Errors.find("Error:"))
            << r.Errors.substr(0, 200);
        EXPECT_EQ(r.Errors.find("Error:", r.Errors.find("Error:") + 1), std::string::npos)
            << r.Errors.substr(0, 200);
    }
}

TEST(ScriptDiagnostics, LocationsOfNativeLineAndUnmappedText) {
    TScriptRunner r;
    EXPECT_FALSE(r.Compile("x = 1;"));
    EXPECT_EQ("[test.qs](1) Error: Variable not defined: x", r.Errors);
}

TEST(ScriptDiagnostics, FuzzFindingsEndWithADiagnostic) {
    const char* inputs[] = {
        "struct A { int v; }; int A::get() { return ;} v struct B (A) { int w; }; int B::gRt() { return "
        "inherited "
        "get() + w; } B b; p\001",
        "int a[999999999999];",
        "if(\x1an",
        "",
    };
    for (const char* input : inputs) {
        TScriptRunner r;
        r.Compile(input);
    }
    // A failed compile builds no release code for its global string arrays: this one's took seconds
    // and 13 million fix-ups (a fuzz timeout).
    {
        TScriptRunner r;
        EXPECT_FALSE(r.Compile(" {string e[100xx71.5x]x0x"));
        EXPECT_NE(r.Errors.find("A float number cann't be heximal"), std::string::npos) << r.Errors;
        EXPECT_LT(r.Tables.Fixups.size(), 100u);
    }
    // the name table grows while an argument is parsed (hidden temporaries of nested calls): the
    // call in progress must not keep using its moved entry
    std::string nested =
        "string h(string s) { return s; }\nstruct A { int v; }; int A::f(string s) { return "
        "1; } struct B (A) { int w; }; int B::f(string s) { return inherited; }\nstring t = ";
    for (int i = 0; i < 300; ++i)
        nested += "h(";
    nested += "\"x\"";
    for (int i = 0; i < 300; ++i)
        nested += ")";
    nested += "; B b; printf(t, b.f(t));";
    TScriptRunner r;
    ASSERT_TRUE(r.Compile(nested)) << r.Errors;
    EXPECT_EQ("x1", r.Run());
    // nesting deeper than the parser takes ends with a diagnostic
    for (const char* open : {"(", "!", "{", "s = (", "if ("}) {
        std::string deep = "int x; string s; x = ";
        for (int i = 0; i < 100000; ++i)
            deep += open;
        TScriptRunner deepRunner;
        EXPECT_FALSE(deepRunner.Compile(deep));
    }
}

TEST(ScriptDiagnostics, ScannerEdgeCases) {
    // "/*/" is a complete comment; a?b :c compiles while a?b:c reads "b:" as a label
    TScriptRunner r;
    ASSERT_TRUE(r.Compile(
        "int x; int y; x=3;/*/ y=4; printf(x, y); int a = 1; int b = 2; int c = 3; printf(a?b :c);"))
        << r.Errors;
    EXPECT_EQ("342", r.Run());
}

} // namespace
