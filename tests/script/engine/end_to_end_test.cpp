// Whole compiles through the engine: preprocessing, compiling, linking with the built-in natives,
// host natives and system libraries, and running on the script stack.
#include "common/peer_tools.h"
#include "common/temp_dir.h"
#include "script/cache/qiva_archive.h"
#include "script/engine/qiva_script.h"
#include "script/engine/script_entry.h"
#include "script/runtime/script_strings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>

namespace {

std::unique_ptr<TQivaScript> Compiled(const std::string& source, const std::string& name = "test.qs") {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    EXPECT_TRUE(engine->Compile(source, name)) << engine->ErrorText();
    return engine;
}

TEST(EngineEndToEnd, EmptyTextAndAScriptWithoutMainRun) {
    for (const char* source : {"", "int x; x = 5;"}) {
        auto engine = Compiled(source);
        ASSERT_TRUE(engine->Compiled());
        EXPECT_NE(engine->GetFunctionAddress("$start"), nullptr);
        EXPECT_NE(engine->GetFunctionAddress("$main"), nullptr);
        EXPECT_NE(engine->GetFunctionAddress("$end"), nullptr);
        EXPECT_EQ(engine->GetFunctionAddress("main"), nullptr);
        engine->Run();
        EXPECT_EQ(engine->OutputText(), "");
    }
}

TEST(EngineEndToEnd, PrintedTextAccumulatesUntilTheNextRun) {
    auto engine = Compiled("void main(){ printf(\"n=\", 12, \";\"); }");
    engine->Run();
    EXPECT_EQ(engine->OutputText(), "n=12;");
    engine->CallFunction("$main");
    EXPECT_EQ(engine->OutputText(), "n=12;n=12;");
    engine->Compile("", "");
    EXPECT_EQ(engine->OutputText(), "") << "Compile empties it too";
}

TEST(EngineEndToEnd, LookupTrimsButKeepsCase) {
    auto engine = Compiled("int main(){ return 3; }");
    void* main = engine->GetFunctionAddress(" \tmain \r\n");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(engine->CallAddress(main), 3u);
    EXPECT_EQ(engine->GetFunctionAddress("Main"), nullptr);
}

TEST(EngineEndToEnd, ClearThenCompileEqualsAFreshEngine) {
    const std::string source = "int f(int a, int b){ return a * 10 + b; } void main(){ printf(f(4, 2)); }";
    auto used = Compiled("void main(){ printf(\"other\"); } int g(){ return 1; }");
    used->Run();
    used->Clear();
    ASSERT_TRUE(used->Compile(source, "test.qs")) << used->ErrorText();
    auto fresh = Compiled(source);
    EXPECT_EQ(used->CodeBuffer().GetText(), fresh->CodeBuffer().GetText());
    EXPECT_EQ(used->Tables().Exports.size(), fresh->Tables().Exports.size());
    EXPECT_EQ(used->GetFunctionAddress("g"), nullptr);
    used->Run();
    fresh->Run();
    EXPECT_EQ(used->OutputText(), "42");
    EXPECT_EQ(fresh->OutputText(), "42");
}

TEST(EngineEndToEnd, ErrorsCarryTheirLocation) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    engine->OnPredefine = [](TQivaScript&, std::string& prelude) { prelude = "int a;\n"; };
    EXPECT_FALSE(engine->Compile("int b;\nint c = ; int e;\nint d;\n", "dir/bad.qs"));
    EXPECT_EQ(engine->ErrorText().rfind("[bad.qs](2) Error: ", 0), 0u) << engine->ErrorText();
    EXPECT_EQ(engine->CodeBlock().Address(), nullptr);
    engine->Run(); // nothing to run
}

TEST(EngineEndToEnd, ANullNativeFailsAtLinkTime) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    engine->OnRegisterNatives = [](TQivaScript& e) { e.AddNative("Missing", nullptr); };
    engine->OnDeclareNatives = [](TQivaScript& e) { e.AddSource("native stdcall int Missing(int a);"); };
    EXPECT_FALSE(engine->Compile("void main(){ Missing(1); }", "n.qs"));
    EXPECT_EQ(engine->ErrorText(), "[?] Error: Native function/procedure is a null pointer");
}

