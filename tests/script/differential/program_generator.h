// Random programs in the part of the script language whose meaning equals C, written twice: as a
// script and as the C program that must print the same text.
//
// The generator keeps to forms whose script meaning is fixed independently of the evaluation state:
// - every two-operand operator is parenthesized, since the script puts `* / % & | << >> ^` on one
//   level and lets a leading minus negate a whole term;
// - `/` and `%` divide a signed variable or a value masked to 31 bits by a divisor that is never 0
//   or -1, so signed and unsigned division agree where the script's sticky signedness could differ
//   from C, and no division traps;
// - ordering comparisons see signed values only (C reads `unsigned int` variables through (int));
// - `>>` is written as a logical shift on the C side; shift counts are masked to 5 bits in C, as
//   the processor does for the script;
// - `&&` and `||` become C's `&` and `|` (the script evaluates both sides and combines bitwise);
// - functions called inside expressions are pure, so C's unspecified argument order cannot show;
// - C arithmetic that could overflow runs in unsigned and is converted back.
// Loops have literal trip counts and calls are budgeted, so every program ends quickly.
#pragma once
#include <cstdint>
#include <string>

struct TGeneratedProgram {
    std::string Script;
    std::string C;
};

struct TGeneratorOptions {
    bool Structures = true;
    bool Pointers = true;
    bool Arrays = true;
    bool NarrowTypes = true;
    bool Switch = true;
    bool Recursion = true;
    bool Floats = true;
};

TGeneratedProgram GenerateProgram(uint32_t seed, const TGeneratorOptions& options = {});
