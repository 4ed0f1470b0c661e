// Differential test: random programs of the C-equivalent part of the language, run through the engine
// and through `tcc -run`, must print the same text.
//
//   ZANTRIX_DIFF_PROGRAMS  number of programs (default 300)
//   ZANTRIX_DIFF_SEED      first seed (default 1); program k uses seed + k
//   ZANTRIX_DIFF_KEEP      folder that receives seed_N.qs and seed_N.c of every failing program
//                          (default: a new zantrix_diff_kept_* folder in the temporary folder)
// A failing program's seed is printed; ZANTRIX_DIFF_SEED=N ZANTRIX_DIFF_PROGRAMS=1 runs it alone, and
// tools/script_diff/run.sh seed_N.qs runs a kept pair on its own.
#include "differential_runner.h"
#include "program_generator.h"

#include "common/peer_tools.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

uint32_t EnvNumber(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 0)) : fallback;
}

// The first line where the two outputs differ, with its number.
std::string FirstDifference(const std::string& script, const std::string& c) {
    size_t line = 1, i = 0;
    while (i < script.size() && i < c.size() && script[i] == c[i]) {
        if (script[i] == '\n') ++line;
        ++i;
    }
    auto lineAt = [](const std::string& text, size_t at) {
        size_t begin = text.rfind('\n', at == 0 ? 0 : at - 1);
        begin = begin == std::string::npos ? 0 : begin + 1;
        if (at < begin) begin = at;
        size_t end = text.find('\n', begin);
        return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    };
    return "line " + std::to_string(line) + ": script \"" + lineAt(script, i) + "\", tcc \"" + lineAt(c, i) +
           "\"";
}

void Keep(uint32_t seed, const TGeneratedProgram& p) {
    const char* keep = std::getenv("ZANTRIX_DIFF_KEEP");
    static TTempDir kept("diff_kept");
    const std::filesystem::path dir =
        keep && *keep ? std::filesystem::path(keep) : std::filesystem::path(kept.Keep());
    std::filesystem::create_directories(dir);
    const std::string base = (dir / ("seed_" + std::to_string(seed))).string();
    std::ofstream(base + ".qs") << p.Script;
    std::ofstream(base + ".c") << p.C;
    std::printf("  kept %s.qs and %s.c\n", base.c_str(), base.c_str());
}

TEST(ScriptDifferential, GeneratedProgramsMatchTcc) {
    ZANTRIX_TOOL_OR_SKIP("tcc");
    const uint32_t count = EnvNumber("ZANTRIX_DIFF_PROGRAMS", 300);
    const uint32_t first = EnvNumber("ZANTRIX_DIFF_SEED", 1);
    TTempDir dir;
    int failures = 0;
    double tccSeconds = 0, scriptSeconds = 0;
    for (uint32_t k = 0; k < count && failures < 5; ++k) {
        const uint32_t seed = first + k;
        const TGeneratedProgram program = GenerateProgram(seed);
        const auto t0 = std::chrono::steady_clock::now();
        const std::string expected = differential::RunC(dir, program.C);
        const auto t1 = std::chrono::steady_clock::now();
        ASSERT_EQ(expected.rfind("tcc:", 0), std::string::npos)
            << "seed " << seed << ": the C side does not run (a generator fault)\n"
            << expected << "\n"
            << program.C;
        const std::string actual = differential::RunScript(program.Script);
        const auto t2 = std::chrono::steady_clock::now();
        tccSeconds += std::chrono::duration<double>(t1 - t0).count();
        scriptSeconds += std::chrono::duration<double>(t2 - t1).count();
        if (actual != expected) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << ": " << FirstDifference(actual, expected) << "\n"
                          << actual.substr(0, 400);
            Keep(seed, program);
        }
    }
    std::printf("%u programs from seed %u, %d failing (tcc %.1f s, engine %.1f s)\n", count, first, failures,
                tccSeconds, scriptSeconds);
}

// The generator is deterministic: a printed seed reproduces its program.
TEST(ScriptDifferential, SeedReproducesProgram) {
    const TGeneratedProgram a = GenerateProgram(77), b = GenerateProgram(77), c = GenerateProgram(78);
    EXPECT_EQ(a.Script, b.Script);
    EXPECT_EQ(a.C, b.C);
    EXPECT_NE(a.Script, c.Script);
}

} // namespace
