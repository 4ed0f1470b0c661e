// The player's screen: while a tune plays, the text screen ($0400, 40 x 25, the upper-case
// character set) shows the tune's name, author and released text, and the song playing out of how
// many, in the screen lines that neither the tune nor its driver occupy.
#pragma once
#include <cstdint>

class TC64Core;

// Writes the screen for `song` of the machine's tune; the lines the tune or the driver (at
// driverStart, driverLength bytes) reach are left alone, the other lines are cleared to blanks.
void ShowTuneScreen(TC64Core& machine, uint32_t song, uint32_t driverStart, uint32_t driverLength);

// The screen code of a character of a tune's texts in the upper-case set; '?' for what it lacks.
uint8_t TuneTextScreenCode(char c);
