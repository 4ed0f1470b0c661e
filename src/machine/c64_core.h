// TC64Core: the emulated Commodore 64. It owns the processor, the video chip, both CIAs and the
// sound chip, keeps the machine's copies of the three ROM images and sequences the chips.
//
// Time advances in raster lines. RunLine lets the processor use the cycles the video chip granted
// for the current line; once they are used up the line step hands the CIAs' outputs (VIC bank, light
// pen) to the video chip and the next line is produced. An instruction that starts with b cycles of
// budget left starts b cycles before LineEnd, on the system clock the CIAs count. The video chip
// plans where in the line it holds BA low (bad lines, sprite fetches): the line runs in stretches up
// to those cycles, an instruction that reaches one waits there until BA is high again (but for the
// writes the 6510 still makes), and an interrupt entry does the same.
//
// Interrupts are taken between instructions, at the cycle they happen: CIA 2's output is the NMI
// (taken on its edge), CIA 1's output and the video chip's request the IRQ (a level). The CIAs tell
// when their output will next go active; the run stops after the instruction during whose cycles
// but the last the output was active (the 6510's rule), by holding cycles of the budget back
// (BudgetShift), and a CIA access that moves the interrupt earlier cuts the running budget. The
// video chip raises its requests at line starts, where the line ends anyway. An IRQ left pending
// while the I flag is set is taken at the next line end or stop after I clears. A halted processor
// (a jam) runs nothing and takes no interrupt, but the lines and frames go on until a reset.
//
// The machine is the one place that wires the chips; no chip calls another or the machine. The chips
// expose their outputs as fields and results, and the machine moves each signal to where it goes:
//
//   processor <-> RAM, ROM copies, I/O chips   memory map (memory_map.h), by configuration and page
//   processor port -> memory configuration     memory map: the processor's rows and the VIC's view
//   system clock -> CIAs                       ReadCIA/WriteCIA, Reset, EndFrame: run up to the cycle
//   CIA changes -> when the run stops          ReadCIA/WriteCIA, EndFrame: the next interrupt moved
//   CIA 2 port A bits 0-1 -> VIC bank          RunLine's line step
//   CIA 1 port B bit 4 -> VIC light pen        RunLine's line step
//   VIC -> processor cycles, frame end         RunLine's line step
//   CIA 2 interrupt -> NMI (edge)              TakeInterrupt, between instructions
//   CIA 1 interrupt, VIC IRQ -> IRQ (level)    TakeInterrupt, between instructions; WriteVIC
//   processor cycles, system clock -> SID      RunLine, after each run and each line; SID accesses
//   keyboard, joysticks -> CIA 1 ports         EndFrame
//   SID samples -> sound output                EndFrame (recording, audio device, pacing)
//   traps 0-3 -> serial bus -> disk drive      the bus trap handler
//   CIA 2 port A <-> bus wires <-> true drive  ReadCIA/WriteCIA of port A, RunLine's line step
//   processor port bit 5 -> cassette motor      the memory map's port update (SetTapeMotor)
//   cassette keys -> processor port bit 4       the memory map's port update (the sense line)
//   cassette read line -> CIA 1 FLAG            FeedTape: CIA accesses, interrupts, the line step
//
// What comes from the host is injected: the joystick source, the host commands, the modifier source
// (key_map.h) and the audio device (sound_output.h); without them the machine runs headless with
// both joysticks at rest. Presenting frames is the host's (the VIC's presentation hook).
//
// A machine owns everything it runs: besides the chips its disk drive and the serial bus in front of
// it, its key feed and the tune it plays, so two machines in one process share nothing but constant
// tables (the PLA's rows, the opcode table). Each lives in low memory (CreateMachine): its translated
// code and scripts address its RAM, ROM copies, chip fields and keyboard tables with 32-bit pointers,
// and each processor's recompiler has its own slot area and tables. The host drives one of them,
// reachable as C64.
#pragma once
#include <cstdint>
#include <memory>

#include "machine/key_feed.h"
#include "machine/keyboard.h"
#include "media/disk_drive.h"
#include "media/serial_bus.h"
#include "media/sid_tune_header.h"
#include "support/rom_images.h"
#include "tape/tape_deck.h"

