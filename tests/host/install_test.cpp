// cmake --install into a fresh prefix: the program, its manual page, the desktop entry and the icon
// land in their XDG places; the page renders with man and says what --help and the README say.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/peer_tools.h"
#include "common/rom_env.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "program_window.h"

namespace {

// The text man shows, without the overstrikes of bold and underlined letters.
std::string PlainText(const std::string& shown) {
    std::string text;
    for (char c : shown) {
        if (c == '\b') {
            if (!text.empty()) text.pop_back();
        } else {
            text += c;
        }
    }
    return text;
}

TEST(Install, PutsEveryFileInItsPlaceAndTheManualPageRenders) {
    TTempDir prefix("install");
    TProgramRun install = RunProgram("'" ZANTRIX_CMAKE "' --install '" ZANTRIX_BUILD_DIR "' --prefix '" +
                                     prefix.Path().string() + "' 2>&1");
    ASSERT_EQ(install.status, 0) << install.out;

    const char* files[] = {
        "bin/zantrix",
        "share/man/man1/zantrix.1",
        "share/applications/zantrix.desktop",
        "share/mime/packages/zantrix.xml",
        "share/icons/hicolor/scalable/apps/zantrix.svg",
        "share/icons/hicolor/64x64/apps/zantrix.png",
    };
    for (const char* file : files)
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix.Path() / file)) << file << "\n" << install.out;

    TProgramRun version = RunProgram("'" + prefix.File("bin/zantrix") + "' --version");
    EXPECT_EQ(version.out, "zantrix " ZANTRIX_VERSION " Build " ZANTRIX_BUILD "\n");

    const std::string desktop = prefix.Read("share/applications/zantrix.desktop");
    EXPECT_NE(desktop.find("\nExec=zantrix %f\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nIcon=zantrix\n"), std::string::npos) << desktop;
    for (const char* type :
         {"application/x-c64-program;", "application/x-c64-disk-image;", "audio/prs.sid;",
          "application/x-c64-tape-image;", "application/x-c64-cartridge;", "application/x-c64-raw-tape;"})
        EXPECT_NE(desktop.find(type), std::string::npos) << type;
    const std::string mime = prefix.Read("share/mime/packages/zantrix.xml");
    for (const char* glob : {"*.prg", "*.p00", "*.d64", "*.t64", "*.crt", "*.tap"})
        EXPECT_NE(mime.find(std::string("<glob pattern=\"") + glob + "\""), std::string::npos) << glob;

    const std::string png = prefix.Read("share/icons/hicolor/64x64/apps/zantrix.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x40", 8)) << "64 x 64, as its folder says";
    EXPECT_NE(prefix.Read("share/icons/hicolor/scalable/apps/zantrix.svg").find("<svg"), std::string::npos);

    ZANTRIX_TOOL_OR_SKIP("man");
    TProgramRun man =
        RunProgram("MANWIDTH=100 MANPAGER=cat man -l '" + prefix.File("share/man/man1/zantrix.1") + "' 2>&1");
    ASSERT_EQ(man.status, 0) << man.out;
    const std::string page = PlainText(man.out);
    for (const char* part :
         {"ZANTRIX(1)", "SYNOPSIS", "--roms DIR", "--settings FILE", "KEYS", "F9", "Shift+F12", "SETTINGS",
          "joystick_port", "settings.conf", "zantrix " ZANTRIX_VERSION " Build " ZANTRIX_BUILD})
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
}

TEST(Install, TheWindowShowsTheIcon) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ZANTRIX_TOOL_OR_SKIP("xprop");
    TXDisplay x;
    if (!x.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << x.Failure());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TProgramWindow w(x, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1"}, ReadCharacterRom(roms));
    ASSERT_TRUE(w.Ok()) << "no window appeared";
    const std::string icon = x.Run("xprop -id " + std::to_string(w.Window) + " _NET_WM_ICON");
    EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon.substr(0, 200);
    EXPECT_EQ(w.Close(), 0);
}

} // namespace
