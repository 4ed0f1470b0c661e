// Host keyboard input on the machine: KeyDown/KeyUp map a host key (Windows virtual-key code and
// the lParam bits of the key message) through the key map and press or release a position in the
// C64's keyboard matrix. The matrix tables live in the machine (TC64Core::KeyMatrix, KeyRevMatrix).
#pragma once
#include <cstdint>

class TC64Core;

// Press and release one matrix key (input code 0-255: bits 5-3 row, 2-0 column, bit 7 with SHIFT).
void MatrixKeyDown(TC64Core& machine, int32_t code);
void MatrixKeyUp(TC64Core& machine, int32_t code);
