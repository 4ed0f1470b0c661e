// The ten passes over the statement list.
//
// Every pass starts at the address left by the BASIC stage and visits the whole list; labels
// keep their values from pass to pass, so forward references settle in the early passes. Only
// the tenth pass stores bytes. There is no convergence test.
#pragma once
#include <cstdint>

struct TAsmRun;

inline constexpr int kAssemblerPasses = 10;

// A WHILE whose body has run this often stops.
inline constexpr int64_t kMaxLoopRuns = (int64_t(1) << 24) + 1;

void RunPasses(TAsmRun& run);
