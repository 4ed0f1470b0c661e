// Preprocesses and compiles arbitrary text as a script, behind a line of built-in declarations as the
// engine compiles it; nothing is linked or run. A failed compile must say why (every line a located
// diagnostic); a clean one must leave every table entry inside the code it produced.
#include "script/compiler/compile_program.h"
#include "script/preprocessor/preprocessor.h"
#include "script/runtime/builtin_natives.h"
#include "script/text/ucs4_string.h"
#include "support/qiva_stream.h"

#include <cstdlib>
#include <string>

namespace {

const std::string& Declarations() {
    static const std::string text = [] {
        // A few of the built-in declarations: all of them would dominate the time of every run.
        std::string d;
        for (const TBuiltinNative& n : BuiltinNatives())
            for (const char* name :
                 {"round", "trunc", "length", "charat", "charpointerat", "copy", "inttostr"})
                if (std::string(n.Name) == name) d += n.Declaration;
        return d + "\r\n";
    }();
    return text;
}

// Device and process files would block or never end when included.
bool IncludesSpecialFiles(const std::string& text) {
    if (text.find("include") == std::string::npos) return false;
    for (const char* part : {"dev", "proc", "sys", "fd"})
        if (text.find(part) != std::string::npos) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    if (IncludesSpecialFiles(source)) return 0;

    TPreprocessor preprocessor;
    preprocessor.MainSourceKind = kSourceFile;
    preprocessor.MainSourceName = BytesToUcs4("fuzz.qs");
    preprocessor.InputText = Declarations() + source;
    preprocessor.WarningsToStandardOutput = false;
    preprocessor.MaxOutputLength = uint64_t(1) << 22;
    preprocessor.ByteOutput = true; // as the engine asks for it
    Preprocess(preprocessor);
    if (!preprocessor.ErrorText.empty()) return 0;

    TScriptTables tables;
    for (const TBuiltinNative& n : BuiltinNatives())
        tables.Natives.push_back(TNativeEntry{n.Name, "", n.Address, n.Signature});
    TCompileInput input;
    input.Text = std::string_view(preprocessor.OutputBytes.data(), preprocessor.OutputBytes.size());
    input.LineMap = TakeLineMap(preprocessor);
    input.MainFileName = "fuzz.qs";
    input.PreludeLines = 1;
    TQivaStream code;
    std::string errors;
    const bool ok = CompileProgram(input, tables, code, errors);

    if (ok != errors.empty()) std::abort();
    if (!ok) {
        // One diagnostic per line: "[name](line) Error: message" or "[?] Error: message".
        size_t at = 0;
        while (at < errors.size()) {
            size_t end = errors.find("\r\n", at);
            if (end == std::string::npos) end = errors.size();
            const std::string line = errors.substr(at, end - at);
            const bool located =
                line.find("] Error: ") != std::string::npos || line.find(") Error: ") != std::string::npos;
            if (line.empty() || line[0] != '[' || !located) std::abort();
            at = end + 2;
        }
        return 0;
    }
    const uint64_t codeSize = uint64_t(code.Size());
    for (const TFixupEntry& f : tables.Fixups)
        if (f.Position + uint64_t(4) > codeSize) std::abort();
    for (const TLabelEntry& l : tables.Labels)
        if (l.Offset > codeSize) std::abort();
    for (const auto* list : {&tables.Exports, &tables.Variables})
        for (const TSymbolAddress& s : *list)
            if (s.Address > codeSize) std::abort();
    return 0;
}
