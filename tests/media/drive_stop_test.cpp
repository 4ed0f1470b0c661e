// The emulator stopped in the middle of a SAVE: a script types SAVE for a large program and holds
// the machine still once the KERNAL has sent the bytes up to a given address; the test then kills
// the process (SIGKILL), asks it to stop (SIGTERM, SIGINT) or the script quits. Afterwards the image
// must pass the checker and cc1541, and the files saved before must read back byte for byte.
#include "common/rom_env.h"
#include "drive_fixture.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kProgramSize = 30000; // 119 blocks
constexpr int kStart = 0x0801, kEnd = kStart + kProgramSize;

// The program the script saves, as the PRG file the drive should hold: load address, then RAM.
Bytes SavedProgram(int seed) {
    Bytes bytes = {0x01, 0x08};
    for (int i = 0; i < kProgramSize; ++i)
        bytes.push_back(uint8_t((i * 7 + i / 256 + seed) & 255));
    return bytes;
}

// How the script ends once the SAVE has reached its stop address.
enum class THold { Frozen, LoopUntilQuit, Quit };

std::string SaveScript(const std::string& image, const std::string& command, int seed, int stopAt,
                       THold hold) {
    std::string s = "int main() {\n"
                    "    RunFrames(150);\n"
                    "    int i;\n"
                    "    for (i = 0; i < " +
                    std::to_string(kProgramSize) + "; i++) Poke(" + std::to_string(kStart) +
                    " + i, (i * 7 + i / 256 + " + std::to_string(seed) + ") & 255);\n" + "    Poke(45, " +
                    std::to_string(kEnd & 255) + "); Poke(46, " + std::to_string(kEnd >> 8) + ");\n" +
                    "    AttachDisk(\"" + image + "\");\n" + "    SetKernalKeyBuffer(\"" + command +
                    "\\r\");\n";
    if (stopAt > kEnd) {
        s += "    RunFrames(400);\n"; // the whole SAVE, and READY again
    } else {
        // $AC/$AD is the KERNAL's pointer to the next byte to save.
        s += "    int p = 0;\n"
             "    while ((p < " +
             std::to_string(stopAt) + ") || (p > " + std::to_string(kEnd) +
             ")) { EmulateLine(); p = Peek(172) + Peek(173) * 256; }\n";
    }
    s += "    printf(\"HOLDING\\n\");\n    flushout();\n";
    switch (hold) {
    case THold::Frozen: s += "    while (1) { }\n"; break;
    case THold::LoopUntilQuit: s += "    while (!ShouldExit()) { }\n"; break;
    case THold::Quit: s += "    Quit(5);\n"; break;
    }
    return s + "    return 0;\n}\n";
}

struct TStopped {
    bool Held = false; // the script reached its hold
    int Status = -1;   // wait status
};

// Runs the emulator on a script; once it prints HOLDING, sends `signal` (0: none) and waits.
TStopped RunAndStop(const std::string& roms, const std::string& script, int signal) {
    TStopped result;
    int out[2];
    if (pipe(out) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDERR_FILENO);
        close(out[0]);
        execl(ZANTRIX_BINARY, ZANTRIX_BINARY, "--headless", "--roms", roms.c_str(), script.c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[512];
    for (int waited = 0; text.find("HOLDING") == std::string::npos && waited < 120000;) {
        pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            waited += 100;
            continue;
        }
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    result.Held = text.find("HOLDING") != std::string::npos;
    if (signal != 0) kill(pid, signal);
    if (!result.Held) kill(pid, SIGKILL);
    // A run that does not end by itself within a minute is killed.
    for (int i = 0; i < 600; ++i) {
        if (waitpid(pid, &result.Status, WNOHANG) == pid) break;
        if (i == 599) {
            kill(pid, SIGKILL);
            waitpid(pid, &result.Status, 0);
        }
        usleep(100000);
    }
    close(out[0]);
    return result;
}

} // namespace

class DriveStopTest : public DriveTest {
  protected:
    void SetUp() override {
        DriveTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const char* roms = std::getenv("ZANTRIX_ROMS");
        if (!roms || !*roms) {
            if (RomsRequired()) FAIL() << "ZANTRIX_ROMS is not set";
            GTEST_SKIP() << "ZANTRIX_ROMS is not set";
        }
        Roms = roms;
    }

