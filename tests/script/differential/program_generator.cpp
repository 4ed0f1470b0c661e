#include "program_generator.h"

#include <cstdio>
#include <random>
#include <vector>

namespace {

enum class TKind { Int, UInt, Byte, UByte, Short, UShort };

struct TKindInfo {
    const char* Script;
    const char* C;
    bool Signed;
};

const TKindInfo& Info(TKind k) {
    static const TKindInfo kinds[] = {
        {"int", "int", true},          {"unsigned int", "unsigned int", false},
        {"byte", "signed char", true}, {"unsigned byte", "unsigned char", false},
        {"shortint", "short", true},   {"unsigned shortint", "unsigned short", false},
    };
    return kinds[static_cast<int>(k)];
}

// The same value as script text and as C text.
struct TExpr {
    std::string S, C;
};

// Something that can be read and written: a variable, an element, a member, a pointer target.
struct TPlace {
    TExpr Text;
    TKind Kind;
    bool PlainSigned; // a signed scalar variable: reading it makes the script's arithmetic signed
};

struct TVar {
    std::string Name;
    TKind Kind;
    bool Writable;
};

struct TArray {
    std::string Name;
    TKind Kind;
    bool Local;
};

struct TStruct {
    std::string Name;
    std::vector<TVar> Members;
    std::string ArrayMember; // a member array of 4 elements, or empty
    TKind ArrayKind = TKind::Int;
};

struct TFunction {
    std::string Name;
    std::vector<TKind> Params;
    bool Pure;
    long Cost;
    int Recursive;               // 0: no; 1: one self-call; 2: two self-calls (first parameter is the depth)
    bool StructParam = false;    // the last parameter is an S0 passed by value
    std::string Returns = "int"; // "int", "S0" (returned through the caller's buffer) or "S1" (4 bytes)
};

constexpr int kArrayLength = 8;
constexpr long kFunctionCost = 20000;
constexpr long kMainCost = 200000;

class TGenerator {
  public:
    TGenerator(uint32_t seed, const TGeneratorOptions& options) : Rng(seed), Opt(options) {}

    TGeneratedProgram Generate() {
        C += "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n";
        // The script's float item: sign or blank, 15 digits in scientific form, 4 exponent digits.
        C += "static void PrintFloat(float f) {\n"
             "    double v = f; char d[64]; char* e; int x;\n"
             "    if (v == 0) v = 0;\n"
             "    sprintf(d, \"%.14E\", v < 0 ? -v : v);\n"
             "    e = strchr(d, 'E'); x = atoi(e + 1);\n"
             "    printf(\"%c%.*sE%c%04d\", v < 0 ? '-' : ' ', (int)(e - d), d, x < 0 ? '-' : '+', x < 0 ? "
             "-x : x);\n"
             "}\n";
        Globals();
        const int functions = 1 + Below(5);
        for (int i = 0; i < functions; ++i) {
            if (Opt.Recursion && Chance(25))
                RecursiveFunction();
            else if (Opt.Structures && Chance(20))
                StructFunction();
            else
                Function();
        }
        Main();
        return {S, C};
    }

