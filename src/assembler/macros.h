// Text macros (NAME[(params)] EQU text) and block macros (NAME MACRO params ... ENDMACRO).
//
// Text macros are replaced inside a line before it is parsed; block macros turn an invocation
// into the lines of their body, which are queued in front of the remaining source. Parameters are
// replaced as whole words, ignoring case, by the comma-separated arguments.
#pragma once
#include "assembler/source_model.h"

#include <cstdint>
#include <string>
#include <vector>

class TAsmMessages;

struct TMacro {
    std::string Name;       // upper case
    std::string Parameters; // comma-separated names as written
    std::string Body;       // block macros: lines each ended by CR
};

using TMacros = std::vector<TMacro>;

// Runaway expansion limits: a macro that invokes itself, directly or through others, ends with a
// message instead of growing the source without end.
inline constexpr int32_t kMaxMacroDepth = 64;
inline constexpr int32_t kMaxMacroExpansions = 1000000;
inline constexpr int32_t kMaxTextMacroExpansionsPerLine = 1000;

// Replaces the parameters in a copy of `body` by the arguments. False when parameters or
// arguments are left over.
bool SubstituteParameters(std::string& body, std::string_view parameters, std::string_view arguments);

// Expands the text macros in `line` until none applies. Adds "Wrong macro parameter count" (and
// stops expanding) on a mismatch.
void ExpandTextMacros(std::string& line, const TMacros& textMacros, TAsmMessages& messages);

// Expands an invocation of `macro`: substitutes the arguments, renames its local @labels with the
// expansion counter and inserts its lines at the front of `queue`. Returns false (with a message)
// when nothing was expanded.
bool ExpandBlockMacro(const TMacro& macro, std::string_view arguments, const TCodeLine& invokingLine,
                      int32_t& expansionCounter, TCodeLines& queue, TAsmMessages& messages);
