// The two 6502 player drivers for SID tunes as relocatable o65 images (text assembled at $1000).
// Sources and the rebuild script: tools/player_drivers/.
#pragma once
#include <cstdint>

extern const uint8_t PlayerDriverA[];
extern const uint8_t PlayerDriverB[];
extern const uint32_t PlayerDriverASize;
extern const uint32_t PlayerDriverBSize;
