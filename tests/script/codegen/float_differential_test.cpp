// Float code in SSE registers against the x87 instruction sequences that compiled floats before
// (and the natives sqrt, sqr and abs, now code of their own, against their C++ functions):
// every operation of the float shapes (memory operand, result as the left or right operand, a
// computed right operand, comparisons, conversions, steps), run by compiled script functions on
// millions of operand pairs (random bit patterns, pairs close in magnitude, denormal results, NaNs of
// every kind on one or both sides, infinities, signed zeros), must give the bit patterns the x87
// sequence gives.
#include "script/engine/qiva_script.h"
#include "script/runtime/builtin_natives.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- the x87 sequences: fld of the first value, the operation with the second in memory, fstp

enum TOp { Add, Sub, Mul, Div, SubReversed, DivReversed };

uint32_t X87(TOp op, uint32_t st0, uint32_t m) {
    uint32_t r;
    switch (op) {
    case Add: asm volatile("flds %1\n\tfadds %2\n\tfstps %0" : "=m"(r) : "m"(st0), "m"(m)); break;
    case Sub: asm volatile("flds %1\n\tfsubs %2\n\tfstps %0" : "=m"(r) : "m"(st0), "m"(m)); break;
    case Mul: asm volatile("flds %1\n\tfmuls %2\n\tfstps %0" : "=m"(r) : "m"(st0), "m"(m)); break;
    case Div: asm volatile("flds %1\n\tfdivs %2\n\tfstps %0" : "=m"(r) : "m"(st0), "m"(m)); break;
    case SubReversed: asm volatile("flds %1\n\tfsubrs %2\n\tfstps %0" : "=m"(r) : "m"(st0), "m"(m)); break;
    case DivReversed: asm volatile("flds %1\n\tfdivrs %2\n\tfstps %0" : "=m"(r) : "m"(st0), "m"(m)); break;
    }
    return r;
}

// fld and fstp: what a float that went through ST(0) (a function's result) becomes
uint32_t ThroughSt0(uint32_t a) {
    uint32_t r;
    asm volatile("flds %1\n\tfstps %0" : "=m"(r) : "m"(a));
    return r;
}

uint32_t X87FromInt(uint32_t i) {
    uint32_t r;
    asm volatile("fildl %1\n\tfstps %0" : "=m"(r) : "m"(i));
    return r;
}

uint32_t X87ToInt(uint32_t a) {
    uint32_t r;
    asm volatile("flds %1\n\tfistpl %0" : "=m"(r) : "m"(a));
    return r;
}

// fcomp, fnstsw, sahf: the flags of the old comparison, as (ZF, CF)
uint32_t X87Compare(uint32_t a, uint32_t b, int which) {
    uint16_t sw;
    asm volatile("flds %1\n\tfcomps %2\n\tfnstsw %0" : "=a"(sw) : "m"(a), "m"(b));
    const bool c0 = sw & 0x0100, c3 = sw & 0x4000; // CF and ZF after sahf
    switch (which) {
    case 0: return c0;         // <  : below
    case 1: return c0 || c3;   // <= : below or equal
    case 2: return !c0 && !c3; // >  : above
    default: return !c0;       // >= : above or equal
    }
}

uint32_t Native(float (*f)(float), uint32_t a) {
    return std::bit_cast<uint32_t>(f(std::bit_cast<float>(a)));
}

// ---- operands

std::vector<uint32_t> SpecialValues() {
    std::vector<uint32_t> v;
    for (uint32_t magnitude :
         {0x00000000u, 0x00000001u, 0x00000002u, 0x00400000u, 0x007FFFFFu, 0x00800000u, 0x00800001u,
          0x33800000u, 0x34000000u, 0x3F000000u, 0x3F800000u, 0x3F800001u, 0x3FC00000u, 0x4B800000u,
          0x4EFFFFFFu, 0x4F000000u, 0x7F7FFFFFu, 0x7F800000u, 0x7F800001u, 0x7FA00000u, 0x7FBFFFFFu,
          0x7FC00000u, 0x7FC00001u, 0x7FE00000u, 0x7FFFFFFFu, 0x0C000000u, 0x20000000u, 0x5F000000u})
        for (uint32_t sign : {0u, 0x80000000u})
            v.push_back(magnitude | sign);
    return v;
}

