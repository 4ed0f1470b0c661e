// Self-checking script programs compiled and run for real; each row is a program and the exact
// text it prints.
#include "script_runner.h"

#include <gtest/gtest.h>

using script_test::TScriptRunner;

namespace {

struct TProgram {
    const char* Name;
    const char* Source;
    const char* Expected;
};

std::string RunProgram(const std::string& source, bool align = true) {
    TScriptRunner r;
    if (!r.Compile(source, align)) return "compile error: " + r.Errors;
    return r.Run();
}

TEST(ScriptPrograms, Integers) {
    const TProgram cases[] = {
        {"print", "printf(42);", "42"},
        {"arith",
         "int a = 7; int b = 3; printf(a + b, \" \", a - b, \" \", a * b, \" \", a / b, \" \", a % b);",
         "10 4 21 2 1"},
        {"precedence", "int a = 2; printf(a + 3 * 4, \" \", (a + 3) * 4);", "14 20"},
        {"leading minus", "int a = 3; int b = 4; printf(-a * b, \" \", -8 >> 1);", "-12 -4"},
        {"signed division", "int x = -7; int y = x / 2; int m = -2; int z = 7 % m; printf(y, \" \", z);",
         "-3 1"},
        {"logical shift", "int x = -8; printf(x >> 1);", "2147483644"},
        {"unsigned print", "unsigned int u = 4000000000; printf(u, \" \", 5, \" \", -5);", "4000000000 5 -5"},
        {"signed compare", "unsigned int a = 3000000000; printf(a > 1);", "0"},
        {"bitwise",
         "int a = 12; int b = 10; printf(a & b, \" \", a | b, \" \", a ^ b, \" \", ~a, \" \", !a, !0);",
         "8 14 6 -13 01"},
        {"and binds like times", "int a = 1; int b = 2; printf((a==1) && (b==2), \" \", (1 < 2) & (2 < 3));",
         "1 1"},
        {"byte widths",
         "byte b = 200; unsigned byte u = 200; shortint s = 70000; unsigned shortint us = 70000; printf(b, "
         "\" \", u, "
         "\" \", s, \" \", us);",
         "-56 200 4464 4464"},
        {"conditional", "int x = 5; int y = x ? 10 : 20; int z = (x < 3) ? 1 : 2; printf(y, \" \", z);",
         "10 2"},
        {"compound", "int a = 10; a += 5; a -= 3; a *= 2; a /= 4; a %= 4; a |= 8; a <<= 1; printf(a);", "20"},
        {"inc dec", "int a = 1; a++; a++; a--; int b = a++; printf(a, \" \", b, \" \", ++a);", "3 2 4"},
        {"literal chars", "int a = 'A'; int b = 'AB'; printf(a, \" \", b);", "65 16961"},
        {"hex", "printf(0x1F, \" \", 12x5, \" \", 0x);", "31 197 0"},
        {"constants", "printf(true, false, TRUE, NULL);", "1010"},
    };
    for (const TProgram& c : cases)
        EXPECT_EQ(c.Expected, RunProgram(c.Source)) << c.Name;
}

TEST(ScriptPrograms, ControlFlow) {
    const TProgram cases[] = {
        {"if else",
         "int a = 2; if (a == 2) printf(1); else printf(2); if (a) { printf(3); } else { printf(4); }", "13"},
        {"while", "int i = 0; int s = 0; while (i < 10) { s += i; i++; } printf(s);", "45"},
        {"while break", "int i = 0; while (1) { i++; if (i == 5) break; } printf(i);", "5"},
        {"do", "int i = 0; do { i++; } while (i < 10); printf(i); do i++ while (i < 15); printf(\" \", i);",
         "10 15"},
        {"for", "int s = 0; for (int i = 0; i < 5; i++) s += i; printf(s);", "10"},
        {"for two", "int i; int j; int n = 0; for (i = 0, j = 10; i < j; i++, j--) { n++; } printf(n);", "5"},
        {"for continue",
         "int s = 0; int i; for (i = 0; i < 10; i++) { if (i % 2) continue; s += i; } printf(s);", "20"},
        {"switch",
         "int a; int x = 1; switch (x) { case 1: a = 1; case 2: a = 2; break; default: a = 3; } printf(a);",
         "2"},
        {"switch default",
         "int a; int x = 9; switch (x) { case 1: a = 1; break; default: a = 3; } printf(a);", "3"},
        {"switch none", "int a = 7; int x = 9; switch (x) { case 1: a = 1; break; } printf(a);", "7"},
        {"conditional statement", "int a; int flag = 1; flag ? a = 1 : a = 2; printf(a);", "1"},
        {"goto", "int i = 0; again: i++; if (i < 3) goto again; printf(i);", "3"},
        {"block without semicolon", "int x; { x = 1 } printf(x);", "1"},
        {"asm", "asm { anything here } printf(1);", "1"},
        {"top-level return", "printf(1); return; printf(2);", "1"},
    };
    for (const TProgram& c : cases)
        EXPECT_EQ(c.Expected, RunProgram(c.Source)) << c.Name;
}

TEST(ScriptPrograms, Functions) {
    const TProgram cases[] = {
        {"call", "int add(int a, int b) { return a + b; } printf(add(2, 3));", "5"},
        {"argument order", "int sub(int a, int b) { return a - b; } printf(sub(10, 3));", "7"},
        {"stdcall", "stdcall int sub(int a, int b) { return a - b; } printf(sub(10, 3));", "7"},
        {"recursion",
         "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } printf(fib(20));", "6765"},
        {"locals zero", "int f() { int x; x++; return x; } printf(f(), f());", "11"},
        {"main", "int g = 1; void main() { printf(g); } g = 2;", "2"},
        {"break leaves function", "int f() { int i = 1; break; return 5; } printf(f() == 5);", "0"},
        {"globals and locals", "int x = 5; int f(int x) { int y = x * 2; return y; } printf(f(3), x);", "65"},
        {"static local", "int f() { static int n = 0; n++; return n; } printf(f(), f());", "11"},
        {"native default order", "printf(TestSub(10, 4));", "6"},
        {"native stdcall", "printf(TestTwice(21));", "42"},
        {"byte parameter", "int f(byte b) { return b; } printf(f(200));", "-56"},
        {"function address", "int f() { return 1; } int p = &f; printf(p != 0);", "1"},
        {"array parameters receive the address",
         "int sum(int a[4], int n) { int s = 0; int i; for (i = 0; i < n; i++) s += a[i]; a[0] = 9; return "
         "s; }\n"
         "struct P { int x; int y; }; int ys(P ps[2]) { return ps[0].y + ps[1].y; }\n"
         "int v[4]; v[0] = 1; v[1] = 2; v[2] = 3; v[3] = 4; P q[2]; q[0].y = 5; q[1].y = 6;\n"
         "printf(sum(v, 4), \" \", sum(v, 2), \" \", ys(q));",
         "10 11 11"},
    };
    for (const TProgram& c : cases)
        EXPECT_EQ(c.Expected, RunProgram(c.Source)) << c.Name;
}

} // namespace