class TCPU;
class TVIC;
class TCIA1;
class TCIA2;
class TCIA;
class TSID;
class TMemoryMap;
class TSoundOutput;
class TSerialBusTraps;
class TDrive1541;
class TCartridge;
class TStateArchive;

// Fills in the port bytes of the host's joysticks for control ports 1 and 2 (active low: bit 0 up,
// 1 down, 2 left, 3 right, 4 fire); called once per frame before the hand-over to CIA 1.
using TJoystickSource = void (*)(uint8_t ports[2]);

class TC64Core {
  public:
    explicit TC64Core(const TRomImages& pristine);
    ~TC64Core();
    TC64Core(const TC64Core&) = delete;
    TC64Core& operator=(const TC64Core&) = delete;

    uint8_t Paused = 0;                       // RunLine does nothing while set
    uint8_t PortSwap = 0;                     // 0: keyboard joystick on control port 1, 1: on port 2
    uint32_t KeyboardJoystick = 0xFF;         // active low: bit 0 up, 1 down, 2 left, 3 right, 4 fire
    TJoystickSource JoystickSource = nullptr; // set by the host shell; null: both ports at rest
    THostCommands Commands;                   // set by the host shell; null entries do nothing
    uint8_t KeyIsDown[256] = {};              // 1 while the matrix key with that code is held
    // 1 from a change of the keyboard matrix or the keypad joystick until the next frame end hands it to
    // CIA 1. A press and release both before that frame end would never reach the machine.
    uint8_t KeyChangeUnseen = 0;
    // Paddles on control port 1 and 2 ([port][X, Y]): 0-255, the count the SID measures; -1 none.
    int32_t Paddle[2][2] = {{-1, -1}, {-1, -1}};

    uint8_t BasicRom[8192];     // $A000-$BFFF
    uint8_t CharacterRom[4096]; // $D000-$DFFF when visible
    uint8_t KernalRom[8192];    // $E000-$FFFF, patched at every reset

    TVIC* VIC = nullptr;
    TCIA1* CIA1 = nullptr;
    TCIA2* CIA2 = nullptr;
    int32_t LineBudget = 0; // cycles still to run in the current raster line
    TSID* SID = nullptr;
    TCPU* CPU = nullptr;
    TMemoryMap* Memory = nullptr;  // handler rows and the processor port
    TSoundOutput* Sound = nullptr; // the sound chip's samples: recording, audio device, pacing

    TDiskDrive Drive;      // device 8; the disk stays in it across resets
    TSerialBus Bus{Drive}; // in front of the drive; the processor's traps 0-3 reach it
    TKeyFeed KeyFeed;      // text typed into this machine, stepped by the line tick
    TTune Tune;            // the tune the loader accepted last (empty after a rejection)
    // The expansion port's cartridge; null when the port is empty. It stays across resets.
    std::unique_ptr<TCartridge> Cartridge;
    // The cassette deck; its tape and keys stay across resets. Change it through the functions
    // below, which keep the port, CIA 1 and the KERNAL in step.
    TTapeDeck Tape;
    void InsertTape(std::vector<uint32_t> pulses, std::string name); // rewound, PLAY up
    void EjectTape();
    void PressPlay();
    void StopTape();
    void RewindTape();
    // The port's motor line changed (the memory map's port update).
    void SetTapeMotor(bool on);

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
    void RaiseCIA2Interrupt(); // the RESTORE key: an NMI edge unless CIA 2 holds the line active
    // The cartridge pulled the NMI line (a memory handler's call, inside a run or between runs): an
    // edge unless CIA 2 already holds the line active, taken as CIA 2's would be.
    void RaiseExpansionNmi();
    // The cartridge's freeze button (host key, script native): the cartridge maps its freeze
    // configuration and the processor enters the NMI at once, through the vector that mapping
    // shows. False, doing nothing, without a cartridge that has the button (or one that ignores it
    // now), while paused, halted or inside a run.
    bool FreezeCartridge();

