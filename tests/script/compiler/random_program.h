// Random programs in the part of the script language whose meaning equals C: int, byte and
// shortint variables, arrays, a structure, loops, if/else, recursion, + - * / % & | ^ << >>,
// comparisons, ! ~ and ?: . Every binary operation is parenthesised (the script language binds &
// and | like *), negation is written 0 - x, divisors are never 0, right shifts see non-negative
// values (>> is a logical shift in the script language), and && || are not used (they do not
// short-circuit there). The same program is produced as script text and as C text.
#pragma once
#include <cstdint>
#include <random>
#include <string>

namespace script_test {

// Each statement or expression is built once as a string and given to Both, so the two texts can
// differ only in the frames written by MakeBatch and Program. Program calls Statement, which nests
// through Block and draws its operands from Expr. Expressions contain no assignments and call only
// rec, which touches no variables, so evaluation order cannot change a result.
class TRandomProgram {
  public:
    explicit TRandomProgram(uint32_t seed) : Rng(seed) {}

    std::string Script, C;

    // A batch of `count` independent programs as functions p0..pN called in order by main.
    void MakeBatch(int count) {
        // The factor 3 and the added n make the result depend on every level and its order: rec(2,
        // 5) calls rec(1, 17), then rec(0, 52), which returns 52.
        const std::string common =
            "int rec(int n, int m) { if (n < 1) return m; return rec(n - 1, ((m * 3) + n)); }\n";
        // Plain assignment drops an earlier batch, but Rng is not reseeded, so a second call
        // continues the random sequence.
        Script = "struct S { int p; int q; };\n" + common;
        C = "#include <stdio.h>\nstruct S { int p; int q; };\n" + common;
        for (int i = 0; i < count; ++i)
            Program("p" + std::to_string(i));
        Script += "void main() {\n";
        C += "int main(void) {\n";
        for (int i = 0; i < count; ++i)
            Both("p" + std::to_string(i) + "();\n", "p" + std::to_string(i) + "();\n");
        Script += "}\n";
        C += "return 0;\n}\n";
    }

  private:
    std::mt19937 Rng;
    // Number of Expr calls now open; it is back at 0 whenever a statement's expression is
    // finished.
    int Depth = 0;

    // Gives 0 to n - 1; n must be above 0 because it is the divisor.
    int Pick(int n) { return static_cast<int>(Rng() % static_cast<uint32_t>(n)); }
    void Both(const std::string& s, const std::string& c) {
        Script += s;
        C += c;
    }

    // These are the only scalars that statements may assign. A new name needs a declaration in
    // both texts in Program and a larger Pick in Var.
    static constexpr const char* kVars[] = {"v0", "v1", "v2", "v3", "b0", "h0"};

    std::string Var() { return kVars[Pick(6)]; }

    std::string Expr() {
        ++Depth;
        std::string e;
        // Levels 1 to 4 use all the forms. From level 5 only leaves remain, and just the array
        // index can still recurse, with a chance of one in eight per level, so nesting soon ends.
        const int choice = Depth > 4 ? Pick(4) : Pick(16);
        switch (choice) {
        // A quarter of the literals span 0 to 2147483647 and the rest stay below 100; none carries
        // a minus sign.
        case 0: e = std::to_string(Pick(4) == 0 ? static_cast<int>(Rng() & 0x7FFFFFFF) : Pick(100)); break;
        case 1:
        case 2: e = Var(); break;
        // The mask keeps the index inside a[8] even for negative values: -1 & 7 is 7 and 13 & 7 is
        // 5.
        case 3: e = Pick(2) ? "s.p" : "a[(" + Expr() + " & 7)]"; break;
        case 4: e = "(0 - " + Expr() + ")"; break;
        case 5: e = "(~" + Expr() + ")"; break;
        case 6: e = "(!" + Expr() + ")"; break;
        case 7: {
            static const char* const ops[] = {"+", "-", "*", "&", "|", "^"};
            e = "(" + Expr() + " " + ops[Pick(6)] + " " + Expr() + ")";
            break;
        }
        // a signed variable first makes the division signed, as in C
        case 8:
            // The divisor lies between 1 and 16: -7 gives (-7 & 15) + 1 = 10. It is thus neither 0
            // nor -1, which also rules out the overflow of the smallest int divided by -1.
            e = "(((v3 - v3) + " + Expr() + ")" + (Pick(2) ? " / " : " % ") + "((" + Expr() + " & 15) + 1))";
            break;
        case 9: e = "(" + Expr() + " << " + std::to_string(Pick(32)) + ")"; break;
        // Masking clears the sign bit, so -1 shifted by 4 becomes 2147483647 >> 4 = 134217727 for
        // a logical and an arithmetic shift alike.
        case 10: e = "((" + Expr() + " & 2147483647) >> " + std::to_string(Pick(32)) + ")"; break;
        case 11: {
            static const char* const rel[] = {"<", "<=", ">", ">=", "==", "!="};
            e = "(" + Expr() + " " + rel[Pick(6)] + " " + Expr() + ")";
            break;
        }
        case 12: e = "((" + Expr() + ") ? " + Expr() + " : " + Expr() + ")"; break;
        // The first argument is at most 3, which limits the recursion to four calls.
        case 13: e = "rec(" + std::to_string(Pick(4)) + ", " + Expr() + ")"; break;
        default: e = "(" + Expr() + " + " + Expr() + ")"; break;
        }
        --Depth;
        return e;
    }

