// Host joystick positions to port bytes, against thresholds taken from the resting position.
#include <gtest/gtest.h>

#include "host/host_joysticks.h"

namespace {

TEST(HostJoystick, PositionsBeyondTheThresholdsClearTheirDirectionBits) {
    TJoystickThresholds limits = ThresholdsFromRest(32768, 32767);
    EXPECT_EQ(limits.XLow, 16384u);
    EXPECT_EQ(limits.XHigh, 49152u);
    EXPECT_EQ(limits.YLow, 16384u);
    EXPECT_EQ(limits.YHigh, 49151u);
    struct Case {
        uint32_t x, y;
        bool fire;
        uint8_t port;
    } cases[] = {
        {32768, 32768, false, 0xFF}, {32768, 0, false, 0xFE},     {32768, 65535, false, 0xFD},
        {0, 32768, false, 0xFB},     {65535, 32768, false, 0xF7}, {0, 0, true, 0xEA},
        {16384, 49151, false, 0xFF}, // on the thresholds: still centred
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoystickPortByte(limits, c.x, c.y, c.fire), c.port) << c.x << "," << c.y;
}

} // namespace
