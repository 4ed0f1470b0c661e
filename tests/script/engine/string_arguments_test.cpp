// String arguments of natives that only read them (pos, charat, copy, length): a string variable is
// passed without a count of its own unless code after it could change the variable before the call;
// literals are passed with nothing to release. The count shows as calls of the increase routine.
#include "script/engine/qiva_script.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

struct TCompiled {
    int Increases = 0;
    std::string Output;
};

TCompiled CompileAndRun(const std::string& source, bool hostPos = false) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    if (hostPos)
        engine->OnRegisterNatives = [](TQivaScript& e) {
            e.AddNative("pos",
                        reinterpret_cast<void*>(+[](uint32_t, uint32_t, int32_t) { return int32_t(7); }));
        };
    TCompiled r;
    EXPECT_TRUE(engine->Compile(source, "strings.qs")) << engine->ErrorText();
    for (const TFixupEntry& f : engine->Tables().Fixups)
        r.Increases += f.Target == "RTL_STRING_INCREASE";
    engine->Run();
    r.Output = engine->OutputText();
    return r;
}

TEST(StringArguments, ReadingNativesBorrowAVariableUnlessLaterCodeCouldChangeIt) {
    const std::string setup =
        "string s; int n; int one() { return 1; } int change() { s = \"x\" + \"y\"; return 1; }\n";
    const TCompiled base = CompileAndRun(setup + "void main() { s = \"ab\" + \"cd\"; }");
    const struct {
        const char* Name;
        const char* Main;
        int ExtraIncreases;
        const char* Output;
    } cases[] = {
        // (printing s counts it)
        {"borrowed", "n = pos(\"c\", s, 1) + charat(s, 2) + length(copy(s, 1, 2)); printf(n, s);", 1,
         "103abcd"},
        {"borrowed twice", "n = pos(s, s, 0); printf(n);", 0, "0"},
        // a call after the argument could change s: counted, and the call sees the old string
        {"a call after it", "n = pos(\"c\", s, one()); printf(n);", 1, "2"},
        {"a call that changes it", "n = pos(\"c\", s, change()); printf(n, s);", 2, "2xy"},
        // a call before the argument is over by the time it is loaded
        {"a call before it", "n = pos(copy(s, 2, 1), s, 0); printf(n);", 0, "2"},
        // in an expression s is counted as ever
        {"an expression", "n = pos(\"c\", s + \"\", 0); printf(n);", 1, "2"},
    };
    for (const auto& c : cases) {
        const TCompiled r = CompileAndRun(setup + "void main() { s = \"ab\" + \"cd\"; " + c.Main + " }");
        EXPECT_EQ(r.Increases, base.Increases + c.ExtraIncreases) << c.Name;
        EXPECT_EQ(r.Output, c.Output) << c.Name;
    }
    // a native of the same name from the host may run script code: counted
    const TCompiled host =
        CompileAndRun(setup + "void main() { s = \"ab\" + \"cd\"; n = pos(\"c\", s, 1); printf(n); }", true);
    EXPECT_EQ(host.Increases, base.Increases + 1);
}

} // namespace
