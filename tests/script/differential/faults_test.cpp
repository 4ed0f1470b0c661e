// Faults found while comparing the engine with C and with the language's rules, each as the smallest
// script that shows it, the text it must print and (in the comment) what it printed when found.
// Disabled until the compiler is mended; enable one by dropping its DISABLED_ prefix.
#include "script/engine/qiva_script.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

std::string Output(const std::string& source) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    if (!engine->Compile(source, "fault.qs")) return "compile error: " + engine->ErrorText();
    engine->Run();
    return engine->OutputText();
}

// A float variable's initializer is an integer-mode expression like any other initializer: the
// operands before the first float operand are integers, and everything from that operand on is one
// float expression (so x * f + 1 is x * (f + 1)); only an assignment statement to a float target
// starts in float mode. Found: the initializer was parsed as a float-mode expression from the start,
// printing 7.0 and 1.5.
TEST(ScriptFaults, DISABLED_FloatInitializerStartsInIntegerMode) {
    EXPECT_EQ(" 8.00000000000000E+0000", Output("int x = 2; float f = 3.0; float r = x * f + 1; printf(r);"));
    EXPECT_EQ(" 1.00000000000000E+0000", Output("int x = 3; float q = x / 2; printf(q);"));
    // The statement form starts in float mode.
    EXPECT_EQ(" 7.00000000000000E+0000",
              Output("int x = 2; float f = 3.0; float r; r = x * f + 1; printf(r);"));
}

} // namespace
