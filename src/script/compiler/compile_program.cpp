// Placeholder until the compiler lands: every program is refused.
#include "script/compiler/compile_program.h"

bool CompileProgram(const TCompileInput& input, TScriptTables&, TQivaStream&, std::string& errorText) {
    errorText += "[" + input.MainFileName + "](1) Error: The compiler is not built yet\r\n";
    return false;
}
