// The emulator driven by scripts: the program compiles a script file (or the built-in main loop),
// and the script reaches the machine through the host's natives. Each test runs the real program
// headless on the real ROMs.
#include "common/peer_tools.h"
#include "common/rgb_image.h"
#include "common/rom_env.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "common/tune_builder.h"
#include "host/frame_image.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// Text with the blanks at the ends of its lines removed (screen rows are 40 characters wide).
std::string Unpadded(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
        out += c;
    }
    return out;
}

// Runs `zantrix --headless [options] SCRIPT [arguments]` with the ROMs.
TProgramRun RunZantrix(const std::string& roms, const std::string& arguments) {
    return RunProgram(std::string(ZANTRIX_BINARY) + " --headless --roms " + Quote(roms) + " " + arguments);
}

class ScriptHost : public ::testing::Test {
  protected:
    TTempDir Dir;
    TProgramRun RunScript(const std::string& roms, const std::string& text, const std::string& arguments = "",
                          const std::string& options = "") {
        std::string script = Dir.Write("test.qs", text);
        return RunZantrix(roms, options + " " + Quote(script) + " " + arguments);
    }
};

TEST_F(ScriptHost, ParametersCountTheScriptFileAsTheFirstArgument) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TProgramRun run =
        RunScript(roms,
                  "int main(){printf(paramcountconst,\"|\",paramcount(),\"|\",paramstr(1),\"|\","
                  "paramstr(2),\"|\",paramstr(3),\"|\",paramstr(4),\"|\\n\");return 0;}",
                  "first second", "--frames 5");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("3|3|" + Dir.File("test.qs") + "|first|second||"), std::string::npos) << run.out;
}

TEST_F(ScriptHost, RegistersPeekPokeStackAndTheRamArray) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TProgramRun run = RunScript(roms, R"(
int main() {
    RunFrames(150);
    int a; int x; int y; int s; int p; int pc; int halted;
    SetCPU(1, 2, 3, 250, 32, 49152, 5);
    GetCPU(&a, &x, &y, &s, &p, &pc, &halted);
    printf("cpu ", a, " ", x, " ", y, " ", s, " ", p, " ", pc, " ", halted, "\n");
    SetCPU(0, 0, 0, 255, 32, 64738, 0);
    Push(77);
    printf("pop ", Pop(), "\n");
    Poke(53280, 1);
    RAM[53281] = 1;
    printf("border ", Peek(53280) & 15, " background ", Peek(53281) & 15, " ram ", RAM[53281], "\n");
    int i = 1024;
    while (i < 2024) { Poke(i, 32); i = i + 1; }
    RunFrames(150);
    printf(ScreenText());
    return 0;
}
)");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("cpu 1 2 3 250 32 49152 -1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("pop 77\n"), std::string::npos) << run.out;
    // The poke reaches the video chip; the RAM array changes only the RAM under the I/O area.
    EXPECT_NE(run.out.find("border 1 background 6 ram 1\n"), std::string::npos) << run.out;
    // PC = $FCE2 with Halted 0 restarted the machine through the KERNAL's reset.
    EXPECT_NE(run.out.find("38911 BASIC BYTES FREE"), std::string::npos) << run.out;
}

TEST_F(ScriptHost, KeyBufferTypesAndTheSecondCallReplacesTheFirst) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TProgramRun run = RunScript(roms, R"(
int main() {
    RunFrames(150);
    SetKeyBuffer("QQQQQQQ");
    SetKeyBuffer("PRINT 77\r");
    RunFrames(60);
    SetKernalKeyBuffer("PRINT 5*5\r");
    RunFrames(30);
    printf(ScreenText());
    return 0;
}
)");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\n 77 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n 25 "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("QQ"), std::string::npos) << run.out;
}

TEST_F(ScriptHost, AssemblerNativesReportAMissingSourceFile) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TProgramRun run = RunScript(roms,
                                R"(
int main() {
    printf("result ", AssembleFile(""), " [", AssemblerErrors(), "]\n");
    printf("tofile ", AssembleToFile(".START $C000\r\n.CODE\r\nRTS\r\n", ")" +
                                    Dir.File("out.prg") + R"("), "\n");
    return 0;
}
)",
                                "", "--frames 1");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("result 0 [Source file not found]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("tofile 1"), std::string::npos) << run.out;
    std::ifstream program(Dir.File("out.prg"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string("\x00\xC0\x60", 3));
}

TEST_F(ScriptHost, QuitEndsWithTheStatusTheScriptGives) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    EXPECT_EQ(RunScript(roms, "int main(){Quit(7);while(!ShouldExit())EmulateLine();return 0;}").status, 7);
}

