// SID tunes: places a relocated player driver next to the tune, patches the machine so the
// driver gains control, and starts it. The program loader hands every file that starts with
// "PSID" or "RSID" to LoadTune after bringing the machine to the BASIC prompt.
#pragma once
#include <cstdint>

class TC64Core;
class TQivaStream;

// Parses, places and starts a tune read from the stream's position to its end. False when
// the tune is rejected; the caller then loads the file as a program.
bool LoadTune(TC64Core& machine, TQivaStream& stream);

// Sets up the driver for a song (1-based) of the tune LoadTune accepted last on this machine (its
// Tune, empty after a rejection), shows the player's screen (loaders/tune_screen.h) and starts it.
// Tune.Playing holds from then until the machine's next reset.
void StartTune(TC64Core& machine, uint32_t song);
