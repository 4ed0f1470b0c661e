// zantrix --preprocess FILE as a user runs it.
#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(PreprocessCommand, WritesTheTextOrTheDiagnostic) {
    TTempDir dir;
    dir.Write("lib.h", "#define TWICE(x) ((x) + (x))\n");
    const std::string good = dir.Write("good.qs", "#include \"lib.h\"\nint a = TWICE(3);\n");
    TProgramRun run = RunProgram(std::string("'") + ZANTRIX_BINARY + "' --preprocess '" + good + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "\n\nint a = ((3) + (3));\n");
    EXPECT_EQ(run.err, "");

    const std::string bad = dir.Write("bad.qs", "x\n#error stop here\n");
    run = RunProgram(std::string("'") + ZANTRIX_BINARY + "' --preprocess '" + bad + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error(file[" + bad + "][2]): stop here\n");

    // A warning ends the run too.
    const std::string warn = dir.Write("warn.qs", "#frobnicate\n");
    run = RunProgram(std::string("'") + ZANTRIX_BINARY + "' --preprocess '" + warn + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Warning(file[" + warn + "][1]): undefined statement: frobnicate\n");

    run = RunProgram(std::string("'") + ZANTRIX_BINARY + "' --preprocess '" + dir.File("missing.qs") + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot open"), std::string::npos);
}

} // namespace