// Pairs: every pair of special values, then random ones of four kinds.
std::vector<std::pair<uint32_t, uint32_t>> Operands(size_t randomPairs, uint32_t seed) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    const std::vector<uint32_t> special = SpecialValues();
    for (uint32_t a : special)
        for (uint32_t b : special)
            pairs.push_back({a, b});
    std::mt19937 random(seed);
    auto nan = [&] { return (random() | 0x7F800000u) | (random() & 1 ? 0x400000u : 1u); };
    for (size_t i = 0; i < randomPairs; ++i) {
        uint32_t a = random(), b = random();
        switch (i % 4) {
        case 0: break; // any bit patterns
        case 1:        // magnitudes close together: cancellation and rounding in every position
            b = (a & 0xFF800000u) ^ (b & 0x807FFFFFu);
            break;
        case 2: // small magnitudes: denormal results
            a &= 0x87FFFFFFu;
            b = (b & 0x800FFFFFu) | (i & 8 ? 0x3F000000u : 0x0u);
            break;
        default: // NaNs on one or both sides, sometimes of the same significand
            a = nan();
            b = i & 4 ? nan() : b;
            if (i & 8) b = a ^ 0x80000000u;
            if (i & 16) std::swap(a, b);
            break;
        }
        pairs.push_back({a, b});
    }
    return pairs;
}

std::unique_ptr<TQivaScript> CompiledFunctions() {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    const char* source = R"QS(
float id(float x) { return x; }
float add(float a, float b) { return a + b; }
float sub(float a, float b) { return a - b; }
float mul(float a, float b) { return a * b; }
float div(float a, float b) { return a / b; }
float addChained(float a, float b) { return a * 1.0 + b; }
float subRight(float a, float b) { return a - b * 1.0; }
float divRight(float a, float b) { return a / (b * 1.0); }
float addCall(float a, float b) { return a + id(b); }
float subCall(float a, float b) { return a - id(b); }
float mulCall(float a, float b) { return a * id(b); }
float divCall(float a, float b) { return a / id(b); }
float addConstant(float a, float b) { return a + 0.1; }
float subResults(float a, float b) { return a * 1.0 - b * 1.0; }
float divResults(float a, float b) { return a * 1.0 / (b * 1.0); }
float subResultCall(float a, float b) { return a * 1.0 - sin(b); }
int ltResults(float a, float b) { return a * 1.0 < b * 1.0; }
int lt(float a, float b) { return a < b; }
int le(float a, float b) { return a <= b; }
int gt(float a, float b) { return a > b; }
int ge(float a, float b) { return a >= b; }
int ltCall(float a, float b) { return a < id(b); }
int geChained(float a, float b) { return a * 1.0 >= b; }
float fromInt(int i, int j) { return i; }
int nonZero(float a, float b) { float r; r = a ? 1.0 : 0.0; return r > 0.5; }
float inc(float a, float b) { a++; return a; }
float dec(float a, float b) { a--; return a; }
float root(float a, float b) { return sqrt(a); }
float square(float a, float b) { return sqr(a); }
float magnitude(float a, float b) { return abs(a); }
)QS";
    EXPECT_TRUE(engine->Compile(source, "floats.qs")) << engine->ErrorText();
    return engine;
}

