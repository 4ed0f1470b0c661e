// Runs a script through the whole engine in this process: its output, or "compile error: " and the
// engine's error text.
#pragma once
#include <memory>
#include <string>

#include "script/engine/qiva_script.h"

inline std::string EngineOutput(const std::string& source, const char* fileName = "program.qs") {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    if (!engine->Compile(source, fileName)) return "compile error: " + engine->ErrorText();
    engine->Run();
    return engine->OutputText();
}
