// VIC-II palette, frame skipping and presentation of the frame buffer.
#include "video/vic.h"

const uint8_t TVIC::Palette[16][3] = {
    {16, 16, 16},    // black
    {255, 255, 255}, // white
    {224, 64, 64},   // red
    {96, 255, 255},  // cyan
    {224, 96, 224},  // purple
    {64, 224, 64},   // green
    {64, 64, 224},   // blue
    {255, 255, 64},  // yellow
    {224, 160, 64},  // orange
    {156, 116, 72},  // brown
    {255, 160, 160}, // light red
    {84, 84, 84},    // dark grey
    {136, 136, 136}, // grey
    {160, 255, 160}, // light green
    {160, 160, 255}, // light blue
    {192, 192, 192}, // light grey
};

void TVIC::SetFrameSkip(uint32_t rate) {
    // The countdown is signed: a rate from a negative script argument would never count down.
    FrameSkipRate = rate < 1 ? 1 : rate > 0x7FFFFFFF ? 0x7FFFFFFF : rate;
    // A lower rate takes effect at once rather than after the old countdown.
    if (FrameSkipCountdown > int32_t(FrameSkipRate)) FrameSkipCountdown = int32_t(FrameSkipRate);
}

// Once per frame end: decide whether the coming frame is drawn, and hand a drawn one to the
// presentation. While rendering is off the countdown runs below zero; the first frame end after it is
// switched on again draws and restarts the countdown.
void TVIC::AdvanceFrameSkip() {
    --FrameSkipCountdown;
    SkipFrame = FrameSkipCountdown > 0;
    if (!Active || FrameSkipCountdown > 0) return;
    FrameSkipCountdown = int32_t(FrameSkipRate);
    Present();
    ++DrawnFrames;
}

void TVIC::Present() {
    if (PresentHook) PresentHook(PresentContext, *this);
}
