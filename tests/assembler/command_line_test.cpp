// The command-line front end: zantrix --assemble SOURCE -o OUT.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class AssembleCommandTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zantrix_asmcli_" + std::to_string(getpid()));
        fs::create_directories(dir / "lib");
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs the program; returns the exit status and leaves standard error in `errors`.
    int Run(const std::string& arguments, std::string& errors) {
        const std::string errFile = (dir / "stderr.txt").string();
        const std::string command =
            std::string("'") + ZANTRIX_BINARY + "' " + arguments + " >/dev/null 2>'" + errFile + "'";
        const int status = std::system(command.c_str());
        errors = Read("stderr.txt");
        return WEXITSTATUS(status);
    }
};

TEST_F(AssembleCommandTest, WritesTheProgramFileWithIncludesFromTheSourceFolder) {
    Write("lib/colours.asm", "BORDER EQU $D020\n");
    Write("main.asm", ".START $C000\n.CODE\n.INCLUDE lib/colours.asm\nINC BORDER\nRTS\n");
    std::string errors;
    EXPECT_EQ(Run("--assemble '" + (dir / "main.asm").string() + "' -o '" + (dir / "main.prg").string() + "'",
                  errors),
              0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Read("main.prg"), std::string("\x00\xC0\xEE\x20\xD0\x60", 6));
}

TEST_F(AssembleCommandTest, FailureReportsTheMessagesAndKeepsAnEarlierFile) {
    Write("bad.asm", ".START $C000\n.CODE\nFOO\n");
    Write("bad.prg", "old");
    std::string errors;
    EXPECT_EQ(Run("--assemble '" + (dir / "bad.asm").string() + "' -o '" + (dir / "bad.prg").string() + "'",
                  errors),
              1);
    EXPECT_EQ(errors, "Error(file)[/\\](3) Unknown opcode \"FOO\"\n");
    EXPECT_EQ(Read("bad.prg"), "old");

    EXPECT_EQ(Run("--assemble '" + (dir / "missing.asm").string() + "'", errors), 1);
    EXPECT_NE(errors.find("Source file not found"), std::string::npos);
}

} // namespace
