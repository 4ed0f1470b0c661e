// The window's settings survive a restart: what was switched with the keys and given on the command
// line comes back at the next start, and a broken settings file still lets the window open, with the
// defaults, keeping the file aside.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "common/peer_tools.h"
#include "common/rom_env.h"
#include "common/temp_dir.h"
#include "program_window.h"

namespace {

bool TitleHas(const TProgramWindow& w, const std::string& part) {
    return w.WaitForTitle([&part](const std::string& t) { return t.find(part) != std::string::npos; });
}

// Polls the settings file until it holds `line`.
bool SettingsHave(const std::string& path, const std::string& line) {
    for (int tries = 0; tries < 100; ++tries) {
        if (("\n" + ReadWholeFile(path)).find("\n" + line + "\n") != std::string::npos) return true;
        usleep(100000);
    }
    return false;
}

TEST(SettingsWindow, SettingsSurviveARestart) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const std::string chars = ReadCharacterRom(roms);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TXDisplay x;
    if (!x.Ok()) ZANTRIX_SKIP_OR_FAIL("no usable private X server: " << x.Failure());
    const std::string file = (x.ConfigFolder() / "zantrix" / "settings.conf").string();
    TTempDir chosen("settings_folder");
    std::filesystem::create_directory(chosen.Path() / "games");
    chosen.Write("games/a.prg", std::string("\x01\x08\x00\x00\x00", 5));
    {
        TProgramWindow w(
            x, {ZANTRIX_BINARY, "--roms", roms, "--scale", "1", "--sid-model", "8580", "--aspect", "pal"},
            chars);
        ASSERT_TRUE(w.Ok()) << "no window appeared";
        EXPECT_TRUE(SettingsHave(file, "scale = 1")) << ReadWholeFile(file);
        EXPECT_TRUE(SettingsHave(file, "sid_model = 8580")) << ReadWholeFile(file);
        EXPECT_TRUE(SettingsHave(file, "aspect = pal")) << ReadWholeFile(file);
        // A PAL pixel is 0.9357 of its height wide: 384 of them are 359 lines wide.
        EXPECT_EQ(w.Width, 359);
        EXPECT_EQ(w.Height, 272);
        EXPECT_TRUE(SettingsHave(file, "joystick_port = 2")) << "the default port: " << ReadWholeFile(file);
        ASSERT_TRUE(w.WaitForTitle([](const std::string& t) { return t.find("FPS/") != std::string::npos; }));
        ASSERT_TRUE(w.Focus());
        w.Keys("keydown shift key F12 keyup shift");
        EXPECT_TRUE(TitleHas(w, " - warp")) << w.Title();
        w.Keys("keydown shift key F11 keyup shift");
        EXPECT_TRUE(TitleHas(w, " - sound off")) << w.Title();
        w.Keys("key KP_Decimal");
        w.Keys("key ctrl+F9");
        EXPECT_TRUE(SettingsHave(file, "keymap = positional")) << ReadWholeFile(file);
        EXPECT_TRUE(SettingsHave(file, "joystick_port = 1")) << ReadWholeFile(file);
        EXPECT_TRUE(SettingsHave(file, "warp = on")) << ReadWholeFile(file);
        EXPECT_TRUE(SettingsHave(file, "sound = off")) << ReadWholeFile(file);
        EXPECT_EQ(w.Close(), 0);
    }
    // The chooser's folder is kept as well: the file says where it opens next.
    std::string text = ReadWholeFile(file);
    std::string games = (chosen.Path() / "games").string();
    text.replace(text.find("last_folder ="), std::string::npos, "last_folder = " + games + "\n");
    chosen.Write("settings.conf", text);
    std::filesystem::copy_file(chosen.File("settings.conf"), file,
                               std::filesystem::copy_options::overwrite_existing);
    {
        TProgramWindow w(x, {ZANTRIX_BINARY, "--roms", roms}, chars);
        ASSERT_TRUE(w.Ok()) << "no window appeared";
        EXPECT_EQ(w.Width, 359) << "scale 1 and the PAL aspect from the settings";
        EXPECT_EQ(w.Height, 272) << "scale 1 and the PAL aspect from the settings";
        EXPECT_TRUE(TitleHas(w, " - warp - sound off")) << w.Title();
        EXPECT_EQ(w.Close(), 0);
    }
    {
        // The command line wins again: square pixels, 1:1 on the display for reading the chooser.
        TProgramWindow w(x, {ZANTRIX_BINARY, "--roms", roms, "--aspect", "square"}, chars);
        ASSERT_TRUE(w.Ok()) << "no window appeared";
        EXPECT_EQ(w.Width, 384);
        EXPECT_TRUE(SettingsHave(file, "aspect = square")) << ReadWholeFile(file);
        std::vector<std::string> screen;
        ASSERT_TRUE(w.WaitForText("READY.", screen)) << Join(screen);
        ASSERT_TRUE(w.Focus());
        // A busy host may take the focus change after the key: the key is given again then.
        bool shown = false;
        for (int tries = 0; tries < 3 && !shown; ++tries) {
            w.Keys("key F9");
            shown = w.WaitFor([&w](const TRgbImage& image) { return w.ChooserShown(image); }, 10);
        }
        ASSERT_TRUE(shown) << "F9 opens the chooser";
        EXPECT_TRUE(ScreenHas(w.ChooserText(), "A.PRG")) << Join(w.ChooserText());
        w.Keys("key Escape");
        ASSERT_TRUE(w.WaitFor([&w](const TRgbImage& image) { return !w.ChooserShown(image); }));
        w.Keys("keydown shift key F11 keyup shift");
        EXPECT_TRUE(SettingsHave(file, "sound = on")) << ReadWholeFile(file);
        EXPECT_TRUE(SettingsHave(file, "sid_model = 8580")) << ReadWholeFile(file);
        EXPECT_EQ(w.Close(), 0);
    }
    // A broken file: the window opens with the defaults, and the file is kept aside.
    std::filesystem::copy_file(chosen.Write("broken", "scale = 1\nwarp = sometimes\n"), file,
                               std::filesystem::copy_options::overwrite_existing);
    {
        TProgramWindow w(x, {ZANTRIX_BINARY, "--roms", roms}, chars);
        ASSERT_TRUE(w.Ok()) << "no window appeared";
        EXPECT_EQ(w.Width, 768) << "the default scale";
        EXPECT_TRUE(w.WaitForTitle([](const std::string& t) {
            return t.find("FPS/") != std::string::npos && t.find(" - warp") == std::string::npos;
        })) << w.Title();
        EXPECT_EQ(ReadWholeFile(file + ".broken"), "scale = 1\nwarp = sometimes\n");
        EXPECT_EQ(w.Close(), 0);
    }
}

} // namespace