    void Statement(int nest) {
        // Compound statements appear only at nest 0 and 1, so the bodies at nest 2 hold simple
        // statements and the recursion through Block ends.
        const int choice = nest > 1 ? Pick(5) : Pick(8);
        switch (choice) {
        case 0:
        case 1: {
            const std::string v = Var(), e = Expr();
            Both(v + " = " + e + ";\n", v + " = " + e + ";\n");
            break;
        }
        case 2: {
            const std::string i = Expr(), e = Expr();
            Both("a[(" + i + " & 7)] = " + e + ";\n", "a[(" + i + " & 7)] = " + e + ";\n");
            break;
        }
        case 3: {
            const std::string e = Expr();
            const char* f = Pick(2) ? "s.p" : "s.q";
            Both(std::string(f) + " = " + e + ";\n", std::string(f) + " = " + e + ";\n");
            break;
        }
        case 4: {
            // Division and shifts are left out because their right side would need the limits that
            // Expr builds in.
            static const char* const ops[] = {"+=", "-=", "*=", "^=", "|="};
            const std::string v = Var(), op = ops[Pick(5)], e = Expr();
            Both(v + " " + op + " " + e + ";\n", v + " " + op + " " + e + ";\n");
            break;
        }
        case 5: {
            const std::string c = Expr();
            Both("if (" + c + ") {\n", "if (" + c + ") {\n");
            Block(nest + 1);
            Both("} else {\n", "} else {\n");
            Block(nest + 1);
            Both("}\n", "}\n");
            break;
        }
        case 6: {
            // The nest level in the counter's name keeps an inner loop from resetting the outer
            // one. Counters are not in kVars, so no generated assignment can change them and each
            // loop runs 1 to 4 times.
            const std::string i = "i" + std::to_string(nest), n = std::to_string(1 + Pick(4));
            Both("for (" + i + " = 0; " + i + " < " + n + "; " + i + "++) {\n",
                 "for (" + i + " = 0; " + i + " < " + n + "; " + i + "++) {\n");
            Block(nest + 1);
            Both("}\n", "}\n");
            break;
        }
        default: {
            const std::string w = "w" + std::to_string(nest), n = std::to_string(1 + Pick(3));
            Both(w + " = 0;\nwhile (" + w + " < " + n + ") {\n",
                 w + " = 0;\nwhile (" + w + " < " + n + ") {\n");
            Block(nest + 1);
            // The increment comes after the whole body, which contains no jump that could skip it.
            Both(w + "++;\n}\n", w + "++;\n}\n");
            break;
        }
        }
    }

    void Block(int nest) {
        // One to three statements, so a block is never empty.
        const int n = 1 + Pick(3);
        for (int k = 0; k < n; ++k)
            Statement(nest);
    }

    void Program(const std::string& name) {
        const std::string x = std::to_string(Pick(50)), y = std::to_string(Pick(1000));
        // The script declares a and s without initial values while the C text sets them to zero,
        // so equal output depends on the script language zeroing its locals.
        Script +=
            "void " + name + "() {\nint v0 = " + x + "; int v1 = " + y +
            "; int v2 = 0; int v3 = 7; byte b0 = 0; shortint h0 = 0; int a[8]; S s; int i0; int i1; int i2; "
            "int w0; int w1; int w2;\n";
        // The types must keep the same widths as in the script: storing 300 in b0 leaves 44 in a
        // signed char.
        C += "void " + name + "(void) {\nint v0 = " + x + "; int v1 = " + y +
             "; int v2 = 0; int v3 = 7; signed char b0 = 0; short h0 = 0; int a[8] = {0}; struct S s = {0, "
             "0}; "
             "int i0, i1, i2, w0, w1, w2;\n";
        const int n = 3 + Pick(6);
        for (int k = 0; k < n; ++k)
            Statement(0);
        // Both texts print the same nine numbers with the same spacing. The array is reduced to
        // one sum, so a new printed value has to be added to both calls and to the C format.
        Script += "printf(v0, \" \", v1, \" \", v2, \" \", v3, \" \", b0, \" \", h0, \" \", s.p, \" \", s.q, "
                  "\" \", "
                  "a[0] + a[1] + a[2] + a[3] + a[4] + a[5] + a[6] + a[7], \"\\n\");\n}\n";
        C += "printf(\"%d %d %d %d %d %d %d %d %d\\n\", v0, v1, v2, v3, b0, h0, s.p, s.q, "
             "a[0] + a[1] + a[2] + a[3] + a[4] + a[5] + a[6] + a[7]);\n}\n";
    }
};

} // namespace script_test
