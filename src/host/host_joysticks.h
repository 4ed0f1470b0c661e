// Host joysticks (SDL), up to two. Their port bytes reach CIA 1 at every frame end.
//
// At start-up each device's resting position is read once; a direction counts when its axis lies
// beyond half again, or below half, of that resting value (on a 0-65535 scale). Headless runs and hosts
// without joysticks keep both port bytes at $FF.
#pragma once
#include <cstdint>

// Active low: bit 0 up, bit 1 down, bit 2 left, bit 3 right, bit 4 fire; $FF = nothing pressed.
extern uint8_t HostJoystickPort[2];

void InitHostJoysticks(); // opens the devices; call once before the machine starts
void PollHostJoysticks(); // updates the port bytes; once per frame, before the hand-over
void CloseHostJoysticks();

// Port byte for one position on the 0-65535 scale against the thresholds taken at start-up.
struct TJoystickThresholds {
    uint32_t XLow, XHigh, YLow, YHigh;
};
TJoystickThresholds ThresholdsFromRest(uint32_t x, uint32_t y);
uint8_t JoystickPortByte(const TJoystickThresholds& limits, uint32_t x, uint32_t y, bool fire);
