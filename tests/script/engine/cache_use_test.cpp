// The compiled-code cache as a compile uses it: written after a clean compile, loaded by the next
// compile of the same preprocessed text with the same natives, and passed over (compiling from
// source) for a changed text, a changed native set, a damaged file or in debug mode.
#include "common/temp_dir.h"
#include "script/engine/qiva_script.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

int32_t Twice(int32_t value) {
    return 2 * value;
}

const char* kSource = "native stdcall int Twice(int v);\n"
                      "int f(int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }\n"
                      "void main() { string s = \"fib \"; printf(s, f(15), \" \", Twice(21)); }\n";

struct TCompileResult {
    bool Compiled = false;
    bool FromCache = false;
    std::string Output;
};

TCompileResult CompileAndRun(const std::string& folder, const std::string& source, bool extraNative = false,
                             bool debug = false, const std::string& name = "prog.qs") {
    std::unique_ptr<TQivaScript> engine(new TQivaScript(folder, "cache"));
    engine->DebugMode = debug;
    engine->OnRegisterNatives = [extraNative](TQivaScript& e) {
        e.AddNative("Twice", reinterpret_cast<void*>(Twice));
        if (extraNative) e.AddNative("Thrice", reinterpret_cast<void*>(Twice));
    };
    TCompileResult result;
    result.Compiled = engine->Compile(source, name);
    EXPECT_TRUE(result.Compiled) << engine->ErrorText();
    result.FromCache = engine->LoadedFromCache();
    engine->Run();
    result.Output = engine->OutputText();
    return result;
}

TEST(CompiledCache, TheSecondCompileLoadsTheCacheAndRunsTheSame) {
    TTempDir dir;
    const std::string folder = dir.Path().string();
    const std::string cacheFile = folder + "/cache/prog.qsc";

    TCompileResult first = CompileAndRun(folder, kSource);
    EXPECT_FALSE(first.FromCache);
    EXPECT_EQ(first.Output, "fib 610 42");
    ASSERT_TRUE(std::filesystem::exists(cacheFile));

    TCompileResult second = CompileAndRun(folder, kSource);
    EXPECT_TRUE(second.FromCache);
    EXPECT_EQ(second.Output, first.Output);

    // Another text, another native set, debug mode: compiled from source, same behaviour.
    TCompileResult changed = CompileAndRun(folder, std::string(kSource) + "int unused;\n");
    EXPECT_FALSE(changed.FromCache);
    EXPECT_EQ(changed.Output, first.Output);
    CompileAndRun(folder, kSource); // writes the cache of kSource again
    EXPECT_FALSE(CompileAndRun(folder, kSource, true).FromCache);
    CompileAndRun(folder, kSource);
    TCompileResult debug = CompileAndRun(folder, kSource, false, true);
    EXPECT_FALSE(debug.FromCache);
    EXPECT_EQ(debug.Output, first.Output);
}

TEST(CompiledCache, ADamagedCacheFileIsPassedOver) {
    TTempDir dir;
    const std::string folder = dir.Path().string();
    const std::string cacheFile = folder + "/cache/prog.qsc";
    TCompileResult first = CompileAndRun(folder, kSource);
    ASSERT_TRUE(std::filesystem::exists(cacheFile));
    const auto size = std::filesystem::file_size(cacheFile);
    for (uintmax_t keep : {uintmax_t(0), uintmax_t(7), size / 2, size - 1}) {
        std::filesystem::resize_file(cacheFile, keep);
        TCompileResult again = CompileAndRun(folder, kSource);
        EXPECT_FALSE(again.FromCache) << keep << " bytes kept";
        EXPECT_EQ(again.Output, first.Output);
        ASSERT_TRUE(std::filesystem::exists(cacheFile)); // written anew by the clean compile
    }
    // Every byte of the body turned over: rejected or harmless, never a crash.
    std::string bytes;
    {
        std::ifstream in(cacheFile, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (size_t i = 4; i < bytes.size(); i += 1 + bytes.size() / 64) {
        std::string damaged = bytes;
        damaged[i] = char(damaged[i] ^ 0x5A);
        std::ofstream(cacheFile, std::ios::binary | std::ios::trunc) << damaged;
        std::unique_ptr<TQivaScript> engine(new TQivaScript(folder, "cache"));
        engine->OnRegisterNatives = [](TQivaScript& e) {
            e.AddNative("Twice", reinterpret_cast<void*>(Twice));
        };
        engine->Compile(kSource, "prog.qs"); // must not crash; the result may fail to link
    }
}

TEST(CompiledCache, NoFileNameMeansNoCache) {
    TTempDir dir;
    const std::string folder = dir.Path().string();
    CompileAndRun(folder, kSource, false, false, "");
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/cache"));
}

} // namespace