  private:
    // ---- randomness
    int Below(int n) { return static_cast<int>(Rng() % static_cast<uint32_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T>
    const T& Pick(const std::vector<T>& v) {
        return v[static_cast<size_t>(Below(static_cast<int>(v.size())))];
    }
    TKind AnyKind() {
        if (!Opt.NarrowTypes) return Chance(80) ? TKind::Int : TKind::UInt;
        return Chance(50) ? TKind::Int : static_cast<TKind>(Below(6));
    }

    // ---- output
    void Line(const std::string& s, const std::string& c) {
        const std::string pad(static_cast<size_t>(Indent * 4), ' ');
        S += pad + s + "\n";
        C += pad + c + "\n";
    }
    void Both(const std::string& text) { Line(text, text); }

    // ---- declarations
    void Globals() {
        const int scalars = 2 + Below(5);
        for (int i = 0; i < scalars; ++i) {
            const TKind k = i == 0 ? TKind::Int : AnyKind();
            const std::string name = "g" + std::to_string(i);
            const uint32_t v = LiteralValue();
            Line(std::string(Info(k).Script) + " " + name + " = " + std::to_string(v) + ";",
                 std::string(Info(k).C) + " " + name + " = " + std::to_string(v) + "u;");
            GlobalVars.push_back({name, k, true});
        }
        if (Opt.Arrays) {
            const int arrays = 1 + Below(2);
            for (int i = 0; i < arrays; ++i) {
                const TKind k = i == 0 ? TKind::Int : AnyKind();
                const std::string name = "ga" + std::to_string(i);
                Line(std::string(Info(k).Script) + " " + name + "[" + std::to_string(kArrayLength) + "];",
                     std::string(Info(k).C) + " " + name + "[" + std::to_string(kArrayLength) + "];");
                Arrays.push_back({name, k, false});
                if (Opt.Pointers && Chance(60)) {
                    const std::string q = "gq" + std::to_string(i);
                    Line(std::string(Info(k).Script) + " *" + q + "[" + std::to_string(kArrayLength) + "];",
                         std::string(Info(k).C) + " *" + q + ";");
                    ArrayPointers.push_back({q, k, true});
                    PointerSetup.push_back({q + " = &" + name + ";", q + " = " + name + ";"});
                }
            }
        }
        if (Opt.Pointers) {
            for (const TVar& v : std::vector<TVar>(GlobalVars)) {
                if (!Chance(35)) continue;
                const std::string p = "gp" + std::to_string(ScalarPointers.size());
                Line(std::string(Info(v.Kind).Script) + " *" + p + ";",
                     std::string(Info(v.Kind).C) + " *" + p + ";");
                ScalarPointers.push_back({p, v.Kind, true});
                PointerSetup.push_back({p + " = &" + v.Name + ";", p + " = &" + v.Name + ";"});
            }
        }
        if (Opt.Floats) {
            for (int i = 0; i < 2; ++i) {
                const std::string name = "gf" + std::to_string(i);
                const TExpr v = FloatLiteral();
                Line("float " + name + " = " + v.S + ";", "float " + name + " = " + v.C + ";");
                GlobalFloats.push_back(name);
            }
        }
        if (Opt.Structures) {
            TStruct st;
            st.Name = "S0";
            const int members = 2 + Below(4);
            for (int i = 0; i < members; ++i)
                st.Members.push_back({"m" + std::to_string(i), i == 0 ? TKind::Int : AnyKind(), true});
            std::string s = "struct S0 {", c = "typedef struct S0 {";
            for (const TVar& m : st.Members) {
                s += std::string(" ") + Info(m.Kind).Script + " " + m.Name + ";";
                c += std::string(" ") + Info(m.Kind).C + " " + m.Name + ";";
            }
            if (Chance(50)) {
                st.ArrayMember = "ma";
                st.ArrayKind = AnyKind();
                s += std::string(" ") + Info(st.ArrayKind).Script + " ma[4];";
                c += std::string(" ") + Info(st.ArrayKind).C + " ma[4];";
            }
            Line(s + " };", c + " } S0;");
            Line("struct S1 { int v; };", "typedef struct S1 { int v; } S1;");
            Struct = st;
            Both("S0 gs0;");
            Both("S0 gs1;");
            Both("S0 gsa[4];");
            Both("S1 gt0;");
            Both("S1 gt1;");
            StructVars = {"gs0", "gs1"};
            HaveStructArray = true;
            if (Opt.Pointers) {
                Both("S0 *gsp0;");
                StructPointer = "gsp0";
                const std::string target = Chance(50) ? "gs0" : "gs1";
                PointerSetup.push_back({"gsp0 = &" + target + ";", "gsp0 = &" + target + ";"});
            }
        }
    }

    // ---- literals
    uint32_t LiteralValue() {
        static const uint32_t interesting[] = {0,     1,      2,          3,          7,          8,
                                               15,    16,     31,         32,         100,        127,
                                               128,   255,    256,        1000,       32767,      32768,
                                               65535, 65536,  0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE,
                                               12345, 999999, 0x12345678, 0xDEADBEEF};
        switch (Below(4)) {
        case 0: return static_cast<uint32_t>(Below(10));
        case 1: return static_cast<uint32_t>(Below(1000));
        case 2: return Rng();
        default: return interesting[Below(static_cast<int>(sizeof interesting / sizeof interesting[0]))];
        }
    }
    TExpr Literal() {
        if (Chance(8)) {
            const char ch = static_cast<char>('A' + Below(26));
            const std::string t = std::string("'") + ch + "'";
            return {t, t};
        }
        const uint32_t v = LiteralValue();
        char hex[16];
        std::snprintf(hex, sizeof hex, Chance(50) ? "0x%x" : "0x%X", v);
        std::string s = Chance(30) ? std::string(hex) : std::to_string(v);
        std::string c = v < 0x80000000u ? std::to_string(v) : "((int)" + std::to_string(v) + "u)";
        return {s, c};
    }

    // ---- reading
    static TExpr ReadPlace(const TPlace& p) {
        if (p.Kind == TKind::UInt) return {p.Text.S, "((int)" + p.Text.C + ")"};
        return p.Text;
    }
    std::vector<TVar> Scalars(bool writableOnly) const {
        std::vector<TVar> all;
        for (const TVar& v : Locals)
            if (!writableOnly || v.Writable) all.push_back(v);
        for (const TVar& v : GlobalVars)
            if (!writableOnly || !Pure) all.push_back(v);
        return all;
    }
    TExpr Index(int depth) {
        if (depth <= 0 || Chance(40)) {
            const std::string k = std::to_string(Below(kArrayLength));
            return {k, k};
        }
        TExpr e = Expr(depth);
        return {"(" + e.S + ") & 7", "(" + e.C + ") & 7"};
    }

    std::vector<TArray> ArraysFor(bool write) const {
        std::vector<TArray> all;
        for (const TArray& a : Arrays)
            if (!write || !Pure || a.Local) all.push_back(a);
        return all;
    }
    std::vector<std::string> StructsFor(bool write) const {
        std::vector<std::string> all = LocalStructs;
        if (!write || !Pure) all.insert(all.end(), StructVars.begin(), StructVars.end());
        return all;
    }

    // A place of any form; `write` keeps to places the current function may change.
    TPlace AnyPlace(bool write, int depth) {
        for (;;) {
            switch (Below(11)) {
            case 8:
                if (HaveStructArray && (!write || !Pure)) {
                    const TVar& m = Pick(Struct.Members);
                    const TExpr i = Index(depth);
                    return {{"gsa[(" + i.S + ") & 3]." + m.Name, "gsa[(" + i.C + ") & 3]." + m.Name},
                            m.Kind,
                            false};
                }
                break;
            case 9:
                if (!Struct.ArrayMember.empty()) {
                    const std::vector<std::string> structs = StructsFor(write);
                    if (structs.empty()) break;
                    const std::string v = Pick(structs);
                    const TExpr i = Index(depth);
                    return {{v + ".ma[(" + i.S + ") & 3]", v + ".ma[(" + i.C + ") & 3]"},
                            Struct.ArrayKind,
                            false};
                }
                break;
            case 10:
                if (HaveStructArray && (!write || !Pure)) {
                    const std::string v = Chance(50) ? "gt0.v" : "gt1.v";
                    return {{v, v}, TKind::Int, false};
                }
                break;
            case 0:
                if (const std::vector<TArray> arrays = ArraysFor(write); !arrays.empty()) {
                    const TArray& a = Pick(arrays);
                    const TExpr i = Index(depth);
                    return {{a.Name + "[" + i.S + "]", a.Name + "[" + i.C + "]"}, a.Kind, false};
                }
                break;
            case 1:
                if (const std::vector<std::string> structs = StructsFor(write); !structs.empty()) {
                    const TVar& m = Pick(Struct.Members);
                    const std::string t = Pick(structs) + "." + m.Name;
                    return {{t, t}, m.Kind, false};
                }
                break;
            case 2:
                if (!StructPointer.empty() && (!write || !Pure)) {
                    const TVar& m = Pick(Struct.Members);
                    const std::string t = StructPointer + "->" + m.Name;
                    return {{t, t}, m.Kind, false};
                }
                break;
            case 3:
                if (!ScalarPointers.empty() && (!write || !Pure)) {
                    const TVar& p = Pick(ScalarPointers);
                    return {{"*" + p.Name, "*" + p.Name}, p.Kind, false};
                }
                break;
            case 4:
                if (!ArrayPointers.empty() && (!write || !Pure)) {
                    const TVar& p = Pick(ArrayPointers);
                    const TExpr i = Index(depth);
                    return {{"*" + p.Name + "[" + i.S + "]", p.Name + "[" + i.C + "]"}, p.Kind, false};
                }
                break;
            default: {
                const std::vector<TVar> vars = Scalars(write);
                if (vars.empty()) break;
                const TVar& v = Pick(vars);
                return {{v.Name, v.Name}, v.Kind, Info(v.Kind).Signed};
            }
            }
        }
    }

    // A call of an earlier pure function (or of the current one when it recurses), if the budget
    // allows one here.
    bool Call(int depth, bool pureOnly, TExpr& out) {
        std::vector<const TFunction*> fit;
        for (const TFunction& f : Functions)
            if ((f.Pure || !pureOnly) && f.Returns == "int" && Cost + Mult * f.Cost <= MaxCost)
                fit.push_back(&f);
        if (fit.empty()) return false;
        const TFunction& f = *fit[static_cast<size_t>(Below(static_cast<int>(fit.size())))];
        Cost += Mult * f.Cost;
        std::string s = f.Name + "(", c = f.Name + "(";
        for (size_t i = 0; i < f.Params.size(); ++i) {
            TExpr a;
            if (f.StructParam && i + 1 == f.Params.size()) {
                const std::string v = Pick(StructsFor(false));
                a = {v, v};
            } else {
                a = Expr(depth - 1);
            }
            if (i == 0 && f.Recursive) a = {"(" + a.S + ") & 7", "(" + a.C + ") & 7"};
            s += (i ? ", " : "") + a.S;
            c += (i ? ", " : "") + a.C;
        }
        out = {s + ")", c + ")"};
        return true;
    }

    TExpr Leaf(int depth) {
        switch (Below(10)) {
        case 0:
        case 1:
        case 2: return Literal();
        case 3:
            if (Chance(50)) {
                static const char* const types[][2] = {{"int", "int"},
                                                       {"shortint", "short"},
                                                       {"byte", "char"},
                                                       {"char", "char"},
                                                       {"long", "int"}};
                const auto& t = types[Below(5)];
                return {std::string("sizeof(") + t[0] + ")", std::string("((int)sizeof(") + t[1] + "))"};
            }
            if (!Arrays.empty()) {
                const TArray& a = Pick(Arrays);
                return {"sizeof(" + a.Name + ")", "((int)sizeof(" + a.Name + "))"};
            }
            return Literal();
        case 4: {
            TExpr call;
            if (depth > 0 && Call(depth, true, call)) return call;
            return ReadPlace(AnyPlace(false, depth - 1));
        }
        case 5:
        case 6: return ReadPlace(AnyPlace(false, depth - 1));
        default: {
            const TVar v = Pick(Scalars(false));
            return ReadPlace({{v.Name, v.Name}, v.Kind, false});
        }
        }
    }

    static TExpr Wrapped(const TExpr& a, const char* op, const TExpr& b) {
        return {"(" + a.S + " " + op + " " + b.S + ")",
                std::string("((int)((unsigned)(") + a.C + ") " + op + " (unsigned)(" + b.C + ")))"};
    }
    static TExpr Plain(const TExpr& a, const char* sop, const char* cop, const TExpr& b) {
        return {"(" + a.S + " " + sop + " " + b.S + ")", "((" + a.C + ") " + cop + " (" + b.C + "))"};
    }

    // A divisor that is never 0 or -1; negative only when `negativeAllowed`.
    TExpr Divisor(int depth, bool negativeAllowed) {
        if (negativeAllowed && Chance(25)) {
            const std::string k = std::to_string(2 + Below(20));
            return {"(0 - " + k + ")", "(-" + k + ")"};
        }
        if (Chance(40)) {
            const std::string k = std::to_string(1 + Below(Chance(50) ? 10 : 100000));
            return {k, k};
        }
        const TExpr e = Expr(depth);
        return {"((" + e.S + " & 255) + 1)", "(((" + e.C + ") & 255) + 1)"};
    }

    TExpr Division(int depth) {
        const char* op = Chance(50) ? "/" : "%";
        // The dividend: a signed variable, or any value masked to 31 bits.
        std::vector<TVar> signedVars;
        for (const TVar& v : Scalars(false))
            if (Info(v.Kind).Signed) signedVars.push_back(v);
        if (!signedVars.empty() && Chance(60)) {
            const TVar& v = Pick(signedVars);
            return Plain({v.Name, v.Name}, op, op, Divisor(depth - 1, true));
        }
        const TExpr e = Expr(depth - 1);
        return Plain({"(" + e.S + " & 2147483647)", "((" + e.C + ") & 2147483647)"}, op, op,
                     Divisor(depth - 1, false));
    }

    TExpr Expr(int depth) {
        if (depth <= 0 || Chance(25)) return Leaf(depth);
        const int d = depth - 1;
        switch (Below(16)) {
        case 0: return Wrapped(Expr(d), "+", Expr(d));
        case 1: return Wrapped(Expr(d), "-", Expr(d));
        case 2: return Wrapped(Expr(d), "*", Expr(d));
        case 3: return Plain(Expr(d), "&", "&", Expr(d));
        case 4: return Plain(Expr(d), "|", "|", Expr(d));
        case 5: return Plain(Expr(d), "^", "^", Expr(d));
        case 6:
        case 7: {
            const bool left = Below(2) == 0;
            const TExpr a = Expr(d);
            TExpr n;
            if (Chance(50)) {
                const int k = Below(40);
                n = {std::to_string(k), std::to_string(k & 31)};
            } else {
                const TExpr e = Expr(d);
                n = {e.S, "(" + e.C + ") & 31"};
            }
            return {"(" + a.S + (left ? " << " : " >> ") + n.S + ")",
                    "((int)((unsigned)(" + a.C + (left ? ") << (" : ") >> (") + n.C + ")))"};
        }
        case 8: return Division(depth);
        case 9:
        case 10: {
            static const char* const ops[][2] = {{"<", "<"},   {"<=", "<="}, {">", ">"},  {">=", ">="},
                                                 {"==", "=="}, {"!=", "!="}, {"<>", "!="}};
            const auto& op = ops[Below(7)];
            return Plain(Expr(d), op[0], op[1], Expr(d));
        }
        case 11: return Chance(50) ? Plain(Expr(d), "&&", "&", Expr(d)) : Plain(Expr(d), "||", "|", Expr(d));
        case 12: {
            const TExpr a = Operand(d);
            return Chance(50) ? TExpr{"(!" + a.S + ")", "(!(" + a.C + "))"}
                              : TExpr{"(~" + a.S + ")", "(~(" + a.C + "))"};
        }
        case 13: {
            const TExpr c = Expr(d), a = Expr(d), b = Expr(d);
            return {"((" + c.S + ") ? (" + a.S + ") : (" + b.S + "))",
                    "((" + c.C + ") ? (" + a.C + ") : (" + b.C + "))"};
        }
        case 14: {
            const TExpr a = Operand(d);
            return {"(-" + a.S + ")", "((int)(0u - (unsigned)(" + a.C + ")))"};
        }
        default: return Leaf(depth);
        }
    }
    // An operand for a prefix operator: a leaf or a parenthesized expression.
    TExpr Operand(int depth) {
        TExpr e = Expr(depth);
        if (e.S.empty() || e.S[0] != '(') e = {"(" + e.S + ")", e.C};
        return e;
    }

    // ---- statements
    void Statements(int count, int depth) {
        for (int i = 0; i < count && Cost < MaxCost; ++i)
            Statement(depth);
    }
    // The statements of a function body; some of them may be repeated by a backward jump (labels
    // must be defined before a `goto` names them).
    void BodyStatements(int count) {
        for (int i = 0; i < count && Cost < MaxCost; ++i) {
            if (Chance(12) && !Pure) {
                const std::string label = "L" + std::to_string(Labels++);
                const int n = 1 + Below(4);
                const long saved = Mult;
                Mult *= n + 1;
                Both("j0 = 0;");
                Both(label + ": ;");
                Statements(1 + Below(3), 2);
                Both("if (j0 < " + std::to_string(n) + ") {");
                ++Indent;
                Both("j0++;");
                Both("goto " + label + ";");
                --Indent;
                Both("}");
                Mult = saved;
            } else {
                Statement(3);
            }
        }
    }

    void Block(int depth) {
        ++Indent;
        Statements(1 + Below(3), depth);
        --Indent;
    }

    void Statement(int depth) {
        Cost += Mult;
        const int e = 1 + Below(3);
        if (!FloatsFor(true).empty() && Chance(15)) {
            FloatStatement(e);
            return;
        }
        switch (Below(depth > 0 ? 16 : 9)) {
        case 0:
        case 1:
        case 2: {
            const TPlace p = AnyPlace(true, 1);
            const TExpr v = Expr(e);
            Line(p.Text.S + " = " + v.S + ";", p.Text.C + " = " + v.C + ";");
            return;
        }
        case 3:
        case 4: Compound(e); return;
        case 5: {
            const TPlace p = AnyPlace(true, 1);
            const bool up = Chance(50);
            Line(p.Text.S + (up ? "++;" : "--;"), p.Text.C + " = (" + Info(p.Kind).C + ")((unsigned)(" +
                                                      p.Text.C + (up ? ") + 1u);" : ") - 1u);"));
            return;
        }
        case 6: {
            TExpr call;
            const std::vector<TVar> targets = Scalars(true);
            if (Call(2, Pure, call)) {
                if (Chance(30) || targets.empty()) {
                    Line(call.S + ";", call.C + ";");
                } else {
                    const TVar& v = Pick(targets);
                    Line(v.Name + " = " + call.S + ";", v.Name + " = " + call.C + ";");
                }
            }
            return;
        }
        case 7:
            if (Chance(30) && !StructsFor(true).empty()) {
                const std::string to = Pick(StructsFor(true)), from = Pick(StructsFor(false));
                if (to != from) Both(to + " = " + from + ";");
                return;
            }
            if (Chance(30)) {
                std::vector<const TFunction*> makers;
                for (const TFunction& f : Functions)
                    if (f.Returns != "int" && Cost + Mult * f.Cost <= MaxCost) makers.push_back(&f);
                if (makers.empty()) return;
                const TFunction& f = *makers[static_cast<size_t>(Below(static_cast<int>(makers.size())))];
                std::string to;
                if (f.Returns == "S0") {
                    if (StructsFor(true).empty()) return;
                    to = Pick(StructsFor(true));
                } else {
                    if (Pure || !HaveStructArray) return;
                    to = Chance(50) ? "gt0" : "gt1";
                }
                Cost += Mult * f.Cost;
                std::string s = f.Name + "(", c = s;
                for (size_t i = 0; i < f.Params.size(); ++i) {
                    const TExpr a = Expr(2);
                    s += (i ? ", " : "") + a.S;
                    c += (i ? ", " : "") + a.C;
                }
                Line(to + " = " + s + ");", to + " = " + c + ");");
                return;
            }
            if (!Pure) {
                const std::vector<TVar> vars = Scalars(false);
                const TVar& v = Pick(vars);
                const std::string tag = "t" + std::to_string(Trace++);
                static const char* const spellings[] = {"printf", "print", "echo"};
                Line(std::string(spellings[Below(3)]) + "(\"" + tag + " \", " + v.Name + ", \"\\n\");",
                     "printf(\"" + tag + (v.Kind == TKind::UInt ? " %u\\n\", " : " %d\\n\", ") + v.Name +
                         ");");
            }
            return;
        case 8: {
            // `v ? a = x : b = y;`: the current value of v chooses the statement.
            const std::vector<TVar> vars = Scalars(false);
            const TVar& v = Pick(vars);
            const TPlace a = AnyPlace(true, 1), b = AnyPlace(true, 1);
            const TExpr x = Expr(e), y = Expr(e);
            Line(v.Name + " ? " + a.Text.S + " = " + x.S + " : " + b.Text.S + " = " + y.S + ";",
                 "if (" + v.Name + ") " + a.Text.C + " = " + x.C + "; else " + b.Text.C + " = " + y.C + ";");
            return;
        }
        case 9:
        case 10: {
            const TExpr c = Expr(e);
            Line("if (" + c.S + ") {", "if (" + c.C + ") {");
            Block(depth - 1);
            if (Chance(50)) {
                Both("} else {");
                Block(depth - 1);
            }
            Both("}");
            return;
        }
        case 11:
        case 12:
        case 13: Loop(depth); return;
        case 14:
            if (Opt.Switch) Switch(depth);
            return;
        default:
            if (!Breakable.empty()) {
                const bool loop = Breakable.back();
                const TExpr c = Expr(e);
                const char* jump = loop && Chance(50) ? "continue;" : "break;";
                Line("if (" + c.S + ") {", "if (" + c.C + ") {");
                ++Indent;
                Both(jump);
                --Indent;
                Both("}");
            }
            return;
        }
    }

    // ---- floats: single precision, every operation rounded (as SSE does for C's float); values are
    // kept within +-1e6 after every store, so no infinity or NaN arises and conversions are defined.
    std::vector<std::string> FloatsFor(bool write) const {
        std::vector<std::string> all = LocalFloats;
        if (!write || !Pure) all.insert(all.end(), GlobalFloats.begin(), GlobalFloats.end());
        return all;
    }
    TExpr FloatLiteral() {
        // The script converts the fraction digit by digit in single precision: exact for .0 and .5.
        const std::string t = std::to_string(Below(Chance(50) ? 10 : 2000)) + (Chance(50) ? ".0" : ".5");
        return {t, t + "f"};
    }
    TExpr FloatExpr(int depth) {
        if (depth <= 0 || Chance(30)) {
            switch (Below(4)) {
            case 0: return FloatLiteral();
            case 1: {
                const TVar v = Pick(Scalars(false));
                return {v.Name,
                        v.Kind == TKind::UInt ? "((float)(int)" + v.Name + ")" : "((float)" + v.Name + ")"};
            }
            default: {
                const std::string v = Pick(FloatsFor(false));
                return {v, v};
            }
            }
        }
        const TExpr a = FloatExpr(depth - 1);
        switch (Below(5)) {
        case 0: return Plain(a, "+", "+", FloatExpr(depth - 1));
        case 1: return Plain(a, "-", "-", FloatExpr(depth - 1));
        case 2: return Plain(a, "*", "*", FloatExpr(depth - 1));
        case 3: {
            static const char* const divisors[] = {"2", "4", "0.5", "0.25", "8.0", "3", "10"};
            const std::string d = divisors[Below(7)];
            return {"(" + a.S + " / " + d + ")",
                    "((" + a.C + ") / " + d + (d.find('.') == std::string::npos ? ".0f)" : "f)")};
        }
        default: return {"(-" + (a.S[0] == '(' ? a.S : "(" + a.S + ")") + ")", "(0.0f - (" + a.C + "))"};
        }
    }
    void FloatGuard(const std::string& v) {
        Line("if (" + v + " > 1000000) {", "if (" + v + " > 1000000) {");
        Line("    " + v + " = 0.5;", "    " + v + " = 0.5f;");
        Both("}");
        Line("if (" + v + " < (0 - 1000000)) {", "if (" + v + " < (0 - 1000000)) {");
        Line("    " + v + " = 1.5;", "    " + v + " = 1.5f;");
        Both("}");
    }
    void FloatStatement(int e) {
        const std::string v = Pick(FloatsFor(true));
        switch (Below(6)) {
        case 0:
        case 1: {
            const TExpr x = FloatExpr(e);
            Line(v + " = " + x.S + ";", v + " = " + x.C + ";");
            break;
        }
        case 2: {
            static const char* const ops[] = {"+", "-", "*"};
            const char* op = ops[Below(3)];
            const TExpr x = FloatExpr(e);
            Line(v + " " + op + "= " + x.S + ";", v + " " + op + "= " + x.C + ";");
            break;
        }
        case 3: Both(v + (Chance(50) ? "++;" : "--;")); break;
        case 4: {
            // float to integer, truncating
            const std::vector<TVar> targets = Scalars(true);
            std::vector<TVar> ints;
            for (const TVar& t : targets)
                if (t.Kind == TKind::Int) ints.push_back(t);
            if (ints.empty()) return;
            const TVar& t = Pick(ints);
            Line(t.Name + " = trunc(" + v + ");", t.Name + " = (int)(" + v + ");");
            return;
        }
        default: {
            const std::string w = Pick(FloatsFor(false));
            static const char* const ops[][2] = {
                {"<", "<"}, {"<=", "<="}, {">", ">"}, {"==", "=="}, {"<>", "!="}};
            const auto& op = ops[Below(5)];
            const TExpr x = FloatExpr(e);
            Line("if (" + w + " " + op[0] + " " + x.S + ") {", "if (" + w + " " + op[1] + " " + x.C + ") {");
            ++Indent;
            const TExpr y = FloatExpr(e);
            Line(v + " = " + y.S + ";", v + " = " + y.C + ";");
            FloatGuard(v);
            --Indent;
            Both("}");
            return;
        }
        }
        FloatGuard(v);
    }

    void Compound(int e) {
        const TPlace p = AnyPlace(true, 1);
        const char* cType = Info(p.Kind).C;
        static const char* const ops[] = {"+", "-", "*", "&", "|", "^", "<<", ">>", "/", "%"};
        const std::string op = ops[Below(p.Kind == TKind::UInt ? 8 : 10)];
        if (op == "/" || op == "%") {
            const TExpr d = Divisor(e, Info(p.Kind).Signed);
            Line(p.Text.S + " " + op + "= " + d.S + ";",
                 p.Text.C + " = (" + cType + ")((" + p.Text.C + ") " + op + " (" + d.C + "));");
            return;
        }
        const TExpr v = Expr(e);
        if (op == "<<" || op == ">>") {
            Line(p.Text.S + " " + op + "= " + v.S + ";", p.Text.C + " = (" + cType + ")((unsigned)(" +
                                                             p.Text.C + ") " + op + " ((" + v.C +
                                                             ") & 31));");
            return;
        }
        Line(p.Text.S + " " + op + "= " + v.S + ";", p.Text.C + " = (" + cType + ")((unsigned)(" + p.Text.C +
                                                         ") " + op + " (unsigned)(" + v.C + "));");
    }

    void Loop(int depth) {
        const int level = LoopLevel;
        if (level >= 3) return;
        const std::string i = "i" + std::to_string(level);
        const int n = Below(7);
        const long saved = Mult;
        Mult *= n + 1;
        ++LoopLevel;
        Breakable.push_back(true);
        const std::string bound = std::to_string(n);
        switch (Below(3)) {
        case 0:
            Both("for (" + i + " = 0; " + i + " < " + bound + "; " + i + "++) {");
            Block(depth - 1);
            Both("}");
            break;
        case 1:
            Both(i + " = 0;");
            Both("while (" + i + " < " + bound + ") {");
            ++Indent;
            Both(i + "++;");
            --Indent;
            Block(depth - 1);
            Both("}");
            break;
        default:
            Both(i + " = 0;");
            Both("do {");
            ++Indent;
            Both(i + "++;");
            --Indent;
            Block(depth - 1);
            Both("} while (" + i + " < " + bound + ");");
            break;
        }
        Breakable.pop_back();
        --LoopLevel;
        Mult = saved;
    }

    void Switch(int depth) {
        const TExpr v = Expr(2);
        Line("switch ((" + v.S + ") & 7) {", "switch ((" + v.C + ") & 7) {");
        Breakable.push_back(false);
        bool used[kArrayLength] = {};
        const int cases = 1 + Below(4);
        for (int k = 0; k < cases; ++k) {
            int value = Below(kArrayLength);
            if (used[value]) continue;
            used[value] = true;
            Both("case " + std::to_string(value) + " :");
            Block(depth - 1);
            if (Chance(60)) {
                ++Indent;
                Both("break;");
                --Indent;
            }
        }
        if (Chance(50)) {
            Both("default :");
            Block(depth - 1);
        }
        Breakable.pop_back();
        Both("}");
    }

    // ---- functions
    void BeginFunction(bool pure, long maxCost) {
        Pure = pure;
        Locals.clear();
        LocalStructs.clear();
        LocalFloats.clear();
        while (!Arrays.empty() && Arrays.back().Local)
            Arrays.pop_back();
        Cost = 0;
        Mult = 1;
        MaxCost = maxCost;
        LoopLevel = 0;
    }
    void DeclareLocals() {
        if (Opt.Arrays && Chance(40)) {
            const TKind k = AnyKind();
            const std::string name = "la" + std::to_string(Arrays.size());
            Line(std::string(Info(k).Script) + " " + name + "[" + std::to_string(kArrayLength) + "];",
                 std::string(Info(k).C) + " " + name + "[" + std::to_string(kArrayLength) + "] = {0};");
            Arrays.push_back({name, k, true});
        }
        if (Opt.Structures && Chance(40)) {
            const std::string name = "ls" + std::to_string(LocalStructs.size());
            Line("S0 " + name + ";", "S0 " + name + " = {0};");
            LocalStructs.push_back(name);
        }
        if (!Pure && Chance(30)) {
            const TKind k = AnyKind();
            // No initializer: the script runs a static's initializer whenever control passes it.
            const std::string name = "st" + std::to_string(Statics++);
            Line("static " + std::string(Info(k).Script) + " " + name + ";",
                 "static " + std::string(Info(k).C) + " " + name + ";");
            Locals.push_back({name, k, true});
        }
        if (Opt.Floats && Chance(40)) {
            const std::string name = "lf" + std::to_string(LocalFloats.size());
            const TExpr v = FloatLiteral();
            Line("float " + name + " = " + v.S + ";", "float " + name + " = " + v.C + ";");
            LocalFloats.push_back(name);
        }
        const int locals = 1 + Below(4);
        for (int i = 0; i < locals; ++i) {
            const TKind k = AnyKind();
            const std::string name = "l" + std::to_string(i);
            const TExpr v = Expr(2);
            Line(std::string(Info(k).Script) + " " + name + " = " + v.S + ";",
                 std::string(Info(k).C) + " " + name + " = " + v.C + ";");
            Locals.push_back({name, k, true});
        }
        for (int i = 0; i < 3; ++i) {
            Both("int i" + std::to_string(i) + " = 0;");
            Locals.push_back({"i" + std::to_string(i), TKind::Int, false});
        }
        Both("int j0 = 0;");
        Locals.push_back({"j0", TKind::Int, false});
    }

    // S0 mN(params) { S0 r; ...; return r; } or the 4-byte S1 likewise.
    void StructFunction() {
        TFunction f;
        f.Returns = Chance(50) ? "S0" : "S1";
        f.Name = "m" + std::to_string(Functions.size());
        f.Pure = true;
        f.Recursive = 0;
        BeginFunction(true, kFunctionCost / 4);
        const int params = 1 + Below(3);
        std::string s = f.Returns + " " + f.Name + "(";
        for (int i = 0; i < params; ++i) {
            s += (i ? ", " : "") + std::string("int a") + std::to_string(i);
            f.Params.push_back(TKind::Int);
            Locals.push_back({"a" + std::to_string(i), TKind::Int, true});
        }
        Both(s + ") {");
        ++Indent;
        Line(f.Returns + " r;", f.Returns + " r = {0};");
        if (f.Returns == "S0") LocalStructs.push_back("r");
        DeclareLocals();
        BodyStatements(1 + Below(4));
        if (f.Returns == "S1") {
            const TExpr v = Expr(2);
            Line("r.v = " + v.S + ";", "r.v = " + v.C + ";");
        }
        Both("return r;");
        --Indent;
        Both("}");
        f.Cost = Cost + 1;
        Functions.push_back(f);
    }

    void Function() {
        TFunction f;
        f.Name = "f" + std::to_string(Functions.size());
        f.Pure = Chance(50);
        f.Recursive = 0;
        const int params = Below(4);
        std::string s = "int " + f.Name + "(", c = s;
        BeginFunction(f.Pure, kFunctionCost);
        for (int i = 0; i < params; ++i) {
            const TKind k = AnyKind();
            const std::string name = "a" + std::to_string(i);
            s += (i ? ", " : "") + std::string(Info(k).Script) + " " + name;
            c += (i ? ", " : "") + std::string(Info(k).C) + " " + name;
            f.Params.push_back(k);
            Locals.push_back({name, k, true});
        }
        if (Opt.Structures && Chance(25)) {
            s += std::string(params ? ", " : "") + "S0 sp";
            c += std::string(params ? ", " : "") + "S0 sp";
            f.Params.push_back(TKind::Int);
            f.StructParam = true;
        }
        Line(s + ") {", c + ") {");
        if (f.StructParam) LocalStructs.push_back("sp");
        ++Indent;
        DeclareLocals();
        BodyStatements(2 + Below(5));
        const TExpr r = Expr(3);
        Line("return " + r.S + ";", "return " + r.C + ";");
        --Indent;
        Both("}");
        f.Cost = Cost + 1;
        Functions.push_back(f);
    }

    // int rN(int n, int a) { locals; statements; if (n < 1) { return x; } return (rN(n - 1, ..) op ..); }
    void RecursiveFunction() {
        TFunction f;
        f.Name = "r" + std::to_string(Functions.size());
        f.Pure = true;
        f.Recursive = 1 + Below(2);
        f.Params = {TKind::Int, TKind::Int};
        BeginFunction(true, kFunctionCost / 300);
        Locals.push_back({"n", TKind::Int, false});
        Locals.push_back({"a", TKind::Int, true});
        Both("int " + f.Name + "(int n, int a) {");
        ++Indent;
        DeclareLocals();
        Statements(1 + Below(3), 2);
        const TExpr base = Expr(2);
        Line("if (n < 1) {", "if (n < 1) {");
        ++Indent;
        Line("return " + base.S + ";", "return " + base.C + ";");
        --Indent;
        Both("}");
        TExpr e = Expr(2);
        TExpr result = {f.Name + "(n - 1, " + e.S + ")", f.Name + "(n - 1, " + e.C + ")"};
        if (f.Recursive == 2) {
            e = Expr(2);
            result = Wrapped(result, "+", {f.Name + "(n - 2, " + e.S + ")", f.Name + "(n - 2, " + e.C + ")"});
        } else {
            result = Wrapped(result, Chance(50) ? "*" : "-", Expr(2));
        }
        Line("return " + result.S + ";", "return " + result.C + ";");
        --Indent;
        Both("}");
        f.Cost = (Cost + 2) * (f.Recursive == 2 ? 256 : 9);
        Functions.push_back(f);
    }

    void Main() {
        Line("void main() {", "int main(void) {");
        ++Indent;
        BeginFunction(false, kMainCost);
        for (const TExpr& p : PointerSetup)
            Line(p.S, p.C);
        DeclareLocals();
        BodyStatements(4 + Below(8));
        // Every call once more, its result printed.
        for (const TFunction& f : Functions) {
            if (f.Returns != "int" || Cost + f.Cost > MaxCost) continue;
            Cost += f.Cost;
            std::string s = f.Name + "(", c = s;
            for (size_t i = 0; i < f.Params.size(); ++i) {
                TExpr a = i == 0 && f.Recursive ? TExpr{std::to_string(Below(8)), ""} : Expr(2);
                if (f.StructParam && i + 1 == f.Params.size()) {
                    const std::string v = Pick(StructsFor(false));
                    a = {v, v};
                }
                s += (i ? ", " : "") + a.S;
                c += (i ? ", " : "") + (a.C.empty() ? a.S : a.C);
            }
            Line("l0 = " + s + ");", "l0 = " + c + ");");
            TKind l0 = TKind::Int;
            for (const TVar& v : Locals)
                if (v.Name == "l0") l0 = v.Kind;
            PrintValue(f.Name, "l0", l0);
        }
        for (const TVar& v : Locals)
            PrintValue(v.Name, v.Name, v.Kind);
        for (const TVar& v : GlobalVars)
            PrintValue(v.Name, v.Name, v.Kind);
        for (const std::string& f : FloatsFor(false))
            Line("printf(\"" + f + " \", " + f + ", \"\\n\");",
                 "printf(\"" + f + " \"); PrintFloat(" + f + "); printf(\"\\n\");");
        for (const TArray& a : Arrays)
            for (int i = 0; i < kArrayLength; ++i) {
                const std::string e = a.Name + "[" + std::to_string(i) + "]";
                PrintValue(e, e, a.Kind);
            }
        std::vector<std::string> structs = StructVars;
        if (HaveStructArray) {
            for (int i = 0; i < 4; ++i)
                structs.push_back("gsa[" + std::to_string(i) + "]");
            PrintValue("gt0.v", "gt0.v", TKind::Int);
            PrintValue("gt1.v", "gt1.v", TKind::Int);
        }
        for (const std::string& sv : structs) {
            for (const TVar& m : Struct.Members)
                PrintValue(sv + "." + m.Name, sv + "." + m.Name, m.Kind);
            if (!Struct.ArrayMember.empty())
                for (int i = 0; i < 4; ++i) {
                    const std::string e = sv + ".ma[" + std::to_string(i) + "]";
                    PrintValue(e, e, Struct.ArrayKind);
                }
        }
        Line("", "return 0;");
        --Indent;
        Both("}");
    }

    void PrintValue(const std::string& label, const std::string& value, TKind kind) {
        Line("printf(\"" + label + " \", " + value + ", \"\\n\");",
             "printf(\"" + label + (kind == TKind::UInt ? " %u\\n\", " : " %d\\n\", ") + value + ");");
    }

    std::mt19937 Rng;
    TGeneratorOptions Opt;
    std::string S, C;
    int Indent = 0;

    std::vector<TVar> GlobalVars, Locals, ScalarPointers, ArrayPointers;
    std::vector<TArray> Arrays;
    TStruct Struct;
    std::vector<std::string> StructVars, LocalStructs, GlobalFloats, LocalFloats;
    std::string StructPointer;
    bool HaveStructArray = false;
    std::vector<TExpr> PointerSetup;
    std::vector<TFunction> Functions;

    bool Pure = false;
    long Cost = 0, Mult = 1, MaxCost = 0;
    int LoopLevel = 0, Trace = 0, Statics = 0, Labels = 0;
    std::vector<bool> Breakable; // innermost last: true for a loop, false for a switch
};

} // namespace

TGeneratedProgram GenerateProgram(uint32_t seed, const TGeneratorOptions& options) {
    return TGenerator(seed, options).Generate();
}