TEST_F(ScriptHost, QuitEndsTheRunAtOnceAndMainsResultIsTheStatusOtherwise) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TProgramRun quit =
        RunScript(roms, "int main(){ printf(\"a\\n\"); Quit(4); printf(\"b\\n\"); Quit(5); return 1; }");
    EXPECT_EQ(quit.status, 4);
    EXPECT_EQ(quit.out.find("b\n"), std::string::npos) << quit.out;
    EXPECT_EQ(RunScript(roms, "int main(){ return 42; }").status, 42);
    EXPECT_EQ(RunScript(roms, "void main(){ int x; x = 42; }").status, 0);
}

TEST_F(ScriptHost, TheFrameLimitEndsAScriptThatNeverAsksShouldExit) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    for (const char* loop :
         {"void main(){ while(1) EmulateLine(); }", "void main(){ while(1) RunFrames(1); }",
          "void main(){ RunFrames(10); while(1) Peek(1); }"}) {
        TProgramRun run = RunScript(roms, loop, "", "--frames 3");
        EXPECT_EQ(run.status, 0) << loop << run.err;
    }
}

// A fault ends the run with its message after everything the script printed, through a pipe too.
TEST_F(ScriptHost, AFaultOfTheScriptIsARunTimeErrorWithStatus70) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const std::pair<const char*, const char*> cases[] = {
        {"int z;\nint main(){ printf(\"before\\n\");\n  return 1 / z; }",
         "Run-time error(test.qs)[3]: division by zero"},
        {"int main(){ printf(\"before\\n\");\n  *RAM[100000000] = 1;\n  return 0; }",
         "Run-time error(test.qs)[2]: index out of range"},
        {"int main(){ *RAM[65535] = 1; printf(\"before\\n\");\n  *RAM[65536] = 1;\n  return 0; }",
         "Run-time error(test.qs)[2]: index out of range"},
        {"int main(){ int *p; p = 8; printf(\"before\\n\");\n  *p = 1;\n  return 0; }",
         "Run-time error(test.qs)[2]: invalid memory access"},
        {"int f(int n){ return f(n + 1) + 1; }\nint main(){ printf(\"before\\n\"); return f(0); }",
         "Run-time error(test.qs)[1]: stack overflow"},
    };
    for (const auto& [source, error] : cases) {
        TProgramRun run = RunScript(roms, source);
        EXPECT_EQ(run.status, 70) << source;
        EXPECT_NE(run.out.find("before\n"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(std::string(error) + "\n"), std::string::npos) << run.err;
    }
}

// OpcodeTrap runs inside the machine (script -> RunFrames -> processor -> trap -> script): Quit and
// a fault there end the whole run.
TEST_F(ScriptHost, QuitOrAFaultInsideOpcodeTrapEndsTheWholeRun) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    // $E000: EMU n; RTS in the RAM under the KERNAL, called with the KERNAL banked out.
    auto script = [](int trap) {
        return "int z;\nvoid OpcodeTrap(int number) {\n  printf(\"trap \", number, \"\\n\");\n"
               "  if (number == 100) Quit(9);\n  z = 1 / z;\n}\n"
               "int main() {\n  RunFrames(150);\n"
               "  Assemble(\".START $C000\\r\\n.CODE\\r\\n LDA #$F2\\r\\n STA $E000\\r\\n LDA #" +
               std::to_string(trap) +
               "\\r\\n STA $E001\\r\\n LDA #$60\\r\\n STA $E002\\r\\n SEI\\r\\n LDA #$35\\r\\n"
               " STA $01\\r\\n JSR $E000\\r\\n RTS\\r\\n\");\n"
               "  RunFrames(50);\n  printf(\"not reached\\n\");\n  return 0;\n}\n";
    };
    TProgramRun quit = RunScript(roms, script(100));
    EXPECT_EQ(quit.status, 9) << quit.err;
    EXPECT_NE(quit.out.find("trap 100\n"), std::string::npos) << quit.out;
    EXPECT_EQ(quit.out.find("not reached"), std::string::npos) << quit.out;
    TProgramRun fault = RunScript(roms, script(101));
    EXPECT_EQ(fault.status, 70);
    EXPECT_NE(fault.out.find("trap 101\n"), std::string::npos) << fault.out;
    EXPECT_NE(fault.err.find("Run-time error(test.qs)[5]: division by zero\n"), std::string::npos)
        << fault.err;
}

