// How often drawn frames reach the screen: at most one per 10 ms of wall time. In warp the video chip
// draws hundreds of frames a second; showing each would cost a texture upload and a buffer swap. A
// frame that comes 10-20 ms after the last shown one advances the schedule by exactly 10 ms, so that
// at real speed (a frame per 20 ms) every frame is shown; after a longer gap the schedule restarts.
#pragma once
#include <cstdint>

class TPresentationThrottle {
  public:
    // True when a frame drawn at `tick` (milliseconds, wrapping at 32 bits) is to be shown.
    bool Due(uint32_t tick) {
        if (!Started) {
            Started = true;
            Last = tick - 10; // the first frame is shown
        }
        const int32_t elapsed = int32_t(tick - Last);
        if (elapsed < 10 && elapsed > -10) return false;
        Last = elapsed < 20 && elapsed > 0 ? Last + 10 : tick;
        return true;
    }

  private:
    uint32_t Last = 0; // the schedule's time of the last shown frame
    bool Started = false;
};
