// Closing the window while the machine SAVEs to a disk image: the run ends and the image is as it
// was before the SAVE (consistent, every file whole), as cc1541 confirms.
#include <gtest/gtest.h>

#include "common/peer_tools.h"
#include "common/rom_env.h"
#include "common/run_program.h"
#include "common/screen_text.h"
#include "common/temp_dir.h"
#include "media/d64_check.h"
#include "program_window.h"

namespace {

TEST(Window, ClosedInTheMiddleOfASaveLeavesTheImageAsItWas) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ZANTRIX_TOOL_OR_SKIP("cc1541");
    std::string chars = ReadCharacterRom(roms);
    ASSERT_EQ(chars.size(), 4096u);
    TXDisplay x;
    if (!x.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << x.Failure());
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    TTempDir dir("windowsave");
    std::string first(5000, 'a'), second(20002, 'b');
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = char(i * 13 + i / 256);
    dir.Write("first.bin", first);
    dir.Write("second.bin", second);
    const std::string image = dir.File("disk.d64");
    CommandOutput("cc1541 -q -n 'test disk' -f first -w '" + dir.File("first.bin") + "' -f second -w '" +
                  dir.File("second.bin") + "' '" + image + "' 2>&1");
    const std::string before = ReadWholeFile(image);
    ASSERT_EQ(before.size(), 174848u);
    // A 30,000-byte program: its SAVE takes seconds at the machine's real speed.
    const std::string script =
        dir.Write("save.qs", "int main() {\n"
                             "    RunFrames(150);\n"
                             "    int i;\n"
                             "    for (i = 0; i < 30000; i++) Poke(2049 + i, i & 255);\n"
                             "    Poke(45, 32049 & 255); Poke(46, 32049 / 256);\n"
                             "    AttachDisk(\"" +
                                 image +
                                 "\");\n"
                                 "    SetKernalKeyBuffer(\"SAVE\\\"BIG\\\",8\\r\");\n"
                                 "    while (!ShouldExit()) EmulateLine();\n"
                                 "    return 0;\n"
                                 "}\n");
    TProgramWindow w(x, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1", script}, chars);
    ASSERT_TRUE(w.Ok()) << "no window appeared";
    std::vector<std::string> screen;
    ASSERT_TRUE(w.WaitForText("SAVING BIG", screen)) << Join(screen);
    EXPECT_EQ(w.Close(), 0);
    const std::string after = ReadWholeFile(image);
    EXPECT_TRUE(after == before) << "the SAVE that was cut off changed the image";
    const std::vector<uint8_t> bytes(after.begin(), after.end());
    EXPECT_TRUE(d64::CheckImage(bytes).Consistent());
    EXPECT_EQ(CommandOutput("cc1541 '" + image + "' 2>&1").find("ERROR"), std::string::npos);
}

} // namespace