TEST_F(ScriptHost, TimingsNoMachineHasAreRefused) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const std::pair<const char*, int> cases[] = {
        {"SetVIC(1, 63, 23); SetVIC(0, 65, 25); SetVIC(1, 64, 64);", 0},
        {"SetVIC(1, 0, 0);", 70},
        {"SetVIC(1, 1000000, 23);", 70},
        {"SetVIC(1, 63, 64);", 70},
        {"SetVIC(1, 63, -1);", 70},
        {"SetKeySpeed(1); SetKeySpeed(624);", 0},
        {"SetKeySpeed(0);", 70},
        {"SetKeySpeed(-5);", 70},
    };
    for (const auto& [calls, status] : cases) {
        TProgramRun run = RunScript(roms, std::string("int main(){\n  ") + calls + "\n  return 0; }");
        EXPECT_EQ(run.status, status) << calls << run.err;
        if (status) {
            EXPECT_NE(run.err.find("Run-time error(test.qs)[2]: Set"), std::string::npos) << run.err;
        }
    }
}

TEST_F(ScriptHost, AScriptThatDoesNotCompileShowsItsErrorsAndEndsWithStatus1) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TProgramRun run = RunScript(roms, "int main() {\n  undefined_name = 1;\n}\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("[test.qs](2) Error: "), std::string::npos) << run.err;
}

TEST_F(ScriptHost, AProgramFileInPlaceOfTheScriptIsAutostarted) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    // 10 POKE 53280,2
    const std::string basic("\x01\x08\x0F\x08\x0A\x00\x97\x20\x35\x33\x32\x38\x30\x2C\x32\x00\x00\x00", 18);
    std::string program = Dir.Write("game.prg", basic);
    std::string png = Dir.File("shot.png");
    TProgramRun run = RunZantrix(roms, "--frames 300 --screenshot " + Quote(png) + " " + Quote(program));
    ASSERT_EQ(run.status, 0) << run.err;
    TRgbImage image;
    ASSERT_TRUE(ReadPng(png, image));
    EXPECT_EQ(image.At(4, 4), kRed);
}

// The video and pacing natives, seen in screenshots the script takes: an inactive video chip draws
// nothing, a frame-skip rate draws one frame in that many, and throttling holds 25 frames to about
// 20 ms each. The console natives have nothing to do on Linux and leave the output alone.
TEST_F(ScriptHost, VideoTimingScreenshotAndConsoleNatives) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const std::string shot[] = {Dir.File("inactive.png"), Dir.File("skipping.png"), Dir.File("drawn.png")};
    TProgramRun run = RunScript(roms, R"(
int main() {
    RunFrames(150);
    AllocConsole(); printf("console\n"); FreeConsole();
    Poke(53280, 2);
    SetVIC(0, 63, 23);
    RunFrames(3);
    printf("inactive ", SaveScreenshot(")" +
                                          shot[0] + R"("), "\n");
    SetVIC(1, 63, 23);
    SetFrameSkip(1000);
    RunFrames(2);
    Poke(53280, 6);
    RunFrames(10);
    printf("skipping ", SaveScreenshot(")" +
                                          shot[1] + R"("), "\n");
    SetFrameSkip(1);
    RunFrames(2);
    printf("drawn ", SaveScreenshot(")" + shot[2] +
                                          R"("), " ", SaveScreenshot("/nonexistent/x.png"), "\n");
    int t = gettickcount(); SetSpeedThrottling(1); RunFrames(25); int paced = gettickcount() - t;
    SetSpeedThrottling(0); t = gettickcount(); RunFrames(25); int warp = gettickcount() - t;
    printf("paced ", paced >= 450, " ", warp < paced, "\n");
    return 0;
}
)");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("console\ninactive 1\nskipping 1\ndrawn 1 0\npaced 1 1\n"), std::string::npos)
        << run.out;
    // The border: light blue (nothing drawn while inactive), red (the frame drawn before the skipping
    // began), blue (drawn again).
    const uint32_t border[] = {kLightBlue, kRed, kBlue};
    for (int i = 0; i < 3; ++i) {
        TRgbImage image;
        ASSERT_TRUE(ReadPng(shot[i], image)) << shot[i];
        EXPECT_EQ(image.At(4, 4), border[i]) << shot[i];
    }
}

