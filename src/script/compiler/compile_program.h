// The single-pass compiler's entry: preprocessed text in, machine code and tables out.
#pragma once
#include "script/engine/script_tables.h"
#include <cstdint>
#include <string>
#include <string_view>

class TQivaStream;

struct TCompileInput {
    std::string_view Text;     // preprocessed source, 8-bit; the caller keeps the bytes alive
    TLineMap LineMap;          // for error locations
    std::string MainFileName;  // base name of the script (location of its lines)
    uint32_t PreludeLines = 0; // lines in front of the script: the native line, then the host's prelude
    bool AlignVariables = true;
    bool DebugMode = false;
};

// Compiles Text into Code (machine code, then the zero-filled data area) and the tables. Errors are
// appended to ErrorText in the engine's format, one line each, ending in CR LF. True without error.
bool CompileProgram(const TCompileInput& input, TScriptTables& tables, TQivaStream& code,
                    std::string& errorText);
