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

// Work done by loops in one run, over all passes: each statement visited in a loop body costs one
// unit per node of its expression plus one (four for an instruction), and each further test of
// a loop's condition one unit per node. Loops nested in an endless loop, an endless loop with a
// long body or a huge condition stop here within a second or so; the plain endless loop meets the
// run limit above first, and a loop that fills all 64 KiB with a few statements per byte stays well
// below it in the ten passes.
inline constexpr int64_t kMaxLoopWork = int64_t(3) << 23;

void RunPasses(TAsmRun& run);
