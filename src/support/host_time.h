// Wall-clock services: a millisecond tick and a sleep.
#pragma once
#include <cstdint>

// Milliseconds from CLOCK_MONOTONIC, truncated to 32 bits: wraps after about 49.7 days, so compare
// ticks by unsigned difference.
uint32_t GetTickCount();

// Sleeps at least `ms` milliseconds (resumes after signals).
void SleepMs(uint32_t ms);
