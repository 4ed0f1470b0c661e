// Choosing the drive: --drive and the script's SetDriveMode, with and without the drive's ROM.
#include "common/rom_env.h"
#include "common/run_program.h"
#include "common/temp_dir.h"
#include "media/drive_fixture.h"

#include <filesystem>

namespace {

class DriveModeTest : public DriveTest {
  protected:
    std::string Run(const std::string& roms, const std::string& arguments, int& status) {
        // Only the folder named is searched: no ZANTRIX_ROMS, a home of the test's own.
        const TProgramRun run =
            RunProgram("env -u ZANTRIX_ROMS HOME='" + Path("home") + "' timeout 120 " +
                       std::string(ZANTRIX_BINARY) + " --headless --roms '" + roms + "' " + arguments);
        status = run.status;
        return run.err;
    }
    // A folder with the C64's ROMs and without the drive's.
    std::string ComputerRomsOnly(const std::string& roms) {
        const std::string folder = Path("c64roms");
        std::filesystem::create_directories(folder);
        for (const char* name : {"basic-901226-01.bin", "characters-901225-01.bin", "kernal-901227-03.bin"})
            std::filesystem::copy_file(roms + "/" + name, folder + "/" + name);
        return folder;
    }
};

// The script turns the true drive on, lists the directory through it, and ends with the mode in
// force times 100 plus the byte after the listing's load address and first line link and number
// (the header line's reverse-on, 18).
TEST_F(DriveModeTest, ScriptNativeSwitchesToTheTrueDrive) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const std::string image = MakeImage({{"one", Pattern(300)}});
    const std::string script = Scratch.Write(
        "list.qs", "void main(){int m=SetDriveMode(1);AttachDisk(\"" + image +
                       "\");RunFrames(150);SetKernalKeyBuffer(\"LOAD\\\"$\\\",8\\r\");RunFrames(500);"
                       "Quit(m*100+Peek(2053));}");
    int status = 0;
    std::string err = Run(roms, "'" + script + "'", status);
    EXPECT_EQ(status, 118) << err;
    // Without the drive's ROM the mode stays virtual, and the listing comes from the high-level drive.
    err = Run(ComputerRomsOnly(roms), "'" + script + "'", status);
    EXPECT_EQ(status, 18) << err;
}

TEST_F(DriveModeTest, OptionWithoutTheRomSaysSoAndRunsOn) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    int status = 0;
    std::string err = Run(ComputerRomsOnly(roms), "--drive true --frames 10", status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("the true drive is unavailable"), std::string::npos) << err;
    err = Run(roms, "--drive true --frames 10", status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err.find("unavailable"), std::string::npos) << err;
    err = Run(roms, "--drive fast --frames 10", status);
    EXPECT_NE(status, 0) << err;
}

} // namespace