    // A processor access to a CIA register (the memory map's handlers): the CIA runs up to the cycle
    // of the access first, and an access that may move its next interrupt makes the run stop anew.
    uint8_t ReadCIA(TCIA& cia, uint32_t index);
    void WriteCIA(TCIA& cia, uint32_t index, uint8_t value);
    // A processor write to a video chip register: one that raises the IRQ ($D011/$D012 set to the
    // current line, $D01A enabling a latched source) has it taken after the next instruction.
    void WriteVIC(uint32_t index, uint8_t value);
    // A processor read of a video chip register, at its cycle in the line (the collision registers).
    uint8_t ReadVIC(uint32_t index);

    // The system cycle of the memory access in progress (between runs: of the last instruction's end).
    int64_t Cycle() const;
    int64_t LineEnd = 0; // the system cycle after the current stretch of the raster line
    // Where the processor is in the current raster line, 0-62 (between instructions: the cycle the
    // next one starts in).
    int32_t LineCycle() const;

    // Automated runs (the debug cartridge of the field's test programs, a cycle limit): the machine
    // asks for the run to end with ExitStatus. The processor stops after the instruction that asked;
    // RunLine returns and the host ends the run.
    bool DebugCart = false;         // a write to $D7FF ends the run; the value is the exit status
    int64_t CycleLimit = INT64_MAX; // the run ends with status 1 once the system clock reaches it
    bool ExitRequested = false;
    int32_t ExitStatus = 0;
    void RequestExit(int32_t status);
    // Both CIAs become this model (from the next cycle on).
    void SetCIAModel(bool newModel);
    // A processor write to $D400-$D7FF: the sound chip, or with DebugCart the cartridge at $D7FF.
    void WriteSoundPage(uint32_t address, uint8_t value);
    // A processor access to a sound chip register: the chip is clocked up to the access first (a
    // write takes effect after the access cycle).
    uint8_t ReadSID(uint32_t index);
    void WriteSID(uint32_t index, uint8_t value);
    // The paddles that CIA 1 switches onto the sound chip's POT pins, from Paddle.
    void ConnectPaddles();

    // The true drive (drive/drive1541.h): device 8 as hardware on the serial bus's wires, in place of
    // the high-level drive behind the KERNAL's traps; null while the high-level drive serves.
    // Attaching takes the KERNAL's serial-bus traps out and puts Drive's disk in it; detaching
    // writes back what it wrote and puts the traps back. False when it could not be made.
    TDrive1541* TrueDrive = nullptr;
    bool AttachTrueDrive(const TDriveRomImage& rom);
    void DetachTrueDrive();
    // The drive's ROM as the host found it at start-up (DriveRomFound false: the true drive is
    // unavailable), and the drive device 8 is: 0 the high-level drive, 1 the true drive, 2 the
    // high-level drive until a program sends drive code (M-W, then M-E or U3-U8), which the true
    // drive then takes over and runs at the line's end, or a G64 image goes in, or a program outside
    // the KERNAL pulls ATN or DATA itself (the drive takes over after that instruction, in time to
    // answer). SetDriveMode is
    // false, changing nothing, when the true drive is asked for and unavailable. The high-level
    // drive reads no G64: in mode 0 one is refused, and taken out when the mode turns to 0.
    bool DriveRomFound = false;
    TDriveRomImage DriveRom;
    bool AutoDrive = false;
    bool SetDriveMode(int mode);
    int DriveMode() const { return TrueDrive ? 1 : AutoDrive ? 2 : 0; }

    // The machine's own sequencing state (where the line stands, what the interrupt logic has seen)
    // and the keyboard tables saved or loaded (c64_core_state.cpp); the chips transfer their own.
    void TransferState(TStateArchive& a);
    // After the chips were loaded: the KERNAL patches for the drive in use, the port's rows, the
    // video chip's bank and the processor's translations.
    void StateLoaded();