// A key interval of one frame types ten keys in 25 frames (the default 624 lines would not);
// Reset brings back the power-on screen.
TEST_F(ScriptHost, KeySpeedAndReset) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TProgramRun run = RunScript(roms, R"(
int main() {
    RunFrames(150);
    SetKeySpeed(312);
    SetKeyBuffer("PRINT 123\r");
    RunFrames(25);
    printf(ScreenText(), "----\n");
    Reset();
    RunFrames(150);
    printf(ScreenText());
    return 0;
}
)");
    EXPECT_EQ(run.status, 0) << run.err;
    const size_t split = run.out.find("----\n");
    ASSERT_NE(split, std::string::npos) << run.out;
    const std::string typed = run.out.substr(0, split), afterReset = run.out.substr(split);
    EXPECT_NE(typed.find("\n 123 "), std::string::npos) << typed;
    EXPECT_EQ(afterReset.find("PRINT"), std::string::npos) << afterReset;
    EXPECT_NE(afterReset.find("38911 BASIC BYTES FREE"), std::string::npos) << afterReset;
}

// AttachDisk answers 1 for an image and 0 for a missing file; LoadD64 opens a file of the attached
// image on channel 8, where BASIC reads it (the load address 1, 8), and a missing name leaves
// "62,FILE NOT FOUND" in the drive's status. AssembleFileToFile writes the program file.
TEST_F(ScriptHost, DiskAndAssemblerFileNatives) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ZANTRIX_TOOL_OR_SKIP("cc1541");
    // 10 POKE 53280,2
    const std::string basic("\x01\x08\x0F\x08\x0A\x00\x97\x20\x35\x33\x32\x38\x30\x2C\x32\x00\x00\x00", 18);
    const std::string program = Dir.Write("hello.prg", basic), image = Dir.File("disk.d64");
    ASSERT_EQ(RunProgram("cc1541 -n test -f hello -w " + Quote(program) + " " + Quote(image)).status, 0);
    const std::string source = Dir.Write("source.asm", ".START $C000\r\n.CODE\r\nLDA #1\r\nRTS\r\n");
    TProgramRun run = RunScript(roms, R"(
int main() {
    RunFrames(150);
    printf("missing ", AttachDisk(")" + Dir.File("none.d64") +
                                          R"("), "\n");
    printf("attached ", AttachDisk(")" + image +
                                          R"("), "\n");
    SetKernalKeyBuffer("10 OPEN2,8,8:GET#2,A$,B$:PRINTASC(A$+CHR$(0));ASC(B$+CHR$(0)):CLOSE2\r");
    RunFrames(60);
    SetKernalKeyBuffer("20 OPEN1,8,15:INPUT#1,E,E$:PRINTE;E$:CLOSE1\r");
    RunFrames(60);
    LoadD64("HELLO");
    SetKernalKeyBuffer("RUN\r");
    RunFrames(60);
    LoadD64("NOSUCHFILE");
    SetKernalKeyBuffer("RUN 20\r");
    RunFrames(60);
    printf(ScreenText());
    printf("tofile ", AssembleFileToFile(")" +
                                          source + R"(", ")" + Dir.File("out.prg") + R"("), " ",
           AssembleFileToFile(")" + Dir.File("none.asm") +
                                          R"(", ")" + Dir.File("none.prg") + R"("), "\n");
    return 0;
}
)");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("missing 0\nattached 1\n"), std::string::npos) << run.out;
    const std::string screen = Unpadded(run.out);
    EXPECT_NE(screen.find("RUN\n 1  8\n 0 OK\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("RUN 20\n 62 FILE NOT FOUND\n"), std::string::npos) << screen;
    EXPECT_NE(run.out.find("tofile 1 0\n"), std::string::npos) << run.out;
    EXPECT_EQ(ReadWholeFile(Dir.File("out.prg")), std::string("\x00\xC0\xA9\x01\x60", 5));
}

// The scripts in examples/ run as a person would run them, and pass.
TEST(ExampleScripts, EachExampleRunsAndPasses) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    for (const char* name : {"basic_program", "assemble_and_check", "opcode_trap"}) {
        TProgramRun run =
            RunZantrix(roms, Quote(std::string(ZANTRIX_SOURCE_DIR) + "/examples/" + name + ".qs"));
        EXPECT_EQ(run.status, 0) << name << "\n" << run.out << run.err;
    }
}

