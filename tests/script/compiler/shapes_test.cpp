// Instruction shapes of the generated code, checked by disassembling what the compiler emitted.
#include "../../common/x64_disasm.h"
#include "script_runner.h"

#include <gtest/gtest.h>

using script_test::TScriptRunner;

namespace {

// The listing of the code from a label up to the next one of the given names.
std::string Listing(const std::string& source, const std::string& from, const std::string& to) {
    TScriptRunner r;
    if (!r.Compile(source)) return "compile error: " + r.Errors;
    uint32_t a = 0, b = 0;
    for (const TLabelEntry& l : r.Tables.Labels) {
        if (l.Name == from) a = l.Offset;
        if (l.Name == to) b = l.Offset;
    }
    for (const TSymbolAddress& x : r.Tables.Exports)
        if (x.Name == from) a = static_cast<uint32_t>(x.Address);
    return DisassembleX64(reinterpret_cast<const uint8_t*>(r.Code.data()) + a, b - a);
}

bool Contains(const std::string& listing, const std::string& part) {
    return listing.find(part) != std::string::npos;
}

TEST(ScriptShapes, PrologueFillsLocalsOnlyWhenThereAreAny) {
    // the declarations line gives the natives AV@0..AV@5 and their parameters; f follows
    const std::string withLocal = Listing("int f() { int x[10]; return x[1]; }", "f", "CodeEnd");
    EXPECT_TRUE(Contains(withLocal, "push rbp\nmov rbp, rsp\nsub rsp, 0x28\npush rbx\npush rcx\npush rdx\n"
                                    "push rdi\npush rsi\nxor eax, eax\nmov ecx, 0x28\nmov rdi, rbp\n"
                                    "sub rdi, 0x28\nrep stosb\n"))
        << withLocal;
    const std::string small = Listing("int f() { int x; return x; }", "f", "CodeEnd");
    EXPECT_TRUE(Contains(small, "push rsi\nxor eax, eax\nmov dword ptr [rbp-0x04], eax\njmp 0x")) << small;
    const std::string without = Listing("int f() { return 1; }", "f", "CodeEnd");
    EXPECT_TRUE(Contains(without, "push rsi\njmp 0x")) << without;
}

TEST(ScriptShapes, ParametersAndReturn) {
    const std::string plain = Listing("int f(int a, int b) { return a - b; }", "f", "CodeEnd");
    // a right operand that is one load becomes the instruction's memory operand; a return as the last
    // statement needs no jump to the exit right behind it
    EXPECT_TRUE(Contains(plain, "mov eax, dword ptr [rbp+0x14]\nsub eax, dword ptr [rbp+0x10]\nlea rsp"))
        << plain;
    EXPECT_TRUE(Contains(plain, "pop rbp\nret 0x08")) << plain;
    const std::string std = Listing("stdcall int f(int a, int b) { return a - b; }", "f", "CodeEnd");
    EXPECT_TRUE(Contains(std, "mov eax, dword ptr [rbp+0x10]\nsub eax, dword ptr [rbp+0x14]")) << std;
    TScriptRunner r;
    ASSERT_TRUE(r.Compile("int g(char c, int i) { return i; } printf(g('a', 7));", false)) << r.Errors;
    EXPECT_EQ("7", r.Run());
}

TEST(ScriptShapes, ArithmeticAndAccess) {
    const struct {
        const char* Source;
        const char* Expected;
    } cases[] = {
        // a right operand that is one load (a variable or a constant) is the instruction's operand
        {"unsigned int x; x = x * 8;",
         "mov eax, dword ptr [0x0]\nimul eax, eax, 0x08\nmov dword ptr [0x0], eax"},
        {"int x; int y; x = x * y;",
         "mov eax, dword ptr [0x0]\nimul eax, dword ptr [0x0]\nmov dword ptr [0x0], eax"},
        {"int x; int y; x = x - y & 7;",
         "mov eax, dword ptr [0x0]\nand eax, 0x07\nmov ebx, eax\npop rax\nsub eax, ebx"},
        {"int x; x = x >> 35;", "mov eax, dword ptr [0x0]\nshr eax, 0x03\nmov dword ptr [0x0], eax"},
        {"int x; x = x < 3;", "mov eax, dword ptr [0x0]\ncmp eax, 0x03\nsetl al\nmovzx eax, al"},
        // any other right operand: from the stack
        {"unsigned int x; x = x * (x + 1);", "add eax, 0x01\npop rbx\nmul ebx"},
        {"int x; x = x * (x + 1);", "add eax, 0x01\npop rbx\nimul ebx"},
        {"int x; int y; x = x << (y + 1);",
         "mov ebx, eax\npop rax\npush rcx\nmov ecx, ebx\nshl eax, cl\npop rcx"},
        {"int x; x = x < x + 1;", "mov ebx, eax\npop rax\ncmp eax, ebx\nsetl al\nmovzx eax, al"},
        // a condition that is a comparison jumps on the flags
        {"int x; if (x < 3) x = 1;", "mov eax, dword ptr [0x0]\ncmp eax, 0x03\njnl 0x"},
        {"int x; while (x != 3) x++;", "cmp eax, 0x03\njz 0x"},
        {"float f; if (f < 2) f = 1;", "ucomiss xmm0, dword ptr [rsp-0x08]\njnb 0x"},
        {"int x; x = x / 2;", "mov ebx, eax\npop rax\ncdq\nidiv ebx"},
        {"unsigned int x; x = x % 3;", "mov ebx, eax\npop rax\nxor edx, edx\ndiv ebx\nmov eax, edx"},
        {"int g; g += 200;", "add dword ptr [0x"},
        {"int g; g += 100;", "add dword ptr [0x"},
        {"int g; g++;", "inc dword ptr [0x"},
        {"byte b; b--;", "dec byte ptr [0x"},
        {"struct S { int a; int b; int c; }; S s[4]; int i; s[i].a = 1;", "imul eax, eax, 0x0C"},
        {"struct S { int a[50]; }; S s[4]; int i; s[i].a[0] = 1;", "imul eax, eax, 0xC8"},
        {"struct S { int a; int b; }; S s[4]; int i; s[i].a = 1;", "shl eax, 0x03"},
        // floats in SSE registers: variables and constants are the memory operand, a result stays in
        // XMM0 for the next operation; a NaN result is computed again by the x87 form of the operation
        {"float f; float g; f = f * g;",
         "movss xmm0, dword ptr [0x0]\nmovaps xmm1, xmm0\nmulss xmm0, dword ptr [0x0]\nucomiss xmm0, xmm0\n"
         "jnp 0x39\nmovss dword ptr [rsp-0x04], xmm1\nfld dword ptr [rsp-0x04]\nfmul dword ptr [0x0]\n"
         "fstp dword ptr [rsp-0x04]\nmovss xmm0, dword ptr [rsp-0x04]\nmovd eax, xmm0\nmov dword ptr [0x0], "
         "eax"},
        {"float f; f = f * 0.5 + 0.25;",
         "movss xmm0, dword ptr [rsp-0x04]\nmov dword ptr [rsp-0x08], 0x3E800000\n"
         "movaps xmm1, xmm0\naddss xmm0, dword ptr [rsp-0x08]"},
        // a result as the right operand: the left one from the stack, the x87 form reversed
        {"float f; float g; f = 2 - (f * g);",
         "movaps xmm1, xmm0\nmovss xmm0, dword ptr [rsp]\nsubss xmm0, xmm1\nucomiss xmm0, xmm0\njnp 0x67\n"
         "movss dword ptr [rsp-0x04], xmm1\nfld dword ptr [rsp-0x04]\nfsubr dword ptr [rsp]\n"
         "fstp dword ptr [rsp-0x04]\nmovss xmm0, dword ptr [rsp-0x04]\npop rbx\nmovd eax, xmm0"},
        // a result as the left operand stays in a register of its own too, until a call
        {"float f; float g; f = f * g - g * f;", "push rax\nmovaps xmm2, xmm0\n"},
        {"float f; float g; f = f * g - g * f;",
         "movaps xmm1, xmm0\nmovaps xmm0, xmm2\nsubss xmm0, xmm1\nucomiss xmm0, xmm0"},
        {"float f; float h() { return f; } f = f * f / h();",
         "movd xmm1, eax\nmovss xmm0, dword ptr [rsp]\ndivss"},
        // a right operand computed into EAX (a call's result): the left one from the stack
        {"float f; float h() { return f; } f = f / h();",
         "movd xmm1, eax\nmovss xmm0, dword ptr [rsp]\ndivss xmm0, xmm1\nucomiss xmm0, xmm0\n"
         "jnp 0x"},
        {"float f; float h() { return f; } f = f / h();",
         "mov dword ptr [rsp-0x04], eax\nfld dword ptr [rsp]\nfdiv dword ptr [rsp-0x04]\n"
         "fstp dword ptr [rsp-0x04]\nmovss xmm0, dword ptr [rsp-0x04]\npop rbx"},
        // ordered comparisons: ucomiss and the unsigned condition
        {"float f; int i; i = f < 2;", "movss xmm0, dword ptr [0x0]\nmov dword ptr [rsp-0x08], 0x40000000\n"
                                       "xor eax, eax\nucomiss xmm0, dword ptr [rsp-0x08]\nsetb al"},
        {"float f; int i; int j; i = f >= j;",
         "cvtsi2ss xmm0, eax\nmovss xmm1, dword ptr [rsp]\nxor eax, eax\n"
         "pop rbx\nucomiss xmm1, xmm0\nsetnb al"},
        {"int i; float f; f = i;", "mov eax, dword ptr [0x0]\ncvtsi2ss xmm0, eax\nmovd eax, xmm0"},
        {"float f; float g; g = f ? g : f;",
         "movss xmm0, dword ptr [0x0]\ncvtss2si eax, xmm0\ntest eax, eax"},
    };
    for (const auto& c : cases) {
        const std::string listing = Listing(c.Source, "$start", "C_exit");
        EXPECT_TRUE(Contains(listing, c.Expected)) << c.Source << "\n" << listing;
    }
    // the immediate's width follows its value
    TScriptRunner a, b;
    ASSERT_TRUE(a.Compile("int g; g += 200;"));
    ASSERT_TRUE(b.Compile("int g; g += 100;"));
    // (the top-level code's end: the code as a whole is padded to a page)
    auto topLevelEnd = [](const TScriptRunner& r) {
        for (const TLabelEntry& l : r.Tables.Labels)
            if (l.Name == "C_exit") return l.Offset;
        return 0u;
    };
    EXPECT_EQ(topLevelEnd(a), topLevelEnd(b) + 3);
}

TEST(ScriptShapes, FrameDisplacementsTakeTheShortFormWhenTheyFit) {
    const std::string near = Listing("int f() { int a; a = 1; return a; }", "f", "CodeEnd");
    EXPECT_TRUE(Contains(near, "mov dword ptr [rbp-0x04], eax")) << near;
    const std::string far = Listing("int f() { int a; int b[49]; a = 1; return a; }", "f", "CodeEnd");
    EXPECT_TRUE(Contains(far, "mov dword ptr [rbp-0x04], eax")) << far;
    const std::string deep = Listing("int f() { int b[49]; int a; a = 1; return a; }", "f", "CodeEnd");
    EXPECT_TRUE(Contains(deep, "mov dword ptr [rbp-0xC8], eax")) << deep;
}

TEST(ScriptShapes, StringLiteralIsAConstantBlockInTheCode) {
    TScriptRunner r;
    ASSERT_TRUE(r.Compile("string s = \"AB\";")) << r.Errors;
    uint32_t chars = 0;
    for (const TLabelEntry& l : r.Tables.Labels)
        if (l.Name == "GL@1") chars = l.Offset;
    const auto* p = reinterpret_cast<const uint8_t*>(r.Code.data()) + chars;
    int32_t count, length, again;
    std::memcpy(&again, p - 12, 4);
    std::memcpy(&count, p - 8, 4);
    std::memcpy(&length, p - 4, 4);
    EXPECT_EQ(2, again);
    EXPECT_EQ(-1, count);
    EXPECT_EQ(2, length);
    EXPECT_EQ(0, std::memcmp(p, "AB", 3));
}

TEST(ScriptShapes, ProgramWithoutOutputHasNoStubs) {
    TScriptRunner r;
    ASSERT_TRUE(r.Compile("int x = 1;"));
    for (const TLabelEntry& l : r.Tables.Labels)
        EXPECT_TRUE(l.Name.rfind("C_", 0) != 0 || l.Name == "C_exit") << l.Name;
}

} // namespace
