#include "host/command_line.h"
#include "host/host_keys_help.h"
#include "host/title_statistics.h"

#include "common/rom_env.h"
#include "common/run_program.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace {

bool Parse(std::vector<const char*> args, TCommandLine& options, std::string& error,
           TMediaFileTest isMediaFile = nullptr) {
    args.insert(args.begin(), "zantrix");
    return ParseCommandLine(int(args.size()), args.data(), options, error, isMediaFile);
}

bool EndsInPrg(const std::string& path) {
    return path.ends_with(".prg");
}

TEST(CommandLine, OptionsScriptAndArguments) {
    TCommandLine o;
    std::string error;
    ASSERT_TRUE(Parse({"--roms", "r", "--headless", "--frames=50", "--screenshot", "s.png", "--wav", "w.wav",
                       "--attach", "d.d64", "--autostart", "p.prg", "--assemble", "a.asm", "-o", "a.prg",
                       "main.qs", "--headless", "x"},
                      o, error))
        << error;
    EXPECT_EQ(o.RomsFolder, "r");
    EXPECT_TRUE(o.Headless);
    EXPECT_EQ(o.Frames, 50);
    EXPECT_EQ(o.Screenshot, "s.png");
    EXPECT_EQ(o.Wav, "w.wav");
    EXPECT_EQ(o.Attach, "d.d64");
    EXPECT_EQ(o.Autostart, "p.prg");
    EXPECT_EQ(o.Assemble, "a.asm");
    EXPECT_EQ(o.Output, "a.prg");
    EXPECT_EQ(o.ScriptFile, "main.qs");
    EXPECT_EQ(o.ScriptArguments, (std::vector<std::string>{"--headless", "x"})); // the script's own

    TCommandLine dash;
    ASSERT_TRUE(Parse({"--", "--odd-name.qs", "1"}, dash, error));
    EXPECT_EQ(dash.ScriptFile, "--odd-name.qs");
    EXPECT_EQ(dash.ScriptArguments, std::vector<std::string>{"1"});
    EXPECT_FALSE(dash.Headless);
    EXPECT_EQ(dash.Frames, -1);
}

// A program, tune or disk image takes no arguments: what follows it are options.
TEST(CommandLine, OptionsAfterAMediaFile) {
    TCommandLine o;
    std::string error;
    ASSERT_TRUE(
        Parse({"--headless", "game.prg", "--frames", "10", "--screenshot=s.png"}, o, error, EndsInPrg))
        << error;
    EXPECT_EQ(o.ScriptFile, "game.prg");
    EXPECT_TRUE(o.MediaFile);
    EXPECT_EQ(o.Frames, 10);
    EXPECT_EQ(o.Screenshot, "s.png");
    EXPECT_TRUE(o.ScriptArguments.empty());

    TCommandLine script;
    ASSERT_TRUE(Parse({"main.qs", "--frames", "10", "game.prg"}, script, error, EndsInPrg)) << error;
    EXPECT_FALSE(script.MediaFile);
    EXPECT_EQ(script.Frames, -1);
    EXPECT_EQ(script.ScriptArguments, (std::vector<std::string>{"--frames", "10", "game.prg"}));

    for (std::vector<const char*> args : {std::vector<const char*>{"game.prg", "--frames", "10", "extra"},
                                          std::vector<const char*>{"game.prg", "--", "x"}}) {
        TCommandLine bad;
        EXPECT_FALSE(Parse(args, bad, error, EndsInPrg));
        EXPECT_EQ(error, std::string("zantrix: unexpected argument '") + args.back() + "' after game.prg");
    }
}

