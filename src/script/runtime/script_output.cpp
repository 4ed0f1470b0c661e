#include "script/runtime/script_output.h"

#include "script/runtime/script_strings.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

FILE* gConsoleOut = nullptr;
FILE* gConsoleIn = nullptr;

void Emit(TScriptOutput* output, const char* text, size_t length) {
    if (!output || length == 0) return;
    output->OutputText.append(text, length);
    if (output->ConsoleOutput) std::fwrite(text, 1, length, ScriptConsoleOutput());
}

void Emit(TScriptOutput* output, const std::string& text) {
    Emit(output, text.data(), text.size());
}

} // namespace

void SetScriptConsoleOutput(FILE* out) {
    gConsoleOut = out;
}
void SetScriptConsoleInput(FILE* in) {
    gConsoleIn = in;
}
FILE* ScriptConsoleOutput() {
    return gConsoleOut ? gConsoleOut : stdout;
}
FILE* ScriptConsoleInput() {
    return gConsoleIn ? gConsoleIn : stdin;
}

std::string FloatText(float value) {
    double v = value; // exact
    if (std::isnan(v) || std::isinf(v)) {
        // Not a number in scientific form: the name, right-aligned in the same field.
        std::string name = std::isnan(v) ? "NAN" : (v < 0 ? "-INF" : "+INF");
        return std::string(23 - name.size(), ' ') + name;
    }
    if (v == 0) v = 0; // no sign for negative zero
    // glibc rounds the exact binary value correctly to 15 significant digits.
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.14E", std::fabs(v));
    // digits: "d.ddddddddddddddE+xx"
    const char* e = std::strchr(digits, 'E');
    int exponent = std::atoi(e + 1);
    char text[64];
    std::snprintf(text, sizeof text, "%c%.*sE%c%04d", v < 0 ? '-' : ' ', int(e - digits), digits,
                  exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    return text;
}

void RTL_OUTPUTBLOCK(int32_t index, TScriptOutput* output) {
    if (!output || !output->OutputBlocks) return;
    if (index < 0 || size_t(index) >= output->OutputBlocks->size()) return;
    const std::string& block = (*output->OutputBlocks)[size_t(index)];
    if (output->ConsoleOutput)
        std::fwrite(block.data(), 1, block.size(), ScriptConsoleOutput());
    else
        output->OutputText += block;
}

void RTL_PRINTF_STRING(uint32_t s, TScriptOutput* output) {
    if (s) Emit(output, StringChars(s), size_t(StringLength(s)));
}

void RTL_PRINTF_NUMBER_SIGNED(int32_t value, TScriptOutput* output) {
    Emit(output, std::to_string(value));
}

void RTL_PRINTF_NUMBER_UNSIGNED(uint32_t value, TScriptOutput* output) {
    Emit(output, std::to_string(value));
}

void RTL_PRINTF_PCHAR(uint32_t text, TScriptOutput* output) {
    if (text) {
        const char* p = reinterpret_cast<const char*>(uintptr_t(text));
        Emit(output, p, std::strlen(p));
    }
}

void RTL_PRINTF_CHAR(uint32_t value, TScriptOutput* output) {
    char c = char(value & 0xFF);
    Emit(output, &c, 1);
}

void RTL_PRINTF_FLOAT(uint32_t bits, TScriptOutput* output) {
    if (output) Emit(output, FloatText(std::bit_cast<float>(bits)));
}
