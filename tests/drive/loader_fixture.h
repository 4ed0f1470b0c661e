// Machines booted with the drive ROM, and loaders of our own through the true drive: the drive side
// assembled by 64tass and uploaded with M-W, started with M-E, the computer side assembled to $C100
// and called right after.
#pragma once
#include "common/basic_machine.h"
#include "common/peer_tools.h"
#include "common/run_program.h"
#include "drive/drive1541.h"
#include "media/drive_fixture.h"

#include <cstring>
#include <memory>

class LoaderTest : public DriveTest {
  protected:
    Bytes Assemble(const std::string& name, const std::string& source) {
        WriteHostFile(Path(name + ".s"), Bytes(source.begin(), source.end()));
        const TProgramRun run =
            RunProgram("64tass -q --nostart -o '" + Path(name + ".bin") + "' '" + Path(name + ".s") + "'");
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        return ReadHostFile(Path(name + ".bin"));
    }
    // The track and sector of the first block of the image's first file.
    static std::pair<uint8_t, uint8_t> FirstBlock(const std::string& image) {
        TD64Image d64;
        uint8_t block[256] = {};
        if (!d64.Open(image) || !d64.ReadBlock(18, 1, block)) return {0, 0};
        return {block[3], block[4]};
    }
    // A machine in the drive mode given (0 virtual, 1 true, 2 automatic) at its prompt.
    static std::unique_ptr<TBasicMachine> Boot(const std::string& roms, int mode) {
        auto basic = std::make_unique<TBasicMachine>(roms);
        std::string report;
        if (!basic->Machine || !LoadDriveRomImage(roms, basic->Machine->DriveRom, report)) return nullptr;
        basic->Machine->DriveRomFound = true;
        if (!basic->Machine->SetDriveMode(mode)) return nullptr;
        basic->Machine->Reset();
        if (!basic->WaitForPrompt()) return nullptr;
        return basic;
    }
    // The same, the image in its drive.
    std::unique_ptr<TBasicMachine> Boot(const std::string& roms, int mode, const std::string& image) {
        auto basic = Boot(roms, mode);
        if (!basic) return nullptr;
        NoteAttached(image);
        basic->Machine->Drive.ImageName = image;
        if (!basic->Machine->Drive.AttachDisk()) return nullptr;
        return basic;
    }
    // Uploads `drive` to $0300 in M-W commands of 32 bytes, starts it with M-E and calls the
    // computer side at $C100 at once; true when BASIC's prompt comes back.
    static bool Run(TBasicMachine& basic, const Bytes& drive, const Bytes& computer) {
        std::copy(drive.begin(), drive.end(), basic.Ram() + 0xC000);
        std::copy(computer.begin(), computer.end(), basic.Ram() + 0xC100);
        basic.EnterLine("10 OPEN15,8,15,\"I\":B=49152:FORI=0TO" + std::to_string(drive.size() - 1) +
                        "STEP32");
        // Each PRINT# ends with an UNLISTEN, which has the DOS carry out the command: one PRINT# a
        // command.
        basic.EnterLine("20 A$=\"M-W\"+CHR$(I)+CHR$(3)+CHR$(32):FORJ=0TO31");
        basic.EnterLine("25 A$=A$+CHR$(PEEK(B+I+J)):NEXT");
        basic.EnterLine("30 PRINT#15,A$;:NEXT");
        basic.EnterLine("40 PRINT#15,\"M-E\"CHR$(0)CHR$(3);:SYS49408:CLOSE15");
        return basic.Type("RUN");
    }
};
