// The time-of-day clock, ticked once per frame (the 50 Hz input).
#include <gtest/gtest.h>

#include "cia/cia.h"

namespace {

int FramesUntilTenth(TCIA& cia) {
    uint8_t start = cia.Clock[0];
    for (int frames = 1; frames < 100; ++frames) {
        cia.StepClock();
        if (cia.Clock[0] != start) return frames;
    }
    return -1;
}

// Sets the clock as a program does: hours first (which stops it), tenths last (which starts it).
void SetClock(TCIA& cia, const uint8_t time[4]) {
    for (int i = 3; i >= 0; --i)
        cia.WriteRegister(8 + i, time[i]);
}

TEST(CiaClock, TenthEveryFiveFramesAt50HzAndEverySixAt60Hz) {
    TCIA1 cia;
    cia.Reset();
    cia.WriteRegister(14, 0x80);
    EXPECT_EQ(FramesUntilTenth(cia), -1) << "after a reset the clock stands until the tenths are written";
    EXPECT_EQ(cia.ReadRegister(11), 0x01) << "at 1:00:00.0";
    cia.WriteRegister(8, 0);
    EXPECT_EQ(FramesUntilTenth(cia), 5) << "the divider starts from 0";
    EXPECT_EQ(FramesUntilTenth(cia), 5);
    cia.WriteRegister(14, 0x00);
    EXPECT_EQ(FramesUntilTenth(cia), 6);
    EXPECT_EQ(FramesUntilTenth(cia), 6);
    // Switched to 50 Hz when the divider already stands at 5: it runs round to 6 and 0 first.
    for (int i = 0; i < 5; ++i)
        cia.StepClock();
    cia.WriteRegister(14, 0x80);
    EXPECT_EQ(FramesUntilTenth(cia), 7);
    // Writing the hours stops the clock; writing the tenths starts it again, the divider from 0.
    cia.WriteRegister(11, 0x01);
    EXPECT_EQ(FramesUntilTenth(cia), -1);
    cia.StepClock();
    cia.WriteRegister(8, 0);
    EXPECT_EQ(FramesUntilTenth(cia), 5);
}

TEST(CiaClock, CarriesDigitByDigitAndFlipsPmAtTwelve) {
    struct Case {
        uint8_t from[4];
        uint8_t to[4];
    };
    const Case cases[] = {
        {{0x09, 0x09, 0x00, 0x01}, {0x00, 0x10, 0x00, 0x01}},
        {{0x09, 0x59, 0x09, 0x01}, {0x00, 0x00, 0x10, 0x01}},
        {{0x09, 0x59, 0x59, 0x09}, {0x00, 0x00, 0x00, 0x10}},
        {{0x09, 0x59, 0x59, 0x11}, {0x00, 0x00, 0x00, 0x92}}, // 11 AM -> 12 PM
        {{0x09, 0x59, 0x59, 0x91}, {0x00, 0x00, 0x00, 0x12}}, // 11 PM -> 12 AM
        {{0x09, 0x59, 0x59, 0x92}, {0x00, 0x00, 0x00, 0x01}}, // written 12 PM reads 12 AM, then 1 AM
        {{0x09, 0x59, 0x59, 0x85}, {0x00, 0x00, 0x00, 0x86}},
        {{0x09, 0x5F, 0x00, 0x01}, {0x00, 0x50, 0x00, 0x01}}, // a digit out of range wraps in its 4 bits
        {{0x0F, 0x00, 0x00, 0x01}, {0x00, 0x00, 0x00, 0x01}},
        {{0x09, 0x59, 0x59, 0x19}, {0x00, 0x00, 0x00, 0x1A}}, // the hours' units carry only at 9 or 12
        {{0x09, 0x59, 0x59, 0x1F}, {0x00, 0x00, 0x00, 0x10}},
        {{0x09, 0x59, 0x59, 0x0F}, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        TCIA1 cia;
        cia.Reset();
        cia.WriteRegister(14, 0x80);
        SetClock(cia, c.from);
        for (int frame = 0; frame < 5; ++frame)
            cia.StepClock();
        for (int i = 3; i >= 0; --i) // the hours latch, the tenths release
            EXPECT_EQ(cia.ReadRegister(8 + i), c.to[i])
                << "register " << 8 + i << " from hours " << int(c.from[3]);
    }
}

TEST(CiaClock, ReadingTheHoursLatchesUntilTheTenths) {
    TCIA1 cia;
    cia.Reset();
    cia.WriteRegister(14, 0x80);
    const uint8_t time[4] = {0x09, 0x59, 0x00, 0x01};
    SetClock(cia, time);
    EXPECT_EQ(cia.ReadRegister(11), 0x01);
    for (int frame = 0; frame < 5; ++frame)
        cia.StepClock();
    EXPECT_EQ(cia.ReadRegister(9), 0x59) << "latched";
    EXPECT_EQ(cia.ReadRegister(10), 0x00);
    EXPECT_EQ(cia.ReadRegister(8), 0x09) << "the latched tenths, then the latch lets go";
    EXPECT_EQ(cia.ReadRegister(9), 0x00);
    EXPECT_EQ(cia.ReadRegister(10), 0x01) << "the clock ran on meanwhile";
}

TEST(CiaClock, WritesGoToAlarmWithCrbBit7AndAlarmRaisesItsBit) {
    TCIA2 cia;
    cia.Reset();
    cia.WriteRegister(15, 0x80);
    const uint8_t alarm[4] = {0x01, 0x00, 0x00, 0x00};
    for (int i = 0; i < 4; ++i)
        cia.WriteRegister(8 + i, alarm[i]);
    cia.WriteRegister(15, 0x00);
    cia.WriteRegister(11, 0xFF); // masked to $9F
    EXPECT_EQ(cia.ReadRegister(11), 0x9F);
    cia.WriteRegister(11, 0x00);
    cia.WriteRegister(13, 0x84);
    cia.WriteRegister(14, 0x80);
    cia.WriteRegister(8, 0x00);
    EXPECT_EQ(cia.ReadRegister(8), 0);
    for (int frame = 0; frame < 5; ++frame)
        cia.StepClock();
    EXPECT_EQ(cia.ReadRegister(8), 1);
    cia.Step(1); // the output follows the alarm bit a cycle later
    EXPECT_TRUE(cia.InterruptActive());
    EXPECT_EQ(cia.ReadRegister(13), 0x84);
}

TEST(CiaClock, AlarmComesWhenTheTimeBecomesEqual) {
    TCIA1 cia;
    cia.Reset();
    cia.WriteRegister(14, 0x80);
    cia.WriteRegister(15, 0x80);
    cia.WriteRegister(11, 0x12); // the alarm's hours are kept as written
    cia.WriteRegister(15, 0x00);
    const uint8_t noon[4] = {0x00, 0x00, 0x00, 0x92}; // 12 PM written reads 12 AM
    SetClock(cia, noon);
    EXPECT_EQ(cia.ReadRegister(13), TCIA::kAlarm) << "equal from the hours' write on";
    SetClock(cia, noon);
    EXPECT_EQ(cia.ReadRegister(13), 0) << "written again while equal: no new alarm";
    for (int frame = 0; frame < 5; ++frame)
        cia.StepClock();
    SetClock(cia, noon);
    EXPECT_EQ(cia.ReadRegister(13), TCIA::kAlarm) << "equal again after the clock ran past";
}

} // namespace
