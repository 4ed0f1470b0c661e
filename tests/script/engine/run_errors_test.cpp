// A fault of script code ends the run with a run-time error that names the script line; a native
// ends the run at once; a fault outside script code stays a crash. Real compiled scripts, run
// in-process through the engine.
#include "script/engine/qiva_script.h"
#include "script/engine/script_entry.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

TQivaScript* Running = nullptr; // the engine of the test, for the natives that call back

void NativeStop(int32_t status) {
    StopScript(status);
}

void NativeCheck(int32_t ok) {
    if (!ok) FailScript("check failed");
}

// Calls the script's `inner` from a native: the run entry lies two script levels up.
void NativeCallInner() {
    Running->CallAddress(Running->GetFunctionAddress("inner"));
}

void NativeCrash() {
    *static_cast<volatile int*>(nullptr) = 1;
}

void RegisterTestNatives(TQivaScript& engine) {
    engine.AddNative("Stop", reinterpret_cast<void*>(NativeStop));
    engine.AddNative("Check", reinterpret_cast<void*>(NativeCheck));
    engine.AddNative("CallInner", reinterpret_cast<void*>(NativeCallInner));
    engine.AddNative("Crash", reinterpret_cast<void*>(NativeCrash));
}

void DeclareTestNatives(TQivaScript& engine) {
    engine.AddSource("native stdcall void Stop(int status);native stdcall void Check(int ok);"
                     "native stdcall void CallInner();native stdcall void Crash();");
}

std::unique_ptr<TQivaScript> Compiled(const std::string& source) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    engine->OnRegisterNatives = RegisterTestNatives;
    engine->OnDeclareNatives = DeclareTestNatives;
    EXPECT_TRUE(engine->Compile(source, "test.qs")) << engine->ErrorText();
    Running = engine.get();
    return engine;
}

struct TRunCase {
    const char* Source;
    const char* Error;
    const char* Output; // printed before the fault
};

TEST(ScriptRunErrors, AFaultOfScriptCodeNamesItsKindAndLine) {
    const TRunCase cases[] = {
        {"int z;\nint main(){ printf(\"a\");\n  return 5 / z; }",
         "Run-time error(test.qs)[3]: division by zero", "a"},
        {"unsigned int z;\nint main(){\n  return 5 % z; }", "Run-time error(test.qs)[3]: division by zero",
         ""},
        {"int m; int d;\nint main(){ m = 0x80000000; d = -1; printf(\"b\");\n  return m / d; }",
         "Run-time error(test.qs)[3]: division overflow", "b"},
        {"int f(int n){ return f(n + 1) + 1; }\nint main(){\n  return f(0); }",
         "Run-time error(test.qs)[1]: stack overflow", ""},
        {"int main(){\n  int *p; p = 0;\n  *p = 5;\n  return 0; }",
         "Run-time error(test.qs)[3]: invalid memory access", ""},
        {"int main(){\n  int *p; p = 4096;\n  return *p; }",
         "Run-time error(test.qs)[3]: invalid memory access", ""},
        {"int main(){ int (*op)(int a);\n  op = 12345;\n  return op(1); }",
         "Run-time error(test.qs)[3]: invalid function address", ""},
        {"int main(){\n  printf(\"c\");\n  Check(0);\n  printf(\"d\");\n  return 0; }",
         "Run-time error(test.qs)[3]: check failed", "c"},
    };
    for (const TRunCase& c : cases) {
        auto engine = Compiled(c.Source);
        engine->Run();
        EXPECT_EQ(engine->RunError(), c.Error) << c.Source;
        EXPECT_EQ(engine->OutputText(), c.Output) << c.Source;
        EXPECT_FALSE(InScript());
    }
    // The engine and the handlers serve the next run as before.
    auto engine = Compiled("int main(){ printf(\"ok\"); return 2; }");
    engine->Run();
    EXPECT_EQ(engine->RunError(), "");
    EXPECT_EQ(engine->OutputText(), "ok");
    EXPECT_EQ(engine->ExitCode(), 2);
}