// Every native of the emulator (the first part of --list-natives) is called by a test's script or
// an example: its name and "(" in a test source or an example, not as a C++ member call.
TEST(ExampleScripts, EveryEmulatorNativeIsCalledByATestOrAnExample) {
    TProgramRun list = RunProgram(std::string(ZANTRIX_BINARY) + " --list-natives");
    ASSERT_EQ(list.status, 0) << list.err;
    std::vector<std::string> names;
    std::istringstream lines(list.out);
    bool emulator = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("//", 0) == 0) {
            emulator = line.find("emulator") != std::string::npos;
        } else if (const size_t paren = line.find('('); emulator && paren != std::string::npos) {
            const size_t start = line.rfind(' ', paren) + 1;
            names.push_back(line.substr(start, paren - start));
        }
    }
    ASSERT_FALSE(names.empty()) << list.out;
    std::string sources;
    for (const char* folder : {"/tests", "/examples"})
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(ZANTRIX_SOURCE_DIR + std::string(folder))) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".cpp" || ext == ".h" || ext == ".qs")
                sources += ReadWholeFile(entry.path().string()) + "\n";
        }
    for (const std::string& name : names) {
        bool called = false;
        for (size_t at = sources.find(name + "("); at != std::string::npos && !called;
             at = sources.find(name + "(", at + 1)) {
            const char before = at ? sources[at - 1] : ' ';
            called = !std::isalnum(uint8_t(before)) && before != '_' && before != '.' && before != '>' &&
                     before != ':';
        }
        EXPECT_TRUE(called) << name << " is not called by any test or example script";
    }
}

TEST(ExampleScripts, PlayTuneLeavesSoundInTheWavFile) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir dir;
    // init: JMP $1006; play: RTS; $1006: volume 15, sustain 15, voice 1 sawtooth gated; RTS.
    TuneSpec spec;
    spec.data = std::string("\x4C\x06\x10\x60\x60\x60"
                            "\xA9\x0F\x8D\x18\xD4\xA9\x00\x8D\x05\xD4\xA9\xF0\x8D\x06\xD4"
                            "\xA9\x30\x8D\x01\xD4\xA9\x21\x8D\x04\xD4\x60",
                            32);
    std::string tune = dir.Write("tone.sid", MakeTune(spec));
    std::string wav = dir.File("tone.wav");
    TProgramRun run = RunZantrix(roms, "--wav " + Quote(wav) + " " +
                                           Quote(std::string(ZANTRIX_SOURCE_DIR) + "/examples/play_tune.qs") +
                                           " " + Quote(tune) + " 2");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("for 2 s"), std::string::npos) << run.out;
    std::ifstream file(wav, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u + 2 * 44100u);
    int16_t low = 0, high = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        int16_t sample = int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
        low = std::min(low, sample);
        high = std::max(high, sample);
    }
    EXPECT_GT(high - low, 4000) << "the tone should swing well away from silence";
}

} // namespace

// SaveSnapshot and LoadSnapshot from a script, --snapshot-load at the start: the machine goes on
// where it was saved (a byte poked, the cycle count); a file that is not one is refused.
TEST_F(ScriptHost, SnapshotsFromScriptsAndTheCommandLine) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const std::string file = Dir.File("s.zsn");
    TProgramRun save = RunScript(roms,
                                 "int main(){RunFrames(120);Poke(49152,123);"
                                 "if(SaveSnapshot(paramstr(2))!=1)return 1;Poke(49152,7);"
                                 "if(LoadSnapshot(paramstr(2))!=1)return 2;"
                                 "if(LoadSnapshot(paramstr(3))!=0)return 3;"
                                 "printf(Peek(49152),\"\\n\");return 0;}",
                                 Quote(file) + " " + Quote(Dir.File("none.zsn")));
    EXPECT_EQ(save.status, 0) << save.err;
    EXPECT_EQ(save.out, "123\n");
    EXPECT_NE(save.err.find("cannot open the snapshot"), std::string::npos) << save.err;

    TProgramRun load = RunScript(roms, "int main(){printf(Peek(49152),\"\\n\");RunFrames(10);return 0;}", "",
                                 "--snapshot-load " + Quote(file));
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(load.out, "123\n");

    const std::string text = Dir.Write("notes.zsn", "not a snapshot");
    TProgramRun refused = RunZantrix(roms, "--frames 5 --snapshot-load " + Quote(text));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("zantrix: notes.zsn is not a Zantrix snapshot"), std::string::npos)
        << refused.err;
}