  private:
    void PatchKernal();
    // The automatic mode's switch: drive code sent, a G64 in, or the bus lines worked directly.
    [[gnu::noinline]] void TakeOverDisk(int64_t now);
    void TakeOverDriveCode();
    uint8_t BusOutput() const;
    void ConnectDriveLines();
    [[gnu::noinline]] void NoteBusWrite(uint8_t before);
    [[gnu::noinline]] void TakeOverBus();
    bool BusTouched = false; // a write pulled ATN or DATA while the high-level drive served
    // Hands the read line's edges up to `cycle` to CIA 1's FLAG input, each in its cycle, and names
    // the next one; true when any came.
    [[gnu::noinline]] bool FeedTape(int64_t cycle);
    void TapeChanged(); // after a key, the motor or the tape changed
    void TakeInterrupt();
    [[gnu::noinline]] void TakeInterruptNow(int64_t last);
    [[gnu::noinline]] int64_t NextInterrupt();
    int32_t StopShift();
    void CIAChanged();

    TRomImages Pristine;
    TSerialBusTraps* BusTraps = nullptr; // the processor's traps 0-3 to Bus
    int32_t BudgetShift = 0; // cycles held back from the running processor: it stops that much early
    void ClockSIDToAccess(int32_t before);
    int32_t RunStart = 0;      // the line budget when the current run began
    int32_t SIDRunCycles = 0;  // cycles of the current run already given to the SID
    int64_t Due = 0;           // NextInterrupt's cached cycle
    bool DueStale = true;      // a CIA changed since
    bool Running = false;      // the processor is inside Execute
    bool StoppedEarly = false; // the last run stopped inside the line on its own
    // The video chip's bus: the run in progress reaches BA's next fall (the processor then waits
    // BAStall cycles there, less its writes).
    bool BAArmed = false;
    static constexpr int32_t kApproachCycles = 8;  // an instruction started before ends before
    static constexpr int32_t kFollowedCycles = 16; // how far WritesAtFall follows the code
    bool InterpretedToInterrupt = false;           // the last run was interpreted up to an interrupt
    int64_t VICAssertedAt = 0;                     // the cycle in which the video chip's IRQ went active
    void ApproachInterrupt();
    bool BranchQuirk(int64_t assertedAt, int64_t last) const;
    void VICRequestRaised(int64_t at);
    void RasterAhead(int32_t at);
    // Video chip writes of the instruction that ran past the line's end (RMW: two), with their cycle
    // in the next line.
    struct TLateWrite {
        uint8_t Index, Value;
        int32_t Cycle;
    };
    static constexpr int32_t kMaxLateWrites = 4;
    TLateWrite LateWrites[kMaxLateWrites] = {};
    int32_t LateWriteCount = 0;
    void MakeLateWrites();
    bool FallRun = false;     // the translated run goes up to BA's fall
    uint16_t FallStartPC = 0; // ... from the instruction there
    int32_t FallDistance = 0; // ... this many cycles before the fall
    int32_t BAStall = 0;
    int32_t WritesAtFall(uint32_t start, int32_t cycles, bool* inRom = nullptr) const;
    int32_t RememberedWritesAtFall();
    struct TFallMemo {
        uint32_t Key = 0; // 0: empty
        int32_t Writes = 0;
    };
    static constexpr uint32_t kFallMemoSize = 64;
    TFallMemo FallMemo[kFallMemoSize];
    int32_t WritesOfLastInstruction(int32_t into);
    void EndBARun();
    void WaitBeforeAccess(bool write);
    int32_t BAEnd(int32_t at) const;
    int32_t EntryWait(int32_t cycles);
    void PlanStretch();
    void BusPlanChanged();
    uint32_t NmiEdgesSeen = 0;
    uint32_t LightPenSeen = 0;
    uint32_t BankSeen = 0;
    int64_t LineStart = 0; // the system cycle in which the current raster line began
};

// The machine the host drives (window, line tick, script natives); null while none exists.
extern TC64Core* C64;

// Creates a machine in low memory, makes it C64 and resets nothing (the caller resets it).
// Returns null when low memory is exhausted.
TC64Core* CreateMachine(const TRomImages& pristine);
// Destroys a machine made by CreateMachine; C64 becomes null if it was that machine.
void DestroyMachine(TC64Core* machine);
