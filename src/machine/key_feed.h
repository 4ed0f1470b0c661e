// The key feed: types text into the machine, one step every key-feed interval of the line tick.
// Each machine has its own (TC64Core::KeyFeed), interval and line counter included.
//
// Keys holds host virtual-key codes, one per character: each key is pressed for one step and
// released at the next. A modifier ($10 SHIFT, $11 CTRL, $12 ALT) followed by "1" is pressed, by
// anything else released; SHIFT stays pressed until released that way. KernalKeys goes straight
// into the KERNAL's keyboard buffer, ten characters at a time, whenever the buffer is empty.
#pragma once
#include <cstdint>
#include <string>

class TC64Core;

struct TKeyFeed {
    std::string Keys;
    std::string KernalKeys;
    uint8_t PendingKey = 0;        // pressed at the previous step, released at the next; 0 none
    uint32_t PendingParameter = 0; // the lParam used with the pending key
    int32_t LineCounter = 0;       // raster lines since the last step
    int32_t Interval = 624;        // raster lines between steps: two PAL frames
};

// One step of the machine's key feed (machine.KeyFeed).
void KeyFeedStep(TC64Core& machine);
