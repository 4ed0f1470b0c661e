// Faults found while comparing the engine with C and with the language's rules, each as the smallest
// script that shows it, the text it must print and (in the comment) what it printed when found.
// They stay as regression tests now that each is mended.
#include "differential_runner.h"
#include "script/engine/qiva_script.h"
#include "script/engine_output.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Output(const std::string& source) {
    return EngineOutput(source, "fault.qs");
}

// A float variable's initializer is an integer-mode expression like any other initializer: the
// operands before the first float operand are integers, and everything from that operand on is one
// float expression (so x * f + 1 is x * (f + 1)); only an assignment statement to a float target
// starts in float mode. Found: the initializer was parsed as a float-mode expression from the start,
// printing 7.0 and 1.5.
TEST(ScriptFaults, FloatInitializerStartsInIntegerMode) {
    EXPECT_EQ(" 8.00000000000000E+0000", Output("int x = 2; float f = 3.0; float r = x * f + 1; printf(r);"));
    EXPECT_EQ(" 1.00000000000000E+0000", Output("int x = 3; float q = x / 2; printf(q);"));
    // The statement form starts in float mode.
    EXPECT_EQ(" 7.00000000000000E+0000",
              Output("int x = 2; float f = 3.0; float r; r = x * f + 1; printf(r);"));
}

// Nesting depth has no limit: every parenthesis costs several frames of the recursive-descent parser
// on the compiling thread's stack, so a long run of parentheses overflows it (found by fuzzing: about
// 4,000 under the sanitizers, 200,000 in a release build). Malformed or hostile text must end with a
// diagnostic. Found: the compile died of SIGSEGV (run in a child process here).
TEST(ScriptFaults, DeepParenthesesEndWithADiagnosticNotAStackOverflow) {
    const std::string open(200000, '('), close(200000, ')');
    const std::string result = differential::RunScript("int x = " + open + "1" + close + "; printf(x);");
    EXPECT_TRUE(result == "1" || result.rfind("compile error: ", 0) == 0) << result.substr(0, 200);
}

// A Ctrl-Z (character 26) right after `unsigned` or `signed` makes the compiler loop for ever: the
// scanner reports "Unexpected file END" and leaves the token as it was, and the modifier loop keeps
// asking for the next token without looking at the error flag, appending one line per pass (found
// by fuzzing as a timeout). Found: no end (the child is stopped after 10 s).
TEST(ScriptFaults, CtrlZAfterSignednessModifierEndsTheCompile) {
    const std::string result = differential::RunScript("unsigned\x1a"
                                                       "int a;\n");
    EXPECT_EQ(0u, result.rfind("compile error: [program.qs](1) Error: Unexpected file END", 0))
        << result.substr(0, 200);
}

// String constants sit in the code at any byte offset, and the run-time reads their length and count
// fields with plain 32-bit loads, which the undefined-behaviour sanitizer stops at ("load of
// misaligned address ... for type 'int32_t'", script_strings.h StringLength), so under the sanitizer
// build every script that prints a literal fails. Either the run-time reads the fields bytewise
// (memcpy) or the compiler aligns constants to 4. Passes in a release build; found in the sanitizer
// build, where the child ended with status 1 instead of printing.
TEST(ScriptFaults, StringConstantsAreReadWithoutMisalignedLoads) {
    EXPECT_EQ("x ab", differential::RunScript("int a = 1; printf(\"x \", \"ab\");"));
}

} // namespace
