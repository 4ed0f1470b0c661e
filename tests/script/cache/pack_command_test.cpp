#include "host/command_line.h"
#include "script/cache/aplib.h"

#include "common/run_program.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TProgramRun Zantrix(const std::string& args) {
    return RunProgram("env -u ZANTRIX_ROMS HOME=/nonexistent '" ZANTRIX_BINARY "' " + args);
}

TEST(PackCommand, ParsesTwoFiles) {
    const char* pack[] = {"zantrix", "--pack", "in.bin", "out.apk"};
    TCommandLine o;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(4, pack, o, error)) << error;
    EXPECT_EQ(o.Pack, "pack");
    EXPECT_EQ(o.PackFiles, (std::vector<std::string>{"in.bin", "out.apk"}));
    EXPECT_TRUE(o.ScriptFile.empty());

    const char* missing[] = {"zantrix", "--unpack", "in.apk"};
    TCommandLine m;
    EXPECT_FALSE(ParseCommandLine(3, missing, m, error));
    EXPECT_EQ(error, "zantrix: option --unpack needs a value IN OUT");
    EXPECT_NE(UsageText().find("--pack IN OUT"), std::string::npos);
}

TEST(PackCommand, PacksAndUnpacksFiles) {
    TTempDir dir;
    std::string text = RunProgram("cat '" ZANTRIX_SOURCE_DIR "/../shared/fixtures/aplib/text.txt'").out;
    ASSERT_FALSE(text.empty());
    std::string in = dir.Write("in.txt", text);
    TProgramRun pack = Zantrix("--pack '" + in + "' '" + dir.File("p.apk") + "'");
    EXPECT_EQ(pack.status, 0) << pack.err;
    std::string block = dir.Read("p.apk");
    std::string back;
    EXPECT_TRUE(AplibDecompress(block, back) && back == text);
    EXPECT_EQ(block.substr(0, 4), std::string("\x13\x40\x00\x00", 4)); // 16,403 bytes

    TProgramRun unpack = Zantrix("--unpack '" + dir.File("p.apk") + "' '" + dir.File("u.txt") + "'");
    EXPECT_EQ(unpack.status, 0) << unpack.err;
    EXPECT_TRUE(dir.Read("u.txt") == text);

    // A damaged block: status 1, and OUT keeps what it had.
    dir.Write("cut.apk", block.substr(0, block.size() / 2));
    TProgramRun damaged = Zantrix("--unpack '" + dir.File("cut.apk") + "' '" + dir.File("u.txt") + "'");
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("is not a complete compressed block"), std::string::npos) << damaged.err;
    EXPECT_TRUE(dir.Read("u.txt") == text);

    EXPECT_EQ(Zantrix("--pack '" + dir.File("none") + "' '" + dir.File("x") + "'").status, 1);
    EXPECT_EQ(Zantrix("--pack a b --unpack c d").status, 2);

    // Empty input: the empty block, and back.
    dir.Write("empty", "");
    EXPECT_EQ(Zantrix("--pack '" + dir.File("empty") + "' '" + dir.File("e.apk") + "'").status, 0);
    EXPECT_EQ(dir.Read("e.apk"), "");
    EXPECT_EQ(Zantrix("--unpack '" + dir.File("e.apk") + "' '" + dir.File("e") + "'").status, 0);
    EXPECT_EQ(dir.Read("e"), "");
}

} // namespace
