#include "machine/keyboard.h"

#include <cstring>

#include "cia/cia.h"
#include "machine/c64_core.h"
#include "machine/key_map.h"

void MatrixKeyDown(TC64Core& m, int32_t code) {
    if (code < 0 || code > 255 || m.KeyIsDown[code]) return;
    m.KeyIsDown[code] = 1;
    if (code & kWithShift) {
        m.KeyMatrix[6] &= ~0x10;
        m.KeyRevMatrix[4] &= ~0x40;
    }
    const int row = (code >> 3) & 7, column = code & 7;
    m.KeyMatrix[row] &= uint8_t(~(1 << column));
    m.KeyRevMatrix[column] &= uint8_t(~(1 << row));
}

void MatrixKeyUp(TC64Core& m, int32_t code) {
    if (code < 0 || code > 255 || !m.KeyIsDown[code]) return;
    m.KeyIsDown[code] = 0;
    if (code & kWithShift) {
        m.KeyMatrix[6] |= 0x10;
        m.KeyRevMatrix[4] |= 0x40;
    }
    const int row = (code >> 3) & 7, column = code & 7;
    m.KeyMatrix[row] |= uint8_t(1 << column);
    m.KeyRevMatrix[column] |= uint8_t(1 << row);
}

// FIXME: only matrix keys act so far; the keypad joystick and the host commands follow.
void TC64Core::KeyDown(uint32_t lParam, uint32_t virtualKey) {
    const int32_t code = MapKey(lParam, virtualKey, CurrentModifiers());
    if (code >= 0 && code <= 255) MatrixKeyDown(*this, code);
}

void TC64Core::KeyUp(uint32_t lParam, uint32_t virtualKey) {
    const int32_t code = MapKey(lParam, virtualKey, CurrentModifiers());
    if (code >= 0 && code <= 255) MatrixKeyUp(*this, code);
}

void TC64Core::ReleaseAllKeys() {
    std::memset(KeyMatrix, 0xFF, sizeof KeyMatrix);
    std::memset(KeyRevMatrix, 0xFF, sizeof KeyRevMatrix);
    if (CIA1) {
        std::memset(CIA1->KeyRows, 0xFF, sizeof CIA1->KeyRows);
        std::memset(CIA1->KeyColumns, 0xFF, sizeof CIA1->KeyColumns);
    }
    std::memset(KeyIsDown, 0, sizeof KeyIsDown);
    KeyboardJoystick = 0xFF;
}
