// The file chooser in the program's window on a private X server: the drive asks for a disk through
// it, F9 opens it, a disk image is chosen by typing its name, and LOAD"$",8 then lists that disk.
// Keys are typed as quick taps while the machine runs at its real speed: each must still arrive.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "common/peer_tools.h"
#include "common/rom_env.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "program_window.h"

namespace {

// Types a line at the BASIC prompt in quick taps and waits for its echo before RETURN; the quote and
// the dollar are SHIFT+2 and SHIFT+4 by key position.
bool TypeLine(const TProgramWindow& w, const std::string& keys, const std::string& echo,
              std::vector<std::string>& screen) {
    return TypeLineAndReturn(w, keys, echo, screen, 30);
}

const std::string kLoadDirectory = "l o a d shift+apostrophe shift+4 shift+apostrophe comma 8";

// Whether list entry `n` of the chooser is the selected one (drawn reversed to the row's end).
bool EntrySelected(const TProgramWindow& w, const TRgbImage& image, int n) {
    int x = w.Left + 46 * 8 + 4, y = w.Top + (4 + n) * 8 + 4;
    return image.At(x, y) != image.At(x, w.Top + 30 * 8 + 4);
}

} // namespace

TEST(FileChooserWindow, F9AttachesADiskThatLoadListsThen) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    std::string chars = ReadCharacterRom(roms);
    ASSERT_EQ(chars.size(), 4096u);
    ZANTRIX_TOOL_OR_SKIP("cc1541");
    TTempDir scratch("chooser_window");
    const std::filesystem::path dir = scratch.Path();
    std::string made = CommandOutput("cc1541 -q -n 'chosen disk' -i 'cd 2a' -f 'listed' -w /etc/hostname '" +
                                     (dir / "disk.d64").string() + "' 2>&1");
    ASSERT_TRUE(std::filesystem::exists(dir / "disk.d64")) << made;

    TXDisplay x;
    if (!x.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << x.Failure());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::optional<TProgramWindow> started;
    {
        const TWorkingDirectory inScratch(dir); // the chooser starts in the program's folder
        started.emplace(x, std::vector<std::string>{ZANTRIX_BINARY, "--roms", roms, "--scale", "1"}, chars);
    }
    TProgramWindow& w = *started;
    ASSERT_TRUE(w.Ok()) << "no window appeared";
    std::vector<std::string> screen;
    ASSERT_TRUE(w.WaitForText("READY.", screen)) << Join(screen);
    ASSERT_TRUE(w.Focus()) << "the window never took the keyboard focus";
    // The window starts at a real machine's speed, where a quick tap lasts less than a frame.
    ASSERT_TRUE(w.WaitForTitle([](const std::string& t) {
        int speed = TitleSpeedPercent(t);
        return speed >= 0 && speed < 150;
    })) << w.Title();

    // Without a disk the drive asks for one; cancelling leaves it without, and the load fails.
    ASSERT_TRUE(TypeLine(w, kLoadDirectory, "LOAD\"$\",8", screen)) << Join(screen);
    ASSERT_TRUE(w.WaitFor([&w](const TRgbImage& image) { return w.ChooserShown(image); }));
    EXPECT_TRUE(ScreenHas(w.ChooserText(), "PEN DISC IMAGE")) << Join(w.ChooserText());
    w.Keys("key Escape");
    ASSERT_TRUE(w.WaitForText("?LOAD  ERROR", screen)) << Join(screen);

    // F9 opens the chooser on the program's folder; typing jumps to the disk, RETURN attaches it.
    w.Keys("key F9");
    ASSERT_TRUE(w.WaitFor([&w](const TRgbImage& image) { return w.ChooserShown(image); }));
    std::vector<std::string> chooser = w.ChooserText();
    EXPECT_TRUE(ScreenHas(chooser, "DISK.D64")) << Join(chooser);
    EXPECT_NE(w.Title().find(" - file chooser: paused"), std::string::npos) << w.Title();
    w.Keys("type --delay 30 di");
    ASSERT_TRUE(w.WaitFor([&w](const TRgbImage& image) { return EntrySelected(w, image, 1); }))
        << Join(w.ChooserText());
    w.Keys("key Return");
    ASSERT_TRUE(w.WaitFor([&w](const TRgbImage& image) { return !w.ChooserShown(image); }));
    EXPECT_EQ(w.Title().find("file chooser"), std::string::npos) << w.Title();

    ASSERT_TRUE(TypeLine(w, kLoadDirectory, "LOAD\"$\",8", screen)) << Join(screen);
    ASSERT_TRUE(w.WaitForScreen(
        [](const std::vector<std::string>& s) {
            return LastLines(s, 2) == std::vector<std::string>{"LOADING", "READY."};
        },
        screen))
        << Join(screen);
    ASSERT_TRUE(TypeLine(w, "l i s t", "LIST", screen)) << Join(screen);
    EXPECT_TRUE(w.WaitForText("BLOCKS FREE.", screen)) << Join(screen);
    EXPECT_TRUE(ScreenHas(screen, "CHOSEN DISK")) << Join(screen);
    EXPECT_TRUE(ScreenHas(screen, "1    \"LISTED\"           PRG")) << Join(screen);

    EXPECT_EQ(w.Close(), 0) << "closing the window ends the program (also with a leak check)";
    std::filesystem::remove_all(dir);
}
