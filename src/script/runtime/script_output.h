// Script output: where print, printf, echo and outputblock send their text, and the RTL_ routines
// that compiled code calls for each printed item.
//
// The engine owns one TScriptOutput in low memory; generated code pushes its 32-bit address as the
// last argument of every output routine. Items of print/printf/echo always go to OutputText and,
// with ConsoleOutput on, to the console as well; an output block goes to the console when
// ConsoleOutput is on and to OutputText otherwise. A null record makes a routine do nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct TScriptOutput {
    std::string OutputText; // collected since the last Run or Compile
    bool ConsoleOutput = false;
    // The engine's output-block list (texts of `outputblock` n); nullptr when it has none.
    const std::vector<std::string>* OutputBlocks = nullptr;
};

// Console streams of the run-time: standard output and input unless replaced (tests point them at
// files). Passing nullptr restores the standard stream.
void SetScriptConsoleOutput(FILE* out);
void SetScriptConsoleInput(FILE* in);
FILE* ScriptConsoleOutput();
FILE* ScriptConsoleInput();

// The float text: the value widened exactly, in 23 characters: blank or minus, one digit, point,
// 14 digits, E, exponent sign and 4 digits (" 1.50000000000000E+0000").
std::string FloatText(float value);

// The output routines; the value comes first, the record second (its 32-bit address).
void RTL_OUTPUTBLOCK(int32_t index, TScriptOutput* output);
void RTL_PRINTF_STRING(uint32_t s, TScriptOutput* output);
void RTL_PRINTF_NUMBER_SIGNED(int32_t value, TScriptOutput* output);
void RTL_PRINTF_NUMBER_UNSIGNED(uint32_t value, TScriptOutput* output);
void RTL_PRINTF_PCHAR(uint32_t text, TScriptOutput* output);
void RTL_PRINTF_CHAR(uint32_t value, TScriptOutput* output);
// The float arrives as its bit pattern, as it lies in the script's argument slot.
void RTL_PRINTF_FLOAT(uint32_t bits, TScriptOutput* output);