TEST(CommandLine, WindowOptions) {
    TCommandLine o;
    std::string error;
    EXPECT_FALSE(o.Warp);
    EXPECT_FALSE(o.NoSound);
    EXPECT_EQ(o.Scale, 2);
    ASSERT_TRUE(Parse({"--warp", "--no-sound", "--scale=3"}, o, error)) << error;
    EXPECT_TRUE(o.Warp);
    EXPECT_TRUE(o.NoSound);
    EXPECT_EQ(o.Scale, 3);
    for (const char* bad : {"0", "9", "x"}) {
        TCommandLine b;
        EXPECT_FALSE(Parse({"--scale", bad}, b, error)) << bad;
        EXPECT_EQ(error, std::string("zantrix: option --scale: '") + bad + "' is not a valid N");
    }
    EXPECT_EQ(o.KeyMap, "") << "not given: the window's default (symbolic), or what the settings keep";
    for (const char* map : {"symbolic", "positional"}) {
        TCommandLine k;
        ASSERT_TRUE(Parse({"--keymap", map}, k, error)) << error;
        EXPECT_EQ(k.KeyMap, map);
    }
    TCommandLine qwerty;
    EXPECT_FALSE(Parse({"--keymap", "qwerty"}, qwerty, error));
    EXPECT_EQ(error, "zantrix: option --keymap: 'qwerty' is not a valid MAP");
}

TEST(CommandLine, AutomatedRunOptions) {
    TCommandLine o;
    std::string error;
    EXPECT_FALSE(o.DebugCart);
    EXPECT_EQ(o.LimitCycles, -1);
    EXPECT_EQ(o.CIAModel, 0);
    EXPECT_EQ(o.SIDModel, 6581);
    EXPECT_EQ(o.VICModel, 6569);
    ASSERT_TRUE(Parse({"--debugcart", "--limitcycles", "450000000", "--cia-model=6526a", "--sid-model",
                       "8580", "--vicii-model", "8565"},
                      o, error))
        << error;
    EXPECT_TRUE(o.DebugCart);
    EXPECT_EQ(o.LimitCycles, 450000000);
    EXPECT_EQ(o.CIAModel, 1);
    EXPECT_EQ(o.SIDModel, 8580);
    EXPECT_EQ(o.VICModel, 8565);
    ASSERT_TRUE(Parse({"--cia-model", "6526", "--limitcycles", "5000000000"}, o, error)) << error;
    EXPECT_EQ(o.CIAModel, 0);
    EXPECT_EQ(o.LimitCycles, 5000000000); // beyond 32 bits
}

TEST(CommandLine, Errors) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "zantrix: unknown option '--bogus'"},
        {{"-x", "file"}, "zantrix: unknown option '-x'"},
        {{"--roms"}, "zantrix: option --roms needs a value DIR"},
        {{"--frames", "ten"}, "zantrix: option --frames: 'ten' is not a valid N"},
        {{"--frames=-3"}, "zantrix: option --frames: '-3' is not a valid N"},
        {{"--headless=yes"}, "zantrix: option --headless takes no value"},
        {{"--limitcycles", "0"}, "zantrix: option --limitcycles: '0' is not a valid N"},
        {{"--cia-model", "8521"}, "zantrix: option --cia-model: '8521' is not a valid MODEL"},
        {{"--sid-model=6582"}, "zantrix: option --sid-model: '6582' is not a valid MODEL"},
        {{"--vicii-model", "8562"}, "zantrix: option --vicii-model: '8562' is not a valid MODEL"},
    };
    for (const Case& c : cases) {
        TCommandLine o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error));
        EXPECT_EQ(error, c.error);
    }
}

// The real executable, with a search that can find no ROM images on its own.
TProgramRun RunZantrix(const std::string& args) {
    return RunProgram("env -u ZANTRIX_ROMS HOME=/nonexistent '" ZANTRIX_BINARY "' " + args);
}

