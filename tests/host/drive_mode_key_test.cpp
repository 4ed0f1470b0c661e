// Alt+F12's host command: drive 8 goes virtual -> auto -> true drive -> virtual, each named in the
// title's notice; without the drive's ROM it stays virtual and says why.
#include "common/machine_ptr.h"
#include "common/rom_env.h"
#include "drive/drive1541.h"
#include "host/drive_mode_key.h"
#include "host/line_tick.h"

#include <gtest/gtest.h>

namespace {

TEST(DriveModeKey, CyclesThroughTheModesAndSaysWhich) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    std::string report;
    TMachinePtr machine = MachineOnRoms(roms, report);
    ASSERT_TRUE(machine) << report;
    NextDriveMode();
    EXPECT_EQ(machine->DriveMode(), 0);
    EXPECT_EQ(Host.Notice, "the 1541 drive ROM image is missing, so the true drive is unavailable");

    ASSERT_TRUE(LoadDriveRomImage(roms, machine->DriveRom, report)) << report;
    machine->DriveRomFound = true;
    struct Step {
        int mode;
        bool trueDrive;
        const char* notice;
    } steps[] = {{2, false, "drive 8: auto (the true 1541 once a program needs it)"},
                 {1, true, "drive 8: the true 1541"},
                 {0, false, "drive 8: virtual (the high-level drive)"}};
    for (const Step& s : steps) {
        NextDriveMode();
        EXPECT_EQ(machine->DriveMode(), s.mode);
        EXPECT_EQ(machine->TrueDrive != nullptr, s.trueDrive);
        EXPECT_EQ(Host.Notice, s.notice);
    }
}

} // namespace
