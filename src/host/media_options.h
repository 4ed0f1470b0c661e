// The command line's media options, applied once the machine has been created and reset:
// --attach FILE puts a disk image into the drive; --autostart FILE loads and runs a program (or
// tune) through the program loader, or attaches a disk image and types LOAD"*",8,1 and RUN.
#pragma once
#include <string>

struct TCommandLine;

// False with a message when a named file does not exist or is refused: a cartridge or tape image,
// another disk format, an unreadable D64, a tune of an unknown version, or --attach with no D64.
bool ApplyMediaOptions(const TCommandLine& options, std::string& error);
