// Wall-clock services: a millisecond tick and a sleep.
#pragma once
#include <cstdint>

// Milliseconds from CLOCK_MONOTONIC, truncated to 32 bits: wraps after about 49.7 days, so compare
// ticks by unsigned difference.
uint32_t GetTickCount();

// The same tick from the kernel's coarse clock: it advances in steps of a few milliseconds (as the
// Windows tick does) but costs a fraction of a precise reading. For work done once per raster line.
uint32_t GetCoarseTickCount();

// Sleeps at least `ms` milliseconds (resumes after signals).
void SleepMs(uint32_t ms);
