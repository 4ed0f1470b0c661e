// The settings file: its lines, a broken file (defaults, a message, the file kept aside), where it
// lives, and how the command line and a headless run meet it.
#include "host/desktop_settings.h"
#include "host/settings_file.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "common/run_program.h"
#include "common/scoped_env.h"
#include "common/temp_dir.h"

namespace {

TEST(SettingsFile, WrittenSettingsReadBackAndUnknownNamesArePassedOver) {
    TDesktopSettings changed;
    changed.Scale = 3, changed.FullScreen = true, changed.JoystickPort = 1, changed.Sound = false;
    changed.Warp = true, changed.SIDModel = 8580, changed.CIAModel = 1, changed.LastFolder = "/home/a b=c";
    changed.Palette = "colodore", changed.PalAspect = true, changed.PositionalKeys = true;
    changed.VICModel = 8565;
    TDesktopSettings read;
    std::string problem;
    ASSERT_TRUE(ParseSettings(FormatSettings(changed), read, problem)) << problem;
    EXPECT_EQ(read, changed);

    TDesktopSettings settings;
    ASSERT_TRUE(
        ParseSettings("# a comment\n\n  scale=4  \r\nnewer_setting = 7\nwarp = on\n", settings, problem))
        << problem;
    EXPECT_EQ(settings.Scale, 4);
    EXPECT_TRUE(settings.Warp);
    EXPECT_TRUE(settings.Sound) << "a setting the file leaves out keeps its default";

    // A folder name with a line end would make a second line: it is not kept.
    changed.LastFolder = "/tmp/two\nlines";
    ASSERT_TRUE(ParseSettings(FormatSettings(changed), read, problem)) << problem;
    EXPECT_EQ(read.LastFolder, "");
}

TEST(SettingsFile, ABrokenLineNamesItselfAndChangesNothing) {
    struct Case {
        const char* text;
        const char* problem;
    } cases[] = {
        {"scale = 9\n", "line 1: scale is '9', not 1-8"},
        {"scale = 2\nsound = yes\n", "line 2: sound is 'yes', not on or off"},
        {"joystick_port = 3", "line 1: joystick_port is '3', not 1 or 2"},
        {"sid_model = 6582\n", "line 1: sid_model is '6582', not 6581 or 8580"},
        {"\n\nwarp on\n", "line 3: 'warp on' is not of the form name = value"},
        {"scale = 2x\n", "line 1: scale is '2x', not 1-8"},
        {"palette = vice\n", "line 1: palette is 'vice', not default, pepto, colodore"},
        {"aspect = 4:3\n", "line 1: aspect is '4:3', not pal or square"},
        {"keymap = qwertz\n", "line 1: keymap is 'qwertz', not symbolic or positional"},
    };
    for (const Case& c : cases) {
        TDesktopSettings settings;
        settings.Scale = 5;
        std::string problem;
        EXPECT_FALSE(ParseSettings(c.text, settings, problem)) << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
        EXPECT_EQ(settings.Scale, 5) << "nothing of a broken file is taken: " << c.text;
    }
}

TEST(SettingsFile, ABrokenFileGivesTheDefaultsAndIsKeptAside) {
    TTempDir dir("settings");
    const std::string path = dir.File("settings.conf");
    TDesktopSettings settings;
    std::string message;
    ReadSettingsFile(path, settings, message);
    EXPECT_EQ(message, "") << "no file yet: the defaults, quietly";
    EXPECT_EQ(settings, TDesktopSettings{});

    dir.Write("settings.conf", "scale = 3\nwarp = maybe\n");
    ReadSettingsFile(path, settings, message);
    EXPECT_EQ(settings, TDesktopSettings{}) << "the good line before the bad one is not taken either";
    EXPECT_EQ(message, "settings file " + path +
                           ", line 2: warp is 'maybe', not on or off; starting with the "
                           "default settings (the file is kept as " +
                           path + ".broken)");
    EXPECT_EQ(dir.Read("settings.conf.broken"), "scale = 3\nwarp = maybe\n");
    EXPECT_FALSE(std::filesystem::exists(path));

    // Written again, in a folder that does not exist yet.
    std::string error;
    settings.Scale = 6;
    const std::string deeper = dir.File("new/zantrix/settings.conf");
    ASSERT_TRUE(WriteSettingsFile(deeper, settings, error)) << error;
    TDesktopSettings again;
    ReadSettingsFile(deeper, again, message);
    EXPECT_EQ(message, "");
    EXPECT_EQ(again.Scale, 6);
    EXPECT_FALSE(std::filesystem::exists(deeper + ".new"));

    EXPECT_FALSE(WriteSettingsFile(dir.File("settings.conf.broken/x/settings.conf"), settings, error));
    EXPECT_NE(error.find("cannot"), std::string::npos) << error;
}

TEST(SettingsFile, LivesInTheXdgConfigFolder) {
    {
        TScopedEnv config("XDG_CONFIG_HOME", "/tmp/cfg");
        EXPECT_EQ(DefaultSettingsPath(), "/tmp/cfg/zantrix/settings.conf");
    }
    {
        TScopedEnv config("XDG_CONFIG_HOME", std::nullopt), home("HOME", "/home/user");
        EXPECT_EQ(DefaultSettingsPath(), "/home/user/.config/zantrix/settings.conf");
    }
    {
        // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
        TScopedEnv config("XDG_CONFIG_HOME", "relative"), home("HOME", "/home/user");
        EXPECT_EQ(DefaultSettingsPath(), "/home/user/.config/zantrix/settings.conf");
    }
}

TEST(SettingsFile, TheCommandLineWinsAndIsKept) {
    TTempDir dir("settings");
    const std::string path =
        dir.Write("settings.conf", "scale = 3\nwarp = on\nsound = off\nsid_model = 8580\n");
    const char* argv[] = {"zantrix",     "--settings", path.c_str(), "--scale", "5",
                          "--cia-model", "6526a",      "--palette",  "pepto"};
    TCommandLine options;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(9, argv, options, error)) << error;
    TDesktopSettings settings = StartSettings(options, false);
    EXPECT_EQ(options.Scale, 5);
    EXPECT_EQ(options.CIAModel, 1);
    EXPECT_TRUE(options.Warp) << "what the command line leaves out comes from the file";
    EXPECT_TRUE(options.NoSound);
    EXPECT_EQ(options.SIDModel, 8580);
    EXPECT_EQ(settings.JoystickPort, 2) << "the default port";

