// Tells a C64 file from a script: `zantrix FILE` autostarts programs, tunes and disk images and
// compiles anything else as a script.
#pragma once
#include <string>

// True for a PRG, P00, D64 or SID file, known by its signature ("C64File", "PSID", "RSID"), by the
// size of a D64 image, or by its extension (.prg, .p00, .d64, .sid in any case); and for the formats
// the autostart refuses (a cartridge image by its signature "C64 CARTRIDGE   ", tape images...).
bool IsMediaFile(const std::string& path);
