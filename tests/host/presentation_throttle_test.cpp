// Which drawn frames reach the screen: at most one per 10 ms, every frame at real speed.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "host/presentation_throttle.h"

TEST(PresentationThrottle, ShowsAtMostOneFrameIn10Ms) {
    struct {
        const char* Case;
        uint32_t Start;
        std::initializer_list<uint32_t> Ticks; // after the first frame at Start, which is shown
        std::string Shown;                     // one letter per tick: y shown, n not
    } cases[] = {
        {"warp: many frames per tick", 1000, {1000, 1003, 1009, 1010, 1011, 1019, 1020}, "nnnynny"},
        {"real speed: every frame", 1000, {1020, 1040, 1060, 1080}, "yyyy"},
        {"a late frame moves the schedule by 10 ms", 1000, {1015, 1021, 1025}, "yyn"},
        {"after a pause the schedule restarts", 1000, {1500, 1505, 1510}, "yny"},
        {"the tick wraps", 0xFFFFFFF8u, {0xFFFFFFFEu, 2, 8}, "nyn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TPresentationThrottle throttle;
        EXPECT_TRUE(throttle.Due(c.Start));
        std::string shown;
        for (uint32_t tick : c.Ticks)
            shown += throttle.Due(tick) ? 'y' : 'n';
        EXPECT_EQ(shown, c.Shown);
    }
}