TEST(EngineEndToEnd, ImportsFromTheMathAndCLibraries) {
    auto engine =
        Compiled("import float cosf(float x)(\"libm.so.6\", \"cosf\");\n"
                 "import stdcall unsigned int strlen(char *s)(\"libc.so.6\", \"strlen\");\n"
                 "import int absolute(int x)(\"libc.so.6\", \"abs\");\n"
                 "float c; int n; int a;\n"
                 "void main(){ c = cosf(0.5); n = strlen(\"hello, world\"); a = absolute(-77); }\n");
    ASSERT_TRUE(engine->Compiled());
    engine->Run();
    EXPECT_EQ(engine->Libraries().size(), 2u);
    auto global = [&](const char* name) {
        for (const TSymbolAddress& v : engine->Tables().Variables)
            if (v.Name == name) return reinterpret_cast<const void*>(uintptr_t(v.Address));
        return static_cast<const void*>(nullptr);
    };
    float c;
    std::memcpy(&c, global("c"), 4);
    EXPECT_EQ(c, std::cos(0.5f));
    int32_t n, a;
    std::memcpy(&n, global("n"), 4);
    std::memcpy(&a, global("a"), 4);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(a, 77);
}

// Host libraries' pointers lie far above the 2 GiB the script reaches: a char * result is copied
// into low memory (the same copy for the same text), a result within reach passes unchanged, and
// 0 stays 0; the copies go with the program.
TEST(EngineEndToEnd, ACharPointerResultFromALibraryIsCopiedWithinReach) {
    setenv("ZANTRIX_TEST_TEXT", "a value from the environment", 1);
    unsetenv("ZANTRIX_TEST_UNSET");
    const int64_t before = LiveStringBlocks();
    auto engine = Compiled("import char *getenv(char *name)(\"libc.so.6\", \"getenv\");\n"
                           "import char *strstr(char *text, char *part)(\"libc.so.6\", \"strstr\");\n"
                           "void main() { char *t = \"abcdef\"; char *v; int i; int same = 1;\n"
                           "  v = getenv(\"ZANTRIX_TEST_TEXT\");\n"
                           "  for (i = 0; i < 10000; i++) if (getenv(\"ZANTRIX_TEST_TEXT\") != v) same = 0;\n"
                           "  printf(v, \"|\", *v[2], \"|\", getenv(\"ZANTRIX_TEST_UNSET\") == 0, \"|\",\n"
                           "         strstr(t, \"cd\") - t, \"|\", same); }");
    engine->Run();
    EXPECT_EQ(engine->OutputText(), "a value from the environment|118|1|2|1");
    EXPECT_EQ(LiveStringBlocks(), before + 1) << "one copy for 10,001 calls";
    engine.reset();
    EXPECT_EQ(LiveStringBlocks(), before);
}

// Any other pointer result beyond reach ends the run with a run-time error naming the import, at
// the line that called it; the statements after it do not run.
TEST(EngineEndToEnd, AnOtherPointerResultBeyondReachEndsTheRun) {
    auto engine = Compiled("import int *errorCell()(\"libc.so.6\", \"__errno_location\");\n"
                           "void main() { int *p; printf(\"before \");\n"
                           "  p = errorCell();\n"
                           "  printf(\"after\"); }");
    engine->Run();
    EXPECT_EQ(engine->OutputText(), "before ");
    EXPECT_EQ(engine->RunError(),
              "Run-time error(test.qs)[3]: import errorCell returned a pointer beyond the script's reach");
}

TQivaScript* gEngine = nullptr;

// A host native that calls the script's function `twice` and adds one.
int32_t HostCallsBack(int32_t x) {
    return int32_t(gEngine->CallAddress(gEngine->GetFunctionAddress("twice"), {uint32_t(x)})) + 1;
}