// Frames and copies too large for the script stack are refused before they are made (a frame must
// not jump over the guard), and the run-time checks of string indexes, `T *p[N]` indexes and
// fileread counts.
TEST(ScriptRunErrors, LargeFramesAndFailedChecksEndTheRun) {
    const std::string file = ::testing::TempDir() + "run_errors_fileread.bin";
    {
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "wb"), std::fclose);
        ASSERT_TRUE(f);
        const std::string bytes(100000, 'x');
        std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    }
    const std::string open = "  unsigned int f; f = fileopen(\"" + file + "\");\n";
    const TRunCase cases[] = {
        {"int f(){ int a[4000000]; a[0] = 1; return a[0]; }\nint main(){ printf(\"a\");\n  return f(); }",
         "Run-time error(test.qs)[1]: stack overflow", "a"},
        {"struct Big { int a[4000000]; };\nBig b;\nint g(Big x){ return x.a[0]; }\nint main(){\n  return "
         "g(b); }",
         "Run-time error(test.qs)[5]: stack overflow", ""},
        {"struct Big { int a[4000000]; };\nBig b;\nstdcall int g(Big x){ return x.a[0]; }\nint main(){\n  "
         "return "
         "g(b); }",
         "Run-time error(test.qs)[5]: stack overflow", ""},
        {"int main(){ string s; s = \"abc\"; s[1] = 66; printf(s);\n  s[100000000] = 65;\n  return 0; }",
         "Run-time error(test.qs)[2]: string index out of range", "aBc"},
        {"int main(){ string s;\n  s[0] = 65;\n  return 0; }",
         "Run-time error(test.qs)[2]: string index out of range", ""},
        {"int main(){ int *b[4]; b = getmem(16); *b[3] = 7; printf(*b[3]);\n  *b[4] = 1;\n  return 0; }",
         "Run-time error(test.qs)[2]: index out of range", "7"},
        {"int i; int main(){ byte *t[8]; t = getmem(8); i = -1;\n  return *t[i]; }",
         "Run-time error(test.qs)[2]: index out of range", ""},
    };
    for (const TRunCase& c : cases) {
        auto engine = Compiled(c.Source);
        engine->Run();
        EXPECT_EQ(engine->RunError(), c.Error) << c.Source;
        EXPECT_EQ(engine->OutputText(), c.Output) << c.Source;
    }
    // fileread: the count may fill the buffer, not more (a global's data area, a local's frame).
    const std::pair<std::string, std::string> reads[] = {
        {"char g[16]; int main(){\n" + open + "  printf(fileread(f, g, 16));\n  return 0; }", ""},
        {"int main(){ char l[16];\n" + open + "  printf(fileread(f, l, 16));\n  return 0; }", ""},
        {"char g[16]; int main(){\n" + open + "  printf(fileread(f, g, 100000));\n  return 0; }",
         "Run-time error(test.qs)[3]: fileread past the end of the buffer"},
        {"int main(){ char l[16];\n" + open + "  printf(fileread(f, l, 100));\n  return 0; }",
         "Run-time error(test.qs)[3]: fileread past the end of the buffer"},
    };
    for (const auto& [source, error] : reads) {
        auto engine = Compiled(source);
        engine->Run();
        EXPECT_EQ(engine->RunError(), error) << source;
        EXPECT_EQ(engine->OutputText(), error.empty() ? "16" : "") << source;
    }
    std::remove(file.c_str());
}

TEST(ScriptRunErrors, ANativeEndsTheRunAtOnceFromAnyDepth) {
    auto direct = Compiled("int main(){ printf(\"a\"); Stop(4); printf(\"b\"); Stop(5); return 1; }");
    direct->Run();
    EXPECT_EQ(direct->OutputText(), "a");
    EXPECT_EQ(direct->ExitCode(), 4);
    EXPECT_EQ(direct->RunError(), "");

    // script -> native -> script -> native: both script levels and the native between are left.
    auto nested = Compiled("void inner(){ printf(\"i\"); Stop(6); printf(\"j\"); }\n"
                           "int main(){ CallInner(); printf(\"after\"); return 1; }");
    nested->Run();
    EXPECT_EQ(nested->OutputText(), "i");
    EXPECT_EQ(nested->ExitCode(), 6);

    // A fault two levels down is charged to its own line.
    auto faulting = Compiled("int z;\nvoid inner(){\n  z = 1 / z; }\nint main(){ CallInner(); return 1; }");
    faulting->Run();
    EXPECT_EQ(faulting->RunError(), "Run-time error(test.qs)[3]: division by zero");
}

TEST(ScriptRunErrors, AnIntegerMainGivesTheExitCode) {
    const std::pair<const char*, int32_t> cases[] = {
        {"int main(){ return 42; }", 42},
        {"unsigned char main(){ return 7; }", 7},
        {"void main(){ int x; x = 42; }", 0},
        {"float main(){ return 2.5; }", 0},
        {"int x; x = 42;", 0},
    };
    for (const auto& [source, code] : cases) {
        auto engine = Compiled(source);
        engine->Run();
        EXPECT_EQ(engine->ExitCode(), code) << source;
    }
}

TEST(ScriptRunErrorsDeathTest, AFaultOutsideScriptCodeStaysACrash) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto engine = Compiled("int main(){ Crash(); return 0; }");
            engine->Run();
        },
        "");
}

} // namespace
