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

// Code from the cache names the line of a fault as the compiled code does.
TEST(CompiledCache, ARunTimeErrorOfCachedCodeNamesItsLine) {
    TTempDir dir;
    const std::string folder = dir.Path().string();
    const std::string source = "int z;\nint main() {\n  return 1 / z; }\n";
    for (bool cached : {false, true}) {
        std::unique_ptr<TQivaScript> engine(new TQivaScript(folder, "cache"));
        ASSERT_TRUE(engine->Compile(source, "prog.qs")) << engine->ErrorText();
        EXPECT_EQ(engine->LoadedFromCache(), cached);
        engine->Run();
        EXPECT_EQ(engine->RunError(), "Run-time error(prog.qs)[3]: division by zero") << cached;
    }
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
    // Every byte turned over (the code's bytes too, which no structural check can judge): the
    // checksum refuses the file, the script is compiled from source and runs as before.
    std::string bytes;
    {
        std::ifstream in(cacheFile, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (size_t i = 0; i < bytes.size(); i += 1 + bytes.size() / 64) {
        std::string damaged = bytes;
        damaged[i] = char(damaged[i] ^ 0x5A);
        std::ofstream(cacheFile, std::ios::binary | std::ios::trunc) << damaged;
        TCompileResult again = CompileAndRun(folder, kSource);
        EXPECT_FALSE(again.FromCache) << "byte " << i;
        EXPECT_EQ(again.Output, first.Output) << "byte " << i;
    }
    EXPECT_TRUE(CompileAndRun(folder, kSource).FromCache) << "the last compile wrote a sound cache";
}

// A script's constant changed in the cached code (the uncompressed file lets it be found): loaded
// unchecked, the altered program would run.
TEST(CompiledCache, ATamperedCacheIsRefusedAndRecompiled) {
    TTempDir dir;
    const std::string folder = dir.Path().string();
    const std::string cacheFile = folder + "/cache/tamper.qsc";
    const char* source = "void main() { printf(1234567); }";
    auto compile = [&] {
        std::unique_ptr<TQivaScript> engine(new TQivaScript(folder, "cache"));
        engine->CompressCache = false;
        EXPECT_TRUE(engine->Compile(source, "tamper.qs")) << engine->ErrorText();
        engine->Run();
        return std::make_pair(engine->LoadedFromCache(), engine->OutputText());
    };
    EXPECT_EQ(compile(), std::make_pair(false, std::string("1234567")));
    std::string bytes;
    {
        std::ifstream in(cacheFile, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string value("\x87\xD6\x12\x00", 4), other("\x88\xD6\x12\x00", 4); // 1234567, 1234568
    const size_t at = bytes.find(value);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 4, other);
    std::ofstream(cacheFile, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(compile(), std::make_pair(false, std::string("1234567")));
    EXPECT_EQ(compile(), std::make_pair(true, std::string("1234567"))) << "written anew";
}

TEST(CompiledCache, NoFileNameMeansNoCache) {
    TTempDir dir;
    const std::string folder = dir.Path().string();
    CompileAndRun(folder, kSource, false, false, "");
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/cache"));
}

} // namespace
