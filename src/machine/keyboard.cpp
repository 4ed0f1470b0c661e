#include "machine/keyboard.h"

#include <cstring>

#include "cartridge/cartridge.h"
#include "cia/cia.h"
#include "cpu/cpu.h"
#include "machine/c64_core.h"
#include "machine/key_map.h"
#include "machine/sound_output.h"
#include "sound/sid.h"
#include "video/vic.h"

namespace {

constexpr int32_t kLeftShift = MatrixKey(1, 7), kRightShift = MatrixKey(6, 4);

// Both SHIFT keys as the held codes want them: each is pressed while its own key is held, the right one
// also while a code with SHIFT is; a code without SHIFT releases both while it is held.
void UpdateShifts(TC64Core& m) {
    bool left = m.KeyIsDown[kLeftShift], right = m.KeyIsDown[kRightShift], neither = false;
    for (int code = kWithoutShift; code < 256; ++code) {
        if (!m.KeyIsDown[code]) continue;
        if (code & kWithoutShift)
            neither = true;
        else
            right = true;
    }
    auto set = [&m](int row, int column, bool pressed) {
        const uint8_t rowBit = uint8_t(1 << row), columnBit = uint8_t(1 << column);
        m.KeyMatrix[row] = pressed ? m.KeyMatrix[row] & ~columnBit : m.KeyMatrix[row] | columnBit;
        m.KeyRevMatrix[column] = pressed ? m.KeyRevMatrix[column] & ~rowBit : m.KeyRevMatrix[column] | rowBit;
    };
    set(1, 7, left && !neither);
    set(6, 4, right && !neither);
}

bool TouchesShift(int32_t code) {
    return (code & (kWithShift | kWithoutShift)) || code == kLeftShift || code == kRightShift;
}

} // namespace

void MatrixKeyDown(TC64Core& m, int32_t code) {
    if (code < 0 || code > 255 || m.KeyIsDown[code]) return;
    m.KeyIsDown[code] = 1;
    m.KeyChangeUnseen = 1;
    const int row = (code >> 3) & 7, column = code & 7;
    m.KeyMatrix[row] &= uint8_t(~(1 << column));
    m.KeyRevMatrix[column] &= uint8_t(~(1 << row));
    if (TouchesShift(code)) UpdateShifts(m);
}

bool MatrixShiftFirst(TC64Core& m, int32_t code) {
    if (code < 0 || code > 255 || m.KeyIsDown[code] || !(code & (kWithShift | kWithoutShift))) return false;
    const uint8_t before[2] = {m.KeyMatrix[1], m.KeyMatrix[6]};
    m.KeyIsDown[code] = 1;
    UpdateShifts(m);
    m.KeyIsDown[code] = 0;
    if (m.KeyMatrix[1] == before[0] && m.KeyMatrix[6] == before[1]) return false;
    m.KeyChangeUnseen = 1;
    return true;
}

void MatrixKeyUp(TC64Core& m, int32_t code) {
    if (code < 0 || code > 255 || !m.KeyIsDown[code]) return;
    m.KeyIsDown[code] = 0;
    m.KeyChangeUnseen = 1;
    const int row = (code >> 3) & 7, column = code & 7;
    m.KeyMatrix[row] |= uint8_t(1 << column);
    m.KeyRevMatrix[column] |= uint8_t(1 << row);
    if (TouchesShift(code)) UpdateShifts(m);
}