    TDesktopSettings written;
    std::string message;
    ReadSettingsFile(path, written, message);
    EXPECT_EQ(written, settings);
    EXPECT_EQ(written.Scale, 5);
    EXPECT_EQ(written.Palette, "pepto");
}

TEST(SettingsFile, AHeadlessRunTouchesNoSettingsUnlessAsked) {
    TTempDir config("xdg");
    const std::string roms = "--frames 1"; // with or without ROMs, the run ends at once
    TProgramRun run = RunProgram("XDG_CONFIG_HOME='" + config.Path().string() +
                                 "' '" ZANTRIX_BINARY "' --headless --warp " + roms);
    EXPECT_TRUE(std::filesystem::is_empty(config.Path())) << "nothing written to the user's settings";

    const std::string asked = config.File("asked.conf");
    run = RunProgram("XDG_CONFIG_HOME='" + config.Path().string() +
                     "' '" ZANTRIX_BINARY "' --headless --warp --settings '" + asked + "' " + roms);
    EXPECT_NE(config.Read("asked.conf").find("warp = on"), std::string::npos) << run.err;

    config.Write("broken.conf", "scale = many\n");
    run =
        RunProgram("'" ZANTRIX_BINARY "' --headless --settings '" + config.File("broken.conf") + "' " + roms);
    EXPECT_NE(run.err.find("zantrix: settings file " + config.File("broken.conf") +
                           ", line 1: scale is 'many', not 1-8; starting with the default settings"),
              std::string::npos)
        << run.err;
}

} // namespace