TEST(CommandLineProgram, HelpVersionAndUnknownOption) {
    TProgramRun help = RunZantrix("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, UsageText() + HostKeysHelp());
    for (const char* option : {"--roms DIR", "--headless", "--frames N", "-o OUT", "--version", "--warp",
                               "--no-sound", "--scale N"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // Every host key a user needs, from the chooser to the keypad joystick.
    for (const char* key :
         {"F9", "F10", "F11", "F12", "Shift+F11", "Shift+F12", "Pause", "Esc", "RUN/STOP", "Commodore key",
          "Keypad 0", "Keypad .", "Keypad + / -", "Alt+Enter", "Alt+F4", "drop a file"})
        EXPECT_NE(help.out.find(key), std::string::npos) << key;

    TProgramRun version = RunZantrix("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "zantrix " ZANTRIX_VERSION " Build " ZANTRIX_BUILD "\n");
    // The title says the same version as --version.
    EXPECT_NE(
        StatisticsTitle(1000, 50, 983000).find("Version " + version.out.substr(8, version.out.size() - 9)),
        std::string::npos);

    TProgramRun bad = RunZantrix("--nonsense");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "zantrix: unknown option '--nonsense'\n" + UsageText());
}

TEST(CommandLineProgram, MissingRomsListFoldersAndFiles) {
#ifdef ZANTRIX_EMBED_ROMS_DIR
    GTEST_SKIP() << "this build carries the ROM images";
#endif
    TProgramRun run = RunZantrix("--roms /nonexistent --headless");
    EXPECT_EQ(run.status, 2);
    for (const char* part :
         {"/nonexistent (--roms)", "/nonexistent/.local/share/zantrix/roms", "roms (beside the executable)",
          "basic-901226-01.bin", "characters-901225-01.bin", "kernal-901227-03.bin"})
        EXPECT_NE(run.err.find(part), std::string::npos) << part << " not in:\n" << run.err;
}

TEST(CommandLineProgram, FindsAndVerifiesTheRoms) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    // Headless without --frames runs until stopped, as the windowed program runs until closed.
    TProgramRun run = RunZantrix("--roms '" + roms + "' --headless --frames 1");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ""); // standard output is the script's
    for (const char* crc : {"$F833D117", "$EC4272EE", "$DBE3E7C7"})
        EXPECT_NE(run.err.find(crc), std::string::npos) << run.err;
}

// A misspelt script name fails before anything runs (and no empty file appears in its place).
TEST(CommandLineProgram, AMissingScriptIsAnError) {
    TTempDir dir;
    for (const auto& [name, after] :
         {std::pair{"missing.qs", " x"}, std::pair{"missing.prg", " --frames 1"}}) {
        const std::string path = dir.File(name);
        TProgramRun run = RunZantrix("--headless '" + path + "'" + after);
        EXPECT_EQ(run.status, 2) << name;
        EXPECT_EQ(run.err, "zantrix: no such file: " + path + "\n");
        EXPECT_FALSE(std::filesystem::exists(path)) << name;
    }
}

// Files named in the script's place, told apart by name and signature, with options after them.
TEST(CommandLineProgram, MediaFilesInPlaceOfAScript) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir dir;
    dir.Write("rts.prg", std::string("\x00\xC0\x60", 3));
    dir.Write("game.bin", "C64 CARTRIDGE   " + std::string(48, '\0'));
    dir.Write("tiny.prg", "\x01");
    dir.Write("loads_tiny.qs", "void main(){LoadPRG(\"" + dir.File("tiny.prg") + "\");}\n");
    struct Case {
        const char* args;
        int status;
        const char* err; // the last line of standard error
    } cases[] = {
        {"rts.prg --frames 10", 0, "KERNAL"}, // ends: --frames is an option, not the file's argument
        {"game.bin", 1, "zantrix: game.bin is a damaged cartridge image: the image holds no chip"},
        {"tiny.prg", 1, "zantrix: tiny.prg is too short to be a program"},
        {"loads_tiny.qs", 0, "zantrix: tiny.prg is too short to be a program"},
    };
    for (const Case& c : cases) {
        TProgramRun run = RunProgram("timeout 60 '" ZANTRIX_BINARY "' --roms '" + roms + "' --headless " +
                                     dir.Path().string() + "/" + c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        std::string last = run.err.substr(0, run.err.size() - 1);
        last = last.substr(last.rfind('\n') + 1);
        EXPECT_NE(last.find(c.err), std::string::npos) << c.args << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.args;
    }
}

} // namespace
