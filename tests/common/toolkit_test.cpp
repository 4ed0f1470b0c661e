// The shared test helpers themselves: scratch folders that clean up after themselves, the peer-tool
// decision and the screen-code conversions the machine tests read the screen with.
#include "common/peer_tools.h"
#include "common/scoped_env.h"
#include "common/screen_text.h"
#include "common/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(TestToolkit, TempDirsAreDistinctAndGoWithEverythingInThem) {
    fs::path first, second, kept;
    {
        TTempDir a("toolkit"), b("toolkit");
        ASSERT_TRUE(a.Ok() && b.Ok());
        first = a.Path();
        second = b.Path();
        EXPECT_NE(first, second);
        EXPECT_NE(first.filename().string().find("zantrix_toolkit_"), std::string::npos);
        fs::create_directories(first / "sub" / "deeper");
        a.Write("sub/deeper/file.bin", std::string("\0\1\2", 3));
        EXPECT_EQ(a.Read("sub/deeper/file.bin"), std::string("\0\1\2", 3));
        TTempDir c("toolkit");
        kept = c.Keep();
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::is_directory(kept)) << "a kept folder stays for a person to look at";
    fs::remove_all(kept);
    EXPECT_EQ(ReadWholeFile((first / "gone").string()), "");
}

TEST(TestToolkit, WorkingDirectoryComesBack) {
    const fs::path before = fs::current_path();
    TTempDir dir;
    {
        TWorkingDirectory inside(dir.Path());
        EXPECT_EQ(fs::current_path(), fs::canonical(dir.Path()));
    }
    EXPECT_EQ(fs::current_path(), before);
}

TEST(TestToolkit, PeerToolsAreFoundOnThePathAndRequiredOnlyByTheSwitch) {
    EXPECT_TRUE(HaveTool("sh"));
    EXPECT_FALSE(HaveTool("zantrix-no-such-tool"));
    EXPECT_TRUE(HaveTool("/bin/sh"));
    EXPECT_FALSE(HaveTool("/bin/zantrix-no-such-tool"));
    {
        TScopedEnv path("PATH", "/nonexistent");
        EXPECT_FALSE(HaveTool("sh"));
    }
    for (const auto& [value, required] :
         {std::pair<const char*, bool>{"1", true}, {"0", false}, {"", false}}) {
        TScopedEnv env("ZANTRIX_REQUIRE_TOOLS", std::string(value));
        EXPECT_EQ(ToolsRequired(), required) << "'" << value << "'";
    }
    TScopedEnv unset("ZANTRIX_REQUIRE_TOOLS", std::nullopt);
    EXPECT_FALSE(ToolsRequired());
}

TEST(TestToolkit, ScreenCodesAndBack) {
    const std::string text = "@ABCXYZ[] 0123456789.,:;?!\"$*+-=/<>()";
    const std::string codes = ScreenCodes(text);
    ASSERT_EQ(codes.size(), text.size());
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 1);
    EXPECT_EQ(codes[6], 26);
    EXPECT_EQ(codes[7], 27);
    std::string back;
    for (char code : codes)
        back += ScreenCodeChar(uint8_t(code));
    EXPECT_EQ(back, text);
    EXPECT_EQ(ScreenCodeChar(0x81), 'A') << "reverse video reads as plain";
    EXPECT_EQ(ScreenCodeChar(0x40), '?') << "graphics";
    EXPECT_EQ(ScreenCodeChar(0x40, '#'), '#');

    uint8_t screen[80];
    for (int i = 0; i < 80; ++i)
        screen[i] = ' ';
    const std::string ready = ScreenCodes("READY.");
    std::copy(ready.begin(), ready.end(), screen + 40);
    EXPECT_EQ(ScreenRow(screen, 0), "");
    EXPECT_EQ(ScreenRow(screen, 1), "READY.");
    EXPECT_EQ(Join({"A", "", "B"}), "A\n\nB\n");
    EXPECT_TRUE(ScreenHas({"", "  READY."}, "READY"));
    EXPECT_FALSE(ScreenHas({"READ", "Y."}, "READY"));
}

} // namespace