TEST(EngineEndToEnd, ANativeCallsBackIntoTheScript) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    gEngine = engine.get();
    engine->OnRegisterNatives = [](TQivaScript& e) {
        e.AddNative("Host", reinterpret_cast<void*>(&HostCallsBack));
    };
    engine->OnDeclareNatives = [](TQivaScript& e) { e.AddSource("native stdcall int Host(int x);"); };
    ASSERT_TRUE(engine->Compile("int twice(int v){ return v * 2; }\n"
                                "int depth(int n){ if (n == 0) return 0; return Host(n) + depth(n - 1); }\n"
                                "void main(){ printf(depth(5)); }",
                                "cb.qs"))
        << engine->ErrorText();
    engine->Run();
    EXPECT_EQ(engine->OutputText(), "35"); // sum of 2n+1 for n = 1..5
}

TEST(EngineEndToEnd, CompiledFunctionsCalledFromCppInALoop) {
    auto engine = Compiled("int calls;\n"
                           "int mix(int a, int b){ int t; t = a * 3 + b; calls++; return t; }\n"
                           "string s;\n"
                           "int grow(int n){ s = s + \"x\"; return length(s) + n; }\n");
    void* mix = engine->GetFunctionAddress("mix");
    void* grow = engine->GetFunctionAddress("grow");
    ASSERT_NE(mix, nullptr);
    ASSERT_NE(grow, nullptr);
    engine->CallFunction("$start");
    // Live values in callee-saved registers across the calls: the compiler keeps these in RBX, R12...
    uint32_t sum = 0, expected = 0;
    for (uint32_t i = 0; i < 2000; ++i) {
        sum += engine->CallAddress(mix, {i, 7});
        expected += i * 3 + 7;
    }
    EXPECT_EQ(sum, expected);
    for (uint32_t i = 1; i <= 100; ++i)
        ASSERT_EQ(engine->CallAddress(grow, {1000}), 1000 + i);
    engine->CallFunction("$end");
}

} // namespace

namespace {

// A library missing from disk is extracted from the attached script archive and loaded from memory.
TEST(EngineEndToEnd, AnImportComesFromTheAttachedArchive) {
    const std::string library = "/lib/x86_64-linux-gnu/libBrokenLocale.so.1"; // one small exported routine
    if (!std::filesystem::exists(library)) ZANTRIX_SKIP_OR_FAIL(library << " is not installed");
    std::ifstream file(library, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    TQivaArchiveFileParam entry;
    entry.Name = "libzantrix-archived.so.1";
    auto archive = std::make_unique<TQivaStream>();
    archive->SetText(BuildQivaArchive({{entry, bytes}}, "first", "second"));

    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    engine->AttachArchive(std::make_unique<TQivaArchive>(std::move(archive), "first", "second"));
    ASSERT_TRUE(engine->Compile(
        "import unsigned int mbmax()(\"libzantrix-archived.so.1\", \"__ctype_get_mb_cur_max\");\n"
        "void main(){ printf(mbmax()); }",
        "a.qs"))
        << engine->ErrorText();
    engine->Run();
    EXPECT_EQ(engine->OutputText(), std::to_string(MB_CUR_MAX));
    engine->Clear();
    EXPECT_TRUE(engine->Compile(
        "import unsigned int mbmax()(\"libzantrix-archived.so.1\", \"__ctype_get_mb_cur_max\");", "a.qs"))
        << "the archive stays attached across Clear";
    EXPECT_FALSE(engine->Compile("import int f()(\"libzantrix-not-archived.so\", \"f\"); void main(){ f(); }",
                                 "b.qs"));

    // One byte of the archive damaged: refused whole, the library is not loaded and nothing runs.
    std::string damaged = BuildQivaArchive({{entry, bytes}}, "first", "second");
    damaged[damaged.size() / 2] ^= 0x10;
    auto damagedStream = std::make_unique<TQivaStream>();
    damagedStream->SetText(damaged);
    std::unique_ptr<TQivaScript> refusing(new TQivaScript);
    refusing->AttachArchive(std::make_unique<TQivaArchive>(std::move(damagedStream), "first", "second"));
    EXPECT_FALSE(refusing->Compile(
        "import unsigned int mbmax()(\"libzantrix-archived.so.1\", \"__ctype_get_mb_cur_max\");\n"
        "void main(){ printf(mbmax()); }",
        "a.qs"));
    EXPECT_EQ(refusing->ErrorText(), "[?] Error: Code fix up error");
}

} // namespace