namespace {

TEST(ScriptPrograms, ArraysPointersAndAggregates) {
    const TProgram cases[] = {
        {"global array", "int a[10]; int i; for (i = 0; i < 10; i++) a[i] = i * i; printf(a[3] + a[9]);",
         "90"},
        {"local array",
         "int f() { byte b[5]; int i; for (i = 0; i < 5; i++) b[i] = i + 1; return b[0] + b[4]; } "
         "printf(f());",
         "6"},
        {"short array", "shortint s[4]; s[2] = -5; printf(s[2], \" \", sizeof(s));", "-5 8"},
        {"pointer", "int x = 5; int *p; p = &x; *p = 7; printf(x, \" \", *p);", "7 7"},
        {"pointer index", "int a[4]; int *p[4]; p = &a; *p[2] = 9; printf(a[2]);", "9"},
        {"pointer step", "int a[4]; a[1] = 11; int *p; p = &a; p++; printf(*p);", "11"},
        {"struct", "struct P { int x; int y; }; P p; p.x = 3; p.y = 4; printf(p.x * p.y, \" \", sizeof(P));",
         "12 8"},
        {"struct pointer",
         "struct P { int x; int y; }; P p; P *q; q = &p; q->y = 8; q.x = 2; printf(p.y, p.x);", "82"},
        {"array of structs",
         "struct P { int x; byte y; }; P a[3]; int i; for (i = 0; i < 3; i++) { a[i].x = i; a[i].y = 10 + i; "
         "} "
         "printf(a[2].x, a[1].y);",
         "211"},
        {"struct copy", "struct P { int x; int y; }; P a; P b; a.x = 1; a.y = 2; b = a; printf(b.x, b.y);",
         "12"},
        {"nested struct",
         "struct A { int u; int v; }; struct B { int w; A a; }; B b; b.a.v = 6; b.w = 1; printf(b.a.v, b.w, "
         "sizeof(B));",
         "6112"},
        {"union", "union U { int i; byte b; }; U u; u.i = 258; printf(u.b, \" \", sizeof(U));", "2 4"},
        {"packed",
         "packed struct B { byte x; byte y; }; struct A { byte x; byte y; }; printf(sizeof(B), sizeof(A));",
         "28"},
        {"inheritance",
         "struct A { int a; }; struct B { int b; }; struct C (A, B) { int z; }; C c; c.a = 1; c.b = 2; c.z = "
         "3; "
         "printf(c.a, c.b, c.z, sizeof(C));",
         "12312"},
        {"struct result",
         "struct P { int x; int y; int z; }; P make(int v) { P r; r.x = v; r.z = v * 2; return r; } P q; q = "
         "make(4); printf(q.x, q.z);",
         "48"},
        {"struct argument",
         "struct P { int x; int y; }; int sum(P p) { return p.x + p.y; } P a; a.x = 3; a.y = 4; "
         "printf(sum(a));",
         "7"},
        {"method",
         "struct Counter { int n; }; void Counter::add(int k) { n += k; } int Counter::get() { return n; } "
         "Counter c; "
         "c.add(5); c.add(2); printf(c.get());",
         "7"},
        {"method this",
         "struct P { int x; }; int P.twice() { return this.x * 2; } P p; p.x = 21; printf(p.twice());", "42"},
        {"inherited",
         "struct A { int v; }; int A::f() { return v + 1; } struct B (A) { int w; }; int B::f() { return "
         "inherited f() "
         "* 10; } B b; b.v = 4; printf(b.f());",
         "50"},
        {"enum", "enum { X = 5, Y, Z = 5, W }; printf(X, Y, Z, W);", "5657"},
        {"sizeof",
         "int a[10]; int *p; byte b[10]; printf(sizeof(shortint), sizeof(p), sizeof(b), sizeof(*p));",
         "24104"},
        {"char pointer", "char *s = \"hello\"; printf(s, \" \", *s[1]);", "hello 101"},
        {"char print", "char c = 'A'; printf(c, c + 1);", "AB"},
        // an element or member of type char prints as a character too
        {"char element and member",
         "char ca[2]; ca[0] = 104; ca[1] = 105; struct S { int n; char c; char *t; }; S s; s.c = 'x'; "
         "s.t = \"yz\"; S *q; q = &s; char *p = \"pq\"; printf(ca[0], ca[1] + 1, s.c, q->c, s.t, p[1], s.n);",
         "hjxxyzq0"},
    };
    for (const TProgram& c : cases)
        EXPECT_EQ(c.Expected, RunProgram(c.Source)) << c.Name;
}

TEST(ScriptPrograms, Floats) {
    const TProgram cases[] = {
        {"literal", "float f = 1.5; printf(f);", "1.5"},
        {"arith", "float f = 1.5; float g = 2.25; printf(f + g, \" \", f * g, \" \", g - f, \" \", g / f);",
         "3.75 3.375 0.75 1.5"},
        {"int to float", "float f = 3; int i = 2; float g = f * i; printf(g, \" \", i * f);", "6 6"},
        {"swallow", "int x = 2; float f = 3.0; printf(x * f + 1, \" \", x - f + 1);", "8 -2"},
        {"compare", "float f = 1.5; printf(f < 2, f > 2, 3.0 < 4, f == 1.5);", "1011"},
        {"step", "float f = 1.5; f++; f++; f--; printf(f);", "2.5"},
        {"compound", "float f = 1; f += 2; f *= 3; f -= 1; f /= 4; printf(f);", "2"},
        {"function", "float half(float v) { return v / 2; } printf(half(5));", "2.5"},
        {"negative", "float f = 2; float g = -f * 3; printf(g);", "-6"},
        {"tenth", "float f = 0.1; printf(f * 10);", "1"},
        {"operands in memory and results in st(0)",
         "float a = 1.5; float b = 4; float c = 2 - (a * b); float d = (a + b) / (b - a); float e = 10 / (a "
         "* 2);\n"
         "printf(c, \" \", d, \" \", e, \" \", a * b * 0.5 - 1, \" \", (a < b) + (b < a), \" \", b / a > 2);",
         "-4 2.2 3.33333 2 1 1"},
        {"frame operands",
         "float sq(float x) { float y = x * x + 1; y = y * 2; return y / 4; } printf(sq(3));", "5"},
    };
    for (const TProgram& c : cases)
        EXPECT_EQ(c.Expected, RunProgram(c.Source)) << c.Name;
}

TEST(ScriptPrograms, Strings) {
    const TProgram cases[] = {
        {"literal", "string s = \"abc\"; printf(s);", "abc"},
        {"concat", "string a = \"ab\"; string b = \"cd\"; string c = a + b + \"e\"; printf(c);", "abcde"},
        {"append", "string s = \"a\"; int i; for (i = 0; i < 3; i++) s += \"b\"; printf(s);", "abbb"},
        {"compare", "string a = \"abc\"; string b = \"abd\"; printf(a == b, a < b, a != b, a == \"abc\");",
         "0111"},
        {"char", "string s = \"xyz\"; char c = 'q'; string t = s[1] + c; printf(t);", "yq"},
        {"char write", "string s = \"xyz\"; s = s + \"\"; s[0] = 'A'; printf(s);", "Ayz"},
        {"function", "string twice(string s) { return s + s; } printf(twice(\"ab\"));", "abab"},
        {"local", "string f() { string t = \"in\"; t += \"side\"; return t; } printf(f());", "inside"},
        {"struct member", "struct N { string name; int id; }; N n; n.name = \"bob\"; printf(n.name);", "bob"},
        {"escapes", "printf(\"a\\tb\\x41\\q\");", "a\tbAq"},
        {"struct copy with strings",
         "struct N { string name; int id; }; N a; N b; string x = \"o\"; a.name = \"b\" + x + \"b\"; b = a; "
         "a.name "
         "= \"z\"; printf(b.name, a.name);",
         "bobz"},
        {"struct result with strings",
         "struct N { string name; int id; }; N make(string s) { N r; r.name = s + \"!\"; return r; } N m; m "
         "= "
         "make(\"hi\"); m = make(\"yo\"); printf(m.name);",
         "yo!"},
        {"struct argument with strings",
         "struct N { string name; int id; }; int len(N n) { n.name += \"x\"; printf(n.name); return 1; } N "
         "a; "
         "a.name = "
         "\"ab\" + a.name; printf(len(a), a.name);",
         "abx1ab"},
        {"string parameter assigned",
         "int f(string s) { s = \"new\" + s; printf(s); return 1; } string t = \"ab\"; t += "
         "\"c\"; printf(f(t), t);",
         "newabc1abc"},
    };
    for (const TProgram& c : cases) {
        script_test::LiveStrings = 0;
        EXPECT_EQ(c.Expected, RunProgram(c.Source)) << c.Name;
        EXPECT_EQ(0, script_test::LiveStrings) << c.Name << ": strings left";
    }
}

TEST(ScriptPrograms, FunctionPointers) {
    const TProgram cases[] = {
        {"variable, &f, bare f and (*p)",
         "int add(int a, int b) { return a + b; } int sub(int a, int b) { return a - b; }\n"
         "int (*op)(int a, int b); op = &add; int x = op(5, 3); op = sub;\n"
         "printf(x, \" \", op(5, 3), \" \", (*op)(10, 1), \" \", (op)(2, 2) * 10);",
         "8 2 9 0"},
        {"parameter",
         "int twice(int v) { return v * 2; } int apply(int (*f)(int), int v) { return f(v) + 1; }\n"
         "printf(apply(twice, 20), \" \", apply(&twice, 1));",
         "41 3"},
        {"field, pointer to struct and array",
         "int inc(int v) { return v + 1; } int neg(int v) { return -v; }\n"
         "struct Op { int k; int (*run)(int v); }; Op o; o.run = &neg; Op *p; p = &o;\n"
         "int (*table[2])(int); table[0] = inc; table[1] = neg; int i; int s = 0;\n"
         "for (i = 0; i < 2; i++) s += table[i](10);\n"
         "printf(o.run(4), \" \", p->run(5), \" \", s, \" \", sizeof(table), sizeof(o));",
         "-4 -5 1 88"},
        {"statements, stdcall and an initializer",
         "int n = 0; void bump(int k) { n += k; } void (*f)(int); f = bump; f(2); (*f)(3);\n"
         "stdcall int sub(int a, int b) { return a - b; } stdcall int (*g)(int, int) = sub;\n"
         "printf(n, \" \", g(10, 4));",
         "5 6"},
        {"float and string results",
         "float half(float v) { return v / 2; } string tag(string s) { return \"<\" + s + \">\"; }\n"
         "float (*h)(float); string (*t)(string); h = half; t = tag; string r = t(\"a\") + t(\"b\");\n"
         "printf(h(3), \" \", r, \" \", h(1) * 4, \" \", t(r));",
         "1.5 <a><b> 2 <<a><b>>"},
        {"recursion through a pointer",
         "int (*self)(int); int fact(int n) { if (n < 2) return 1; return n * self(n - 1); }\n"
         "self = fact; printf(self(5));",
         "120"},
        {"large struct result",
         "struct P { int x; int y; int z; }; P mk(int v) { P r; r.x = v; r.z = v + 1; return r; }\n"
         "P (*m)(int v); m = mk; P q; q = m(4); printf(q.x, q.z);",
         "45"},
        {"a null pointer calls nothing", "int (*f)(int); float (*g)(); printf(f(3), \" \", g());", "0 0"},
    };
    for (const TProgram& c : cases) {
        script_test::LiveStrings = 0;
        EXPECT_EQ(c.Expected, RunProgram(c.Source)) << c.Name;
        EXPECT_EQ(0, script_test::LiveStrings) << c.Name << ": strings left";
    }
}

TEST(ScriptPrograms, BareInheritedPassesTheMethodsParameters) {
    const TProgram cases[] = {
        {"statement",
         "struct Base { int n; }; void Base::add(int k) { n += k; }\n"
         "struct D (Base) { int m; }; void D::add(int k) { inherited; m += k * 2; }\n"
         "D d; d.add(5); d.add(1); printf(d.n, \" \", d.m);",
         "6 12"},
        {"in an expression, with a string and a float",
         "struct A { int v; }; int A::f(int k, string s, float g) { printf(s, g, \" \"); return v + k; }\n"
         "struct B (A) { int w; }; int B::f(int k, string s, float g) { s += \"!\"; return inherited * 10; "
         "}\n"
         "B b; b.v = 4; string t = \"x\"; printf(b.f(3, t + \"y\", 0.5), t);",
         "xy!0.5 70x"},
        {"second base: this adjusted",
         "struct X { int a; }; struct Y { int b; }; int Y::get(int k) { return b + k; }\n"
         "struct Z (X, Y) { int c; }; int Z::get(int k) { return inherited + 100; }\n"
         "Z z; z.b = 7; printf(z.get(1));",
         "108"},
        {"string result",
         "struct A { int v; }; string A::name(string s) { return s + \"A\"; }\n"
         "struct B (A) { int w; }; string B::name(string s) { return inherited + \"B\"; }\n"
         "B b; printf(b.name(\"-\"));",
         "-AB"},
    };
    for (const TProgram& c : cases) {
        script_test::LiveStrings = 0;
        EXPECT_EQ(c.Expected, RunProgram(c.Source)) << c.Name;
        EXPECT_EQ(0, script_test::LiveStrings) << c.Name << ": strings left";
    }
}

TEST(ScriptPrograms, MixedModes) {
    const TProgram cases[] = {
        {"?: with an integer and a float branch",
         "int x = 0; int y = 1; float f = x ? 1 : 2.5; float g = y ? 1 : 2.5; float h = x ? 1.5 : 2;\n"
         "printf(f, \" \", g, \" \", h, \" \", y ? 3 : 0.5, \" \", (y ? 3 : 0.5) / 2);",
         "2.5 1 2 3 1.5"},
        {"?: in float mode",
         "float a = 1.5; float c = 0.4; float r = a * (c ? 10 : 2);\n"
         "printf(r, \" \", a + ((c < 1) ? 1 : 0.25), \" \", a + ((c > 1) ? 1 : 0.25));",
         "3 2.5 1.75"},
        {"?: with string branches",
         "string s = \"yes\"; string t = \"no\"; int k = 0; printf(k ? s : t, k + 1 ? s : t);", "noyes"},
        {"a string in the middle of an integer expression",
         "string s = \"ab\"; string name() { return \"x\"; }\n"
         "int n = 1 + s == \"ab\"; int m = 10 * s < \"b\"; int k = 2 + name() == \"x\"; int z = 5 - s > "
         "\"zz\";\n"
         "printf(n, \" \", m, \" \", k, \" \", z);",
         "2 10 3 5"},
    };
    for (const TProgram& c : cases) {
        script_test::LiveStrings = 0;
        EXPECT_EQ(c.Expected, RunProgram(c.Source)) << c.Name;
        EXPECT_EQ(0, script_test::LiveStrings) << c.Name << ": strings left";
    }
}

} // namespace
