// libFuzzer target: any text through the script compiler (no linking, nothing runs). A malformed
// program must end with a diagnostic, never a crash, leak or hang.
#include "script/compiler/compile_program.h"
#include "support/qiva_stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TCompileInput in;
    in.Text = std::string_view(reinterpret_cast<const char*>(data), size);
    in.MainFileName = "fuzz.qs";
    in.PreludeLines = 1;
    in.AlignVariables = size == 0 || (data[0] & 1) == 0;
    TScriptTables tables;
    for (const char* name :
         {"charat", "charpointerat", "length", "RTL_STRING_INCREASE", "RTL_STRING_DECREASE"})
        tables.Natives.push_back(TNativeEntry{name, "", nullptr, {}});
    TQivaStream code;
    std::string errors;
    CompileProgram(in, tables, code, errors);
    return 0;
}
