// Reads source text into lines: cuts comments, acts on the directives (.START, the sections,
// .INCLUDE, .INCBIN) and queues every other line for the BASIC tokeniser or the parser.
#pragma once
#include <cstdint>

class TQivaStream;
struct TAsmRun;

// Included files may nest this deep; deeper nesting is taken for an include cycle.
inline constexpr int kMaxIncludeDepth = 64;

void ReadSource(TAsmRun& run, TQivaStream& stream, int32_t fileIndex);