    // The image after the run: no damage, as cc1541 sees it too, and the files saved before intact.
    void ExpectWhole(const std::string& image, const std::string& when) {
        EXPECT_EQ(ImageProblem(image), "") << when;
        EXPECT_EQ(Cc1541Problem(image), "") << when;
        Drive.ResetDrive();
        ASSERT_TRUE(Attach(image)) << when;
        EXPECT_EQ(Load("FIRST"), First) << when;
        EXPECT_EQ(Load("SECOND"), Second) << when;
    }

    std::string Script(const std::string& name, const std::string& text) {
        WriteHostFile(Path(name), Bytes(text.begin(), text.end()));
        return Path(name);
    }

    std::string Roms;
    const Bytes First = Pattern(5000, 1), Second = Pattern(20002, 2);
};

TEST_F(DriveStopTest, AKilledSaveLeavesTheImageAsItWas) {
    const std::string image = MakeImage({{"first", First}, {"second", Second}});
    const Bytes before = ReadHostFile(image);
    for (int stopAt : {kStart, kStart + 254, kStart + kProgramSize / 2, kEnd - 1}) {
        WriteHostFile(image, before);
        const std::string when = "killed at $" + std::to_string(stopAt);
        TStopped run = RunAndStop(
            Roms, Script("save.qs", SaveScript(image, "SAVE\\\"BIG\\\",8", 1, stopAt, THold::Frozen)),
            SIGKILL);
        ASSERT_TRUE(run.Held) << when;
        EXPECT_TRUE(WIFSIGNALED(run.Status) && WTERMSIG(run.Status) == SIGKILL) << when;
        EXPECT_TRUE(ReadHostFile(image) == before) << when << ": a SAVE not finished changes nothing";
        ExpectWhole(image, when);
        EXPECT_EQ(Load("BIG"), Bytes()) << when;
    }
    // Killed after the SAVE finished: the file is there, whole.
    TStopped run = RunAndStop(
        Roms, Script("save.qs", SaveScript(image, "SAVE\\\"BIG\\\",8", 1, kEnd + 1, THold::Frozen)), SIGKILL);
    ASSERT_TRUE(run.Held);
    ExpectWhole(image, "killed after the SAVE");
    EXPECT_EQ(Load("BIG"), SavedProgram(1));
}

TEST_F(DriveStopTest, AReplaceKilledOrStoppedMidWayKeepsTheOldFile) {
    const std::string image = MakeImage({{"first", First}, {"second", Second}});
    const std::string replace = "SAVE\\\"@0:SECOND\\\",8";
    struct {
        THold Hold;
        int Signal;
    } stops[] = {{THold::Frozen, SIGKILL},
                 {THold::LoopUntilQuit, SIGTERM},
                 {THold::LoopUntilQuit, SIGINT},
                 {THold::Quit, 0},
                 {THold::Frozen, SIGTERM}};
    for (const auto& stop : stops) {
        const std::string when = "signal " + std::to_string(stop.Signal);
        TStopped run = RunAndStop(
            Roms, Script("replace.qs", SaveScript(image, replace, 3, kStart + 9000, stop.Hold)), stop.Signal);
        ASSERT_TRUE(run.Held) << when;
        if (stop.Signal == 0) {
            EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 5) << "Quit(5)";
        } else if (stop.Signal == SIGTERM && stop.Hold == THold::Frozen) {
            // A script that does not end its loop is ended a few seconds later, with 128 + signal.
            EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 128 + SIGTERM) << when;
        } else if (stop.Signal != SIGKILL) {
            // SIGTERM and SIGINT end the run in order, then the process ends by the signal.
            EXPECT_TRUE(WIFSIGNALED(run.Status) && WTERMSIG(run.Status) == stop.Signal) << when;
        }
        ExpectWhole(image, when);
    }
    // Not stopped, the replacement goes through.
    TStopped run =
        RunAndStop(Roms, Script("replace.qs", SaveScript(image, replace, 3, kEnd + 1, THold::Quit)), 0);
    ASSERT_TRUE(run.Held);
    EXPECT_EQ(ImageProblem(image), "");
    EXPECT_EQ(Cc1541Problem(image), "");
    Drive.ResetDrive();
    ASSERT_TRUE(Attach(image));
    EXPECT_EQ(Load("SECOND"), SavedProgram(3));
    EXPECT_EQ(Load("FIRST"), First);
}
