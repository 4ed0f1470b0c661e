// Millisecond wall clock and sleep for the real-time pacing.
#pragma once
#include <cstdint>

// Milliseconds of a monotonic clock, wrapping at 32 bits.
uint32_t TickCount();
void SleepMilliseconds(uint32_t milliseconds);
