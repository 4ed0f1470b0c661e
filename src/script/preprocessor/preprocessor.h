// The C99 preprocessor every script passes through before it is compiled.
//
// Translation phases 1-4 over the main text and every included file: a UTF-8 byte-order mark
// switches the text to UTF-8 (otherwise one code point per byte), CR LF and lone CR become LF,
// backslash-newline splices lines (the line count still counts them), \uXXXX and \UXXXXXXXX become
// the code points they name; then tokens, directives and macro replacement. Block comments nest.
//
// Differences from C99 macro replacement: arguments are expanded while they are collected (so `#` and
// `##` see expanded arguments); `F()` defined with an empty parameter list is object-like; `F()`
// passes zero arguments; a function-like name not followed by `(` is an error; extra variadic
// arguments are joined by `,`; a stringized argument escapes `"`, `\`, `'` and `?` everywhere.
// Tokens that meet only after replacement (`-MINUS-a`, an argument next to the body around it) get
// a blank between them where they would otherwise read as one token; nowhere else is spacing
// changed.
//
// Input: the record's include directories, main source name and 8-bit input text. Output: the text
// (code points), the sources that supplied it, the output map from output offsets to source lines
// (macro expansions count at the line of the macro's use) and the pragmas met. The first diagnostic
// ends the run: an error goes to ErrorText as "Error(file[name][line]): message" (no line end), a
// warning to standard output as one line "Warning(file[name][line]): message".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/engine/script_tables.h"
#include "script/text/ucs4_string.h"

enum : uint8_t { kSourceFile = 1, kSourceMacro = 2 };

struct TPreprocessorInputSource {
    uint8_t Kind = kSourceFile; // kSourceFile or kSourceMacro
    TUCS4STRING Name;
};
using TPreprocessorInputSources = std::vector<TPreprocessorInputSource>;

// One run of output text from one source line (0-based); `OutputEnd` is inclusive. The same record
// as the compiler's line map, so the map is handed over without a copy.
using TPreprocessorOutputInfoItem = TLineMapEntry;
using TPreprocessorOutputInfo = THugeVector<TPreprocessorOutputInfoItem>;

struct TPreprocessorPragmaInfoItem {
    uint32_t OutputPosition = 0; // output length + 1 when the pragma was met
    TUCS4STRING Text;
};
using TPreprocessorPragmaInfo = std::vector<TPreprocessorPragmaInfoItem>;

struct TPreprocessor {
    // In: directory prefixes searched by #include (each ending with '/'), the main source.
    std::vector<std::string> IncludeDirectories;
    uint8_t MainSourceKind = kSourceFile;
    TUCS4STRING MainSourceName;
    std::string InputText;
    // When set, the main text is read from here instead of InputText; the bytes must stay alive
    // until Preprocess returns (the engine hands over its source buffer without a copy).
    std::string_view InputBytes;

    // Lines of the main text in front of the script proper (the engine's native declarations on the
    // first, then its prelude). Diagnostics and __LINE__ count the script's lines from 1 after them
    // and name a line in front "NativePart" (the first, line 0) or "OwnPreCode" (its own 1-based
    // line), as the compiler's messages do; the output map keeps the main text's lines.
    uint32_t PreludeLines = 0;

    // Runaway protection: a run that nests includes or macro expansions deeper than this, or makes
    // more output text than this, ends with an error; so does one whose macro arguments and
    // expansions in progress hold more than a quarter of the output limit (four bytes each).
    uint32_t MaxIncludeDepth = 200;
    uint32_t MaxMacroDepth = 20000;
    uint64_t MaxOutputLength = uint64_t(1) << 28;
    // The warning line is also written to standard output (the engine's behaviour).
    bool WarningsToStandardOutput = true;
    // The output as the low byte of each code point in OutputBytes (what the compiler reads),
    // OutputText left empty: a quarter of the memory and no conversion pass.
    bool ByteOutput = false;

    // Out.
    TPreprocessorInputSources Sources;
    uint32_t FilesRead = 0; // included files read from disk (each at most once per run)
    TPreprocessorPragmaInfo Pragmas;
    TPreprocessorOutputInfo OutputMap;
    TUCS4STRING OutputText;
    THugeVector<char> OutputBytes; // with ByteOutput
    std::string ErrorText;         // the error that ended the run, empty otherwise
    std::string WarningText;       // the warning that ended the run (without line end), empty otherwise
};

// Runs the preprocessor. True when the whole text was read without a diagnostic; false when an
// error (ErrorText) or a warning (WarningText, ErrorText empty) ended the run.
bool Preprocess(TPreprocessor& run);

// The output map and sources as the compiler and linker's neutral line map (names in UTF-8). The
// output map moves out of the run: the run's map is empty afterwards.
TLineMap TakeLineMap(TPreprocessor& run);
