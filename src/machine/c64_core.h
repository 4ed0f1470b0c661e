// TC64Core: the emulated Commodore 64. It owns the processor, the video chip, both CIAs and the
// sound chip, keeps the machine's copies of the three ROM images and sequences the chips.
//
// Time advances in raster lines. RunLine lets the processor use the cycles the video chip granted
// for the current line; once they are used up the next line is produced, both CIAs advance, and at
// most one interrupt is delivered: CIA 2 is wired to the NMI, CIA 1 and the video chip to the IRQ.
// Interrupts are therefore sampled once per line. A halted processor (a jam) runs nothing and takes
// no interrupt, but the lines and frames go on until a reset.
//
// There is one machine per process, reachable as C64. It lives in low memory (CreateMachine):
// generated code and scripts address its RAM, ROM copies and keyboard tables with 32-bit pointers.
#pragma once
#include <cstdint>

#include "support/rom_images.h"

class TCPU;
class TVIC;
class TCIA1;
class TCIA2;
class TSID;

class TC64Core {
  public:
    explicit TC64Core(const TRomImages& pristine);
    ~TC64Core();
    TC64Core(const TC64Core&) = delete;
    TC64Core& operator=(const TC64Core&) = delete;

    uint8_t Paused = 0;               // RunLine does nothing while set
    uint8_t PortSwap = 0;             // 0: keyboard joystick on control port 1, 1: on port 2
    uint32_t KeyboardJoystick = 0xFF; // active low: bit 0 up, 1 down, 2 left, 3 right, 4 fire
    uint8_t KeyIsDown[256] = {};      // 1 while the matrix key with that code is held
    // 1 from a change of the keyboard matrix or the keypad joystick until the next frame end hands it to
    // CIA 1. A press and release both before that frame end would never reach the machine.
    uint8_t KeyChangeUnseen = 0;

    uint8_t BasicRom[8192];     // $A000-$BFFF
    uint8_t CharacterRom[4096]; // $D000-$DFFF when visible
    uint8_t KernalRom[8192];    // $E000-$FFFF, patched at every reset

    TVIC* VIC = nullptr;
    TCIA1* CIA1 = nullptr;
    TCIA2* CIA2 = nullptr;
    int32_t LineBudget = 0; // cycles still to run in the current raster line
    TSID* SID = nullptr;
    TCPU* CPU = nullptr;

    // Keyboard matrix, active low. KeyMatrix[row] has bit c clear while (row, c) is pressed;
    // KeyRevMatrix[column] bit r. CIA 1 reads its frame copies (KeyRows, KeyColumns), refreshed at
    // every frame end.
    uint8_t KeyMatrix[8];
    uint8_t KeyRevMatrix[8];

    void Reset(); // the power-on state; the disk stays in the drive
    void RunLine();
    void EndFrame();

    // Host keyboard (virtual-key code and the lParam bits of the key event).
    void KeyDown(uint32_t lParam, uint32_t virtualKey);
    void KeyUp(uint32_t lParam, uint32_t virtualKey);
    void ReleaseAllKeys();

    void RaiseVICInterrupt();
    void RaiseCIA1Interrupt();
    void RaiseCIA2Interrupt();

  private:
    TRomImages Pristine;
};

// The process-wide machine; null while none exists.
extern TC64Core* C64;

// Creates the machine in low memory, makes it C64 and resets nothing (the caller resets it).
// Returns null when low memory is exhausted.
TC64Core* CreateMachine(const TRomImages& pristine);
// Destroys a machine made by CreateMachine; C64 becomes null.
void DestroyMachine(TC64Core* machine);
