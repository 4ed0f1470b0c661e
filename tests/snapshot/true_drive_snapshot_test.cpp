// Snapshots of a machine on the real ROMs with the true drive on the bus, taken in the middle of a
// LOAD: the restored machine finishes the load as the saved one does, frame for frame.
#include <cstring>
#include <memory>

#include "common/basic_machine.h"
#include "cpu/cpu.h"
#include "drive/drive1541.h"
#include "media/drive_fixture.h"
#include "snapshot/snapshot.h"
#include "video/vic.h"

using TrueDriveSnapshot = DriveTest;

TEST_F(TrueDriveSnapshot, ALoadInProgressGoesOnAfterTheRestore) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    auto rom = std::make_unique<TDriveRomImage>();
    std::string report;
    if (!LoadDriveRomImage(roms, *rom, report)) {
        if (RomsRequired()) FAIL() << report;
        GTEST_SKIP() << report;
    }
    Bytes code = {0x00, 0xC0};
    const Bytes body = Pattern(2500, 5);
    code.insert(code.end(), body.begin(), body.end());
    const std::string image = MakeImage({{"code", code}});

    TBasicMachine saved(roms);
    ASSERT_TRUE(saved.Machine);
    saved.Machine->DriveRomFound = true;
    saved.Machine->DriveRom = *rom;
    ASSERT_TRUE(saved.Machine->SetDriveMode(1));
    saved.Machine->Reset();
    ASSERT_TRUE(saved.WaitForPrompt());
    NoteAttached(image);
    saved.Machine->Drive.ImageName = image;
    ASSERT_TRUE(saved.Machine->Drive.AttachDisk());
    saved.Machine->KeyFeed.KernalKeys += "LOAD\"*\",8,1\r";
    saved.RunLines(150 * 312 + 77);
    ASSERT_TRUE(saved.Machine->TrueDrive->MotorOn()) << "the load is to be in progress";
    ASSERT_FALSE(saved.AtPrompt());
    const std::string snapshot = SnapshotBytes(*saved.Machine);

    TBasicMachine restored(roms);
    ASSERT_TRUE(restored.Machine);
    restored.Machine->DriveRomFound = true;
    restored.Machine->DriveRom = *rom;
    std::string problem, warning;
    ASSERT_TRUE(RestoreSnapshot(*restored.Machine, snapshot, "drive.zsn", problem, warning)) << problem;
    EXPECT_EQ(warning, "");
    ASSERT_TRUE(restored.Machine->TrueDrive);

    for (int frame = 0; frame < 600; frame++) {
        saved.RunLines(312);
        restored.RunLines(312);
        ASSERT_EQ(std::memcmp(saved.Machine->VIC->FrameBuffer, restored.Machine->VIC->FrameBuffer,
                              size_t(TVIC::kFrameWidth) * TVIC::kFrameHeight),
                  0)
            << "frame " << frame;
        ASSERT_EQ(std::memcmp(saved.Ram(), restored.Ram(), 65536), 0) << "RAM at frame " << frame;
        if (saved.AtPrompt()) break;
    }
    ASSERT_TRUE(saved.AtPrompt()) << saved.ScreenText();
    EXPECT_TRUE(restored.AtPrompt());
    EXPECT_EQ(Bytes(restored.Ram() + 0xC000, restored.Ram() + 0xC000 + body.size()), body);
    EXPECT_EQ(saved.Machine->TrueDrive->HalfTrack(), restored.Machine->TrueDrive->HalfTrack());
}
