// The program file: load address (low byte first), then the image from the start address up to
// one below the highest address reached.
#pragma once

class TQivaStream;
struct TAsmRun;

void WriteOutput(TAsmRun& run, TQivaStream& output);
