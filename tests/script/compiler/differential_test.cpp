// Random programs whose meaning equals C, run through this compiler and through `tcc -run`; the
// outputs must be equal. ZANTRIX_DIFF_BATCHES sets the number of batches (50 programs each).
#include "common/peer_tools.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "random_program.h"
#include "script_runner.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

TEST(ScriptDifferential, RandomProgramsPrintWhatTccPrints) {
    ZANTRIX_TOOL_OR_SKIP("tcc");
    const char* env = std::getenv("ZANTRIX_DIFF_BATCHES");
    const int batches = env ? std::atoi(env) : 40;
    TTempDir scratch("diff");
    const std::string dir = scratch.Path().string();
    int programs = 0;
    for (int b = 0; b < batches; ++b) {
        const uint32_t seed = 0x5EED0000u + static_cast<uint32_t>(b);
        script_test::TRandomProgram gen(seed);
        gen.MakeBatch(50);
        const std::string cFile = dir + "/batch.c";
        std::ofstream(cFile) << gen.C;
        const TProgramRun expected = RunProgram("tcc -run '" + cFile + "'");
        ASSERT_EQ(0, expected.status) << "seed " << seed << ": tcc failed: " << expected.err;
        script_test::TScriptRunner r;
        ASSERT_TRUE(r.Compile(gen.Script)) << "seed " << seed << ": " << r.Errors;
        const std::string got = r.Run();
        if (got != expected.out) {
            std::ofstream(dir + "/batch.qs") << gen.Script;
            FAIL() << "seed " << seed << ": outputs differ; programs kept in " << scratch.Keep();
        }
        programs += 50;
    }
    std::printf("%d random programs agree with tcc\n", programs);
}

} // namespace
