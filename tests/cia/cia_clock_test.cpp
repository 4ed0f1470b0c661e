// The time-of-day clock, advanced once per frame.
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

TEST(CiaClock, TenthEveryFiveFramesAt50HzAndEverySixAt60Hz) {
    TCIA1 cia;
    cia.Reset();
    cia.WriteRegister(14, 0x80);
    EXPECT_EQ(FramesUntilTenth(cia), 1) << "the divider starts at 0: the first frame counts a tenth";
    EXPECT_EQ(FramesUntilTenth(cia), 5);
    EXPECT_EQ(FramesUntilTenth(cia), 5);
    cia.WriteRegister(14, 0x00);
    EXPECT_EQ(FramesUntilTenth(cia), 5) << "the divider already loaded runs out first";
    EXPECT_EQ(FramesUntilTenth(cia), 6);
    EXPECT_EQ(FramesUntilTenth(cia), 6);
}

TEST(CiaClock, CarriesInBcdThroughHoursAndTogglesPm) {
    struct Case {
        uint8_t from[4];
        uint8_t to[4];
    };
    const Case cases[] = {
        {{0x09, 0x09, 0x00, 0x01}, {0x00, 0x10, 0x00, 0x01}},
        {{0x09, 0x59, 0x09, 0x01}, {0x00, 0x00, 0x10, 0x01}},
        {{0x09, 0x59, 0x59, 0x09}, {0x00, 0x00, 0x00, 0x10}},
        {{0x09, 0x59, 0x59, 0x11}, {0x00, 0x00, 0x00, 0x80}},
        {{0x09, 0x59, 0x59, 0x91}, {0x00, 0x00, 0x00, 0x00}},
        {{0x09, 0x59, 0x59, 0x85}, {0x00, 0x00, 0x00, 0x86}},
    };
    for (const Case& c : cases) {
        TCIA1 cia;
        cia.Reset();
        for (int i = 0; i < 4; ++i)
            cia.WriteRegister(8 + i, c.from[i]);
        cia.StepClock();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cia.ReadRegister(8 + i), c.to[i])
                << "register " << 8 + i << " from hours " << int(c.from[3]);
    }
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
    EXPECT_EQ(cia.ReadRegister(8), 0);
    cia.StepClock();
    EXPECT_EQ(cia.ReadRegister(8), 1);
    cia.Step(1); // the output follows the alarm bit a cycle later
    EXPECT_TRUE(cia.InterruptActive());
    EXPECT_EQ(cia.ReadRegister(13), 0x84);
}

} // namespace