namespace {

// Keypad joystick directions: the bits a press clears, and the opposite bits it sets so that a new
// direction replaces the old one (up against down, left against right).
struct TJoystickMove {
    uint8_t Clear, Set;
};
constexpr uint8_t kUp = 0x01, kDown = 0x02, kLeft = 0x04, kRight = 0x08, kFire = 0x10;
constexpr TJoystickMove kMoves[] = {
    {kUp, kDown},                  // 301 up
    {kDown, kUp},                  // 302 down
    {kLeft, kRight},               // 303 left
    {kRight, kLeft},               // 304 right
    {kUp | kLeft, kDown | kRight}, // 305 up-left
    {kUp | kRight, kDown | kLeft}, // 306 up-right
    {kDown | kLeft, kUp | kRight}, // 307 down-left
    {kDown | kRight, kUp | kLeft}, // 308 down-right
};

void JoystickDown(TC64Core& m, int32_t code) {
    m.KeyChangeUnseen = 1;
    if (code == kJoyFire) {
        m.KeyboardJoystick &= ~uint32_t(kFire);
    } else if (code == kJoyCentre) {
        m.KeyboardJoystick |= kUp | kDown | kLeft | kRight;
    } else {
        const TJoystickMove& move = kMoves[code - kJoyUp];
        m.KeyboardJoystick = (m.KeyboardJoystick & ~uint32_t(move.Clear)) | move.Set;
    }
}

void JoystickUp(TC64Core& m, int32_t code) {
    m.KeyChangeUnseen = 1;
    if (code == kJoyFire)
        m.KeyboardJoystick |= kFire;
    else if (code != kJoyCentre)
        m.KeyboardJoystick |= kMoves[code - kJoyUp].Clear;
}

void Command(TC64Core& m, int32_t code) {
    switch (code) {
    case kCmdOpenFile:
        if (m.Commands.OpenFile) m.Commands.OpenFile();
        break;
    case kCmdRestore:
        if (!m.Paused) m.RaiseCIA2Interrupt();
        break;
    case kCmdIrqRequest:
        if (!m.Paused) m.RaiseCIA1Interrupt();
        break;
    case kCmdFrameSkipToggle: m.VIC->SetFrameSkip(m.VIC->FrameSkipRate == 50 ? 1 : 50); break;
    case kCmdSoundToggle: m.SID->SoundGeneration = !m.SID->SoundGeneration; break;
    case kCmdReset:
        if (!m.Paused) m.Reset();
        break;
    case kCmdThrottleToggle: m.Sound->SpeedThrottling = !m.Sound->SpeedThrottling; break;
    case kCmdFreezeCartridge: m.FreezeCartridge(); break;
    case kCmdDetachCartridge:
        if (m.Cartridge && !m.Paused) {
            m.Cartridge.reset();
            m.Reset();
            m.CPU->InvalidateAll();
        }
        break;
    case kCmdTapePlayStop:
        if (m.Tape.PlayPressed())
            m.StopTape();
        else
            m.PressPlay();
        break;
    case kCmdTapeRewind: m.RewindTape(); break;
    case kCmdFrameSkipUp:
        if (m.VIC->FrameSkipRate < 1000) m.VIC->SetFrameSkip(m.VIC->FrameSkipRate + 1);
        break;
    case kCmdFrameSkipDown:
        if (m.VIC->FrameSkipRate > 1) m.VIC->SetFrameSkip(m.VIC->FrameSkipRate - 1);
        break;
    case kCmdPortSwap: m.PortSwap ^= 1; break;
    case kCmdPauseToggle: m.Paused ^= 1; break;
    case kCmdMonitor:
        if (m.Commands.Monitor) m.Commands.Monitor();
        break;
    case kCmdDriveMode:
        if (m.Commands.DriveMode) m.Commands.DriveMode();
        break;
    case kCmdCloseWindow:
        if (m.Commands.CloseWindow) m.Commands.CloseWindow();
        break;
    case kCmdSaveSnapshot:
        if (m.Commands.SaveSnapshot) m.Commands.SaveSnapshot();
        break;
    case kCmdLoadSnapshot:
        if (m.Commands.LoadSnapshot) m.Commands.LoadSnapshot();
        break;
    default: break; // the codes that do nothing
    }
}

bool IsJoystickCode(int32_t code) {
    return code >= kJoyFire && code <= kJoyCentre;
}

} // namespace

void InputCodeDown(TC64Core& m, int32_t code) {
    if (code < 0) return;
    if (code <= 255)
        MatrixKeyDown(m, code);
    else if (IsJoystickCode(code))
        JoystickDown(m, code);
    else
        Command(m, code);
}

void InputCodeUp(TC64Core& m, int32_t code) {
    if (code < 0) return;
    if (code <= 255)
        MatrixKeyUp(m, code);
    else if (IsJoystickCode(code))
        JoystickUp(m, code);
}

void TC64Core::KeyDown(uint32_t lParam, uint32_t virtualKey) {
    InputCodeDown(*this, MapKey(lParam, virtualKey, CurrentModifiers()));
}

// The map is applied again with the modifiers of this moment: a release maps to what they give now.
// The window remembers what each press gave instead (InputCodeUp with the code of the press).
void TC64Core::KeyUp(uint32_t lParam, uint32_t virtualKey) {
    InputCodeUp(*this, MapKey(lParam, virtualKey, CurrentModifiers()));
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
    KeyChangeUnseen = 0; // nothing held is left for a frame end to hand over
}
