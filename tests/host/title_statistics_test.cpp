// Title-bar statistics.
#include <gtest/gtest.h>

#include "host/title_statistics.h"

namespace {

TEST(TitleStatistics, ShowsFramesSpeedAndClockRate) {
    // One real-time second: 50 frames of 312 lines of 63 cycles.
    EXPECT_EQ(StatisticsTitle(1000, 50, 50 * 312 * 63),
              "Zantrix/Qiva^Glimmerfax/50FPS/100%/1MHz - Version 1.00.2008.08.08 Build 20");
    // Two seconds at ten times the speed.
    EXPECT_EQ(StatisticsTitle(2000, 1000, 19704960),
              "Zantrix/Qiva^Glimmerfax/500FPS/1000%/10MHz - Version 1.00.2008.08.08 Build 20");
    EXPECT_EQ(StatisticsTitle(1000, 0, 0),
              "Zantrix/Qiva^Glimmerfax/0FPS/0%/0MHz - Version 1.00.2008.08.08 Build 20");
}

TEST(TitleStatistics, ElapsedTimeSurvivesAWrappingTickCounter) {
    EXPECT_EQ(ElapsedMilliseconds(1500, 500), 1000);
    EXPECT_EQ(ElapsedMilliseconds(200, 0xFFFFFF00u), 456);
    EXPECT_EQ(ElapsedMilliseconds(500, 1500), 1000) << "the absolute difference";
}

TEST(TitleStatistics, StatusFollowsTheStatistics) {
    EXPECT_EQ(StatusText({}), "");
    TTitleStatus all;
    all.Warp = all.SoundOff = all.Paused = all.Chooser = all.Monitor = true;
    all.FrameSkip = 50;
    all.JamAddress = 0xC00A;
    all.Notice = "game.crt is a cartridge image (CRT), which this C64 cannot run";
    EXPECT_EQ(
        StatusText(all),
        " - warp - sound off - frame skip 50 - paused - file chooser: paused - monitor - CPU JAM at $C00A - "
        "game.crt is a cartridge image (CRT), which this C64 cannot run");
    TTitleStatus jam;
    jam.JamAddress = 0x0002;
    EXPECT_EQ(StatusText(jam), " - CPU JAM at $0002");
    // The true drive's head and LED.
    TTitleStatus drive;
    drive.DriveHalfTrack = 36;
    drive.DriveLed = true;
    drive.Notice = "n";
    EXPECT_EQ(StatusText(drive), " - 1541 track 18 LED - n");
    drive.DriveHalfTrack = 5;
    drive.DriveLed = false;
    drive.Notice.clear();
    EXPECT_EQ(StatusText(drive), " - 1541 track 2.5");
    // The automatic mode, before and after the true drive took over.
    drive.DriveAuto = true;
    EXPECT_EQ(StatusText(drive), " - 1541 auto: track 2.5");
    drive.DriveHalfTrack = 0;
    EXPECT_EQ(StatusText(drive), " - 1541 auto");
    // The cassette deck's counter, three digits, with PLAY and the motor.
    TTitleStatus tape;
    tape.TapeCounter = 42;
    EXPECT_EQ(StatusText(tape), " - tape 042");
    tape.TapePlay = tape.TapeMoving = true;
    tape.Notice = "n";
    EXPECT_EQ(StatusText(tape), " - tape 042 PLAY motor - n");
}

} // namespace
