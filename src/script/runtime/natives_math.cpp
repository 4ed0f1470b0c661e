// Math, pseudo-random numbers and console input of the built-in natives.
#include "script/runtime/builtin_natives.h"
#include "script/runtime/script_output.h"
#include "script/runtime/script_strings.h"
#include "support/host_time.h"
#include "support/x64_emitter.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Linear congruential generator; seeded once per process from the tick count.
uint32_t gSeed = GetTickCount();
constexpr uint32_t kRandomMultiplier = 134775813u;

// The x87 stores an out-of-range or undefined conversion as the "integer indefinite" value.
int32_t ToInt32(double v) {
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return INT32_MIN;
    return int32_t(v);
}

// Input: blanks and line ends (every byte up to 32) before a number are skipped; the number ends
// before the next such byte, which stays unread. Empty at the end of input.
std::string ReadNumberText() {
    FILE* in = ScriptConsoleInput();
    int c = std::getc(in);
    while (c != EOF && c <= 32)
        c = std::getc(in);
    std::string text;
    while (c != EOF && c > 32) {
        text += char(c);
        c = std::getc(in);
    }
    if (c != EOF) std::ungetc(c, in);
    return text;
}

// A malformed number gives the value of its longest valid beginning (0 when there is none).
int64_t ParseInteger(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

uint32_t RandomSeed() {
    return gSeed;
}
void SetRandomSeed(uint32_t seed) {
    gSeed = seed;
}

int32_t NativeRound(float number) {
    return ToInt32(std::nearbyint(double(number))); // the current (nearest, ties to even) mode
}
int32_t NativeTrunc(float number) {
    return ToInt32(std::trunc(double(number)));
}
float NativeSin(float number) {
    return float(std::sin(double(number)));
}
float NativeCos(float number) {
    return float(std::cos(double(number)));
}
float NativeAbs(float number) {
    return std::fabs(number);
}
float NativeFrac(float number) {
    return number - std::trunc(number);
}
float NativeExp(float number) {
    return float(std::exp(double(number)));
}
// ln of 0 is minus infinity, of a negative number NaN (as the x87 gives them with its exceptions
// masked); sqrt of a negative number is NaN.
float NativeLn(float number) {
    return float(std::log(double(number)));
}
float NativeSqr(float number) {
    return float(double(number) * double(number));
}
float NativeSqrt(float number) {
    return float(std::sqrt(double(number)));
}

// sqrt, sqr and abs as script-convention code (the argument at [rsp+8], the result in ST(0), ret 4):
// the adapter and the host call around them cost more than the operation. sqrtss and mulss give the
// float of the double result the C++ functions compute (the double has more than twice the bits, so
// rounding twice changes nothing), NaNs included; abs clears the sign bit as fabs does.
namespace {
std::string ScriptCode(const x64::Emitter& e) {
    return std::string(reinterpret_cast<const char*>(e.Data()), e.Size());
}
std::string FloatOperationCode(x64::TSse op) {
    using namespace x64;
    Emitter e(0);
    e.movss(XMM0, dword_ptr(mem(RSP, 8)));
    e.sse(op, XMM0, XMM0);
    e.movss(dword_ptr(mem(RSP, -4)), XMM0);
    e.fld(dword_ptr(mem(RSP, -4)));
    e.ret(4);
    return ScriptCode(e);
}
} // namespace

std::string NativeSqrtCode() {
    return FloatOperationCode(x64::TSse::Sqrt);
}
std::string NativeSqrCode() {
    return FloatOperationCode(x64::TSse::Mul);
}
std::string NativeAbsCode() {
    using namespace x64;
    Emitter e(0);
    e.and_(dword_ptr(mem(RSP, 8)), 0x7FFFFFFF);
    e.fld(dword_ptr(mem(RSP, 8)));
    e.ret(4);
    return ScriptCode(e);
}

float NativeRandom() {
    gSeed = gSeed * kRandomMultiplier + 1u;
    uint32_t r = gSeed * gSeed; // low 32 bits of S * S
    // A float in [2, 4) from 23 random mantissa bits, moved to [-1, 1) and folded to [0, 1].
    float f = std::bit_cast<float>((r & 0x7FFFFFu) | 0x40000000u) - 3.0f;
    return std::fabs(f);
}

float NativePi() {
    return std::bit_cast<float>(0x40490FDBu);
}

float NativeReadFloat() {
    return float(std::strtod(ReadNumberText().c_str(), nullptr));
}
int32_t NativeReadInt() {
    return int32_t(uint32_t(ParseInteger(ReadNumberText())));
}
uint32_t NativeReadUInt() {
    return uint32_t(ParseInteger(ReadNumberText()));
}

uint32_t NativeReadString() {
    FILE* in = ScriptConsoleInput();
    std::string line;
    int c;
    while ((c = std::getc(in)) != EOF && c != '\n' && c != '\r')
        line += char(c);
    if (c != EOF) std::ungetc(c, in);
    return StringFromText(line);
}

uint32_t NativeReadChar() {
    int c = std::getc(ScriptConsoleInput());
    return c == EOF ? 0 : uint32_t(c);
}

void NativeReadLn() {
    FILE* in = ScriptConsoleInput();
    int c;
    while ((c = std::getc(in)) != EOF && c != '\n') {
        if (c == '\r') {
            int next = std::getc(in);
            if (next != '\n' && next != EOF) std::ungetc(next, in);
            return;
        }
    }
}

void NativeFlushIn() {}

void NativeFlush() {
    std::fflush(ScriptConsoleOutput());
}
