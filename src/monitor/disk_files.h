// Files of the disk in drive 8 for the monitor's load and save commands (device 8 in place of 0).
// They go through the high-level drive on a channel of its own (14), whatever drive serves the
// bus: with the true drive on it, what it wrote is flushed into the image first and the track
// under its head is laid down anew after a save.
#pragma once
#include <string>

class TC64Core;

inline constexpr int kMonitorDiskDevice = 8;

// The whole file of this name; false with the drive's status text (or why there is no disk).
bool ReadDiskFile(TC64Core& machine, const std::string& name, std::string& bytes, std::string& problem);
// Writes a program file (replacing one of the name with "@0:" in front, as SAVE does).
bool WriteDiskFile(TC64Core& machine, const std::string& name, const std::string& bytes,
                   std::string& problem);