TEST(FloatDifferential, SseCodeGivesTheX87BitPatterns) {
    auto engine = CompiledFunctions();
    ASSERT_TRUE(engine->Compiled());
    using TReference = uint32_t (*)(uint32_t a, uint32_t b);
    const struct {
        const char* Name;
        bool ReturnsFloat;
        TReference Reference;
    } cases[] = {
        {"add", true, [](uint32_t a, uint32_t b) { return X87(Add, a, b); }},
        {"sub", true, [](uint32_t a, uint32_t b) { return X87(Sub, a, b); }},
        {"mul", true, [](uint32_t a, uint32_t b) { return X87(Mul, a, b); }},
        {"div", true, [](uint32_t a, uint32_t b) { return X87(Div, a, b); }},
        {"addChained", true, [](uint32_t a, uint32_t b) { return X87(Add, X87(Mul, a, 0x3F800000u), b); }},
        {"subRight", true,
         [](uint32_t a, uint32_t b) { return X87(SubReversed, X87(Mul, b, 0x3F800000u), a); }},
        {"divRight", true,
         [](uint32_t a, uint32_t b) { return X87(DivReversed, X87(Mul, b, 0x3F800000u), a); }},
        // a computed right operand: add and multiply had it in ST(0), the left one in memory
        {"addCall", true, [](uint32_t a, uint32_t b) { return X87(Add, ThroughSt0(b), a); }},
        {"mulCall", true, [](uint32_t a, uint32_t b) { return X87(Mul, ThroughSt0(b), a); }},
        {"subCall", true, [](uint32_t a, uint32_t b) { return X87(Sub, a, ThroughSt0(b)); }},
        {"divCall", true, [](uint32_t a, uint32_t b) { return X87(Div, a, ThroughSt0(b)); }},
        {"addConstant", true, [](uint32_t a, uint32_t) { return X87(Add, a, 0x3DCCCCCDu); }},
        // a result as the left operand (kept in a register as well as on the stack, until a host
        // native's call may change the register)
        {"subResults", true,
         [](uint32_t a, uint32_t b) {
             return X87(SubReversed, X87(Mul, b, 0x3F800000u), X87(Mul, a, 0x3F800000u));
         }},
        {"divResults", true,
         [](uint32_t a, uint32_t b) {
             return X87(DivReversed, X87(Mul, b, 0x3F800000u), X87(Mul, a, 0x3F800000u));
         }},
        {"subResultCall", true,
         [](uint32_t a, uint32_t b) {
             return X87(Sub, X87(Mul, a, 0x3F800000u), ThroughSt0(Native(NativeSin, b)));
         }},
        {"ltResults", false,
         [](uint32_t a, uint32_t b) {
             return X87Compare(X87(Mul, a, 0x3F800000u), X87(Mul, b, 0x3F800000u), 0);
         }},
        {"lt", false, [](uint32_t a, uint32_t b) { return X87Compare(a, b, 0); }},
        {"le", false, [](uint32_t a, uint32_t b) { return X87Compare(a, b, 1); }},
        {"gt", false, [](uint32_t a, uint32_t b) { return X87Compare(a, b, 2); }},
        {"ge", false, [](uint32_t a, uint32_t b) { return X87Compare(a, b, 3); }},
        {"ltCall", false, [](uint32_t a, uint32_t b) { return X87Compare(a, ThroughSt0(b), 0); }},
        {"geChained", false,
         [](uint32_t a, uint32_t b) { return X87Compare(X87(Mul, a, 0x3F800000u), b, 3); }},
        {"fromInt", true, [](uint32_t i, uint32_t) { return X87FromInt(i); }},
        {"nonZero", false, [](uint32_t a, uint32_t) { return uint32_t(X87ToInt(a) != 0); }},
        {"inc", true, [](uint32_t a, uint32_t) { return X87(Add, 0x3F800000u, a); }},
        {"dec", true, [](uint32_t a, uint32_t) { return X87(SubReversed, 0x3F800000u, a); }},
        // natives given as code: the bits the C++ functions gave
        {"root", true, [](uint32_t a, uint32_t) { return Native(NativeSqrt, a); }},
        {"square", true, [](uint32_t a, uint32_t) { return Native(NativeSqr, a); }},
        {"magnitude", true, [](uint32_t a, uint32_t) { return Native(NativeAbs, a); }},
    };
    const auto pairs = Operands(300000, 37);
    for (const auto& c : cases) {
        void* f = engine->GetFunctionAddress(c.Name);
        ASSERT_NE(f, nullptr) << c.Name;
        int mismatches = 0;
        for (const auto& [a, b] : pairs) {
            // a float result comes back through ST(0) (fld/fstp), as the reference's does
            const uint32_t got = engine->CallAddress(f, {a, b}, false, c.ReturnsFloat);
            const uint32_t want = c.ReturnsFloat ? ThroughSt0(c.Reference(a, b)) : c.Reference(a, b);
            if (got != want && ++mismatches <= 5)
                ADD_FAILURE() << c.Name << "(0x" << std::hex << a << ", 0x" << b << ") = 0x" << got
                              << ", the x87 gives 0x" << want;
        }
        EXPECT_EQ(mismatches, 0) << c.Name << " of " << pairs.size() << " pairs";
    }
}

} // namespace
