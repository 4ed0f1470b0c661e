// TDrive1541: the true 1541 on the serial bus, hardware down to its wires: its 6502 running
// Commodore's DOS from the drive's ROM, 2 KiB of RAM, VIA 1 on the serial bus, VIA 2 on the head
// and the mechanics, and the disk as a ring of GCR bytes per track (gcr_disk.h).
//
// Memory: $0000-$07FF RAM, $1800-$1BFF VIA 1 and $1C00-$1FFF VIA 2 (16 registers repeated),
// $8000-$BFFF and $C000-$FFFF the 16 KiB ROM; elsewhere the open bus reads the address's high byte.
//
// VIA 1 port B: bit 0 DATA in, 1 DATA out, 2 CLK in, 3 CLK out, 4 ATN acknowledge, 5-6 the device
// number jumpers (both open: device 8), 7 ATN in; CA1 is ATN in. An input bit reads 1 while its line
// is low. The acknowledge hardware pulls DATA low whenever ATN is asserted and bit 4 is 0, or ATN
// is released and bit 4 is 1, so a drive acknowledges ATN in time even while its DOS is busy.
// VIA 2 port B: bits 0-1 the stepper phase (one step up is a half-track in), 2 motor, 3 LED,
// 4 write-protect sense (0 while the disk is protected or passing the sensor), 5-6 the bit rate
// (zone), 7 SYNC (0 while the head passes a sync mark); port A the GCR byte read or to be written;
// CA1 byte ready, CA2 byte ready to the processor's SO pin (sets V), CB2 low while writing.
//
// The serial bus is three open-collector lines: a line is low while the computer (CIA 2 port A
// bits 3-5 as driven: ATN, CLK, DATA out, 1 pulls the line low) or the drive pulls it. The computer
// reads CLK and DATA on CIA 2 port A bits 6 and 7 (1 = high).
//
// Time. The drive runs behind the computer and catches up when asked (RunTo): before each access of
// the computer to CIA 2's port A and at line ends. It runs an instruction only when the
// instruction's last cycle, where its memory access falls, lies before the computer's cycle, so the
// two processors see each other's line changes in the order they happen. Its clock runs at 1 MHz
// against the computer's 985,248 Hz. The VIAs and the disk are brought up to date when one of them
// is accessed or has an event due. An idle DOS waits in its main loop for an interrupt (ATN from the
// bus, the job timer): at the loop's top, with no command, ATN or error blinking pending, the drive
// skips ahead to the next timer interrupt or the computer's cycle, whichever comes first, so an idle
// drive costs little. The skip is made only when the ROM has the DOS 2.6 loop where it is expected.
#pragma once
#include <bitset>
#include <cstdint>

#include "cpu/cpu.h"
#include "drive/gcr_disk.h"
#include "drive/via.h"
#include "support/rom_images.h"

class TD64Image;
class TG64Image;
class TStateArchive;

class TDrive1541 {
  public:
    explicit TDrive1541(const TDriveRomImage& rom);
    ~TDrive1541();
    TDrive1541(const TDrive1541&) = delete;
    TDrive1541& operator=(const TDrive1541&) = delete;

    // The reset line (power on, or the computer's reset): processor and VIAs reset, RAM cleared. The
    // disk stays in, the head where it is.
    void Reset();
    // Processor, RAM, VIAs, mechanics, clocks and the ring under the head saved or loaded
    // (drive1541_state.cpp); the disk itself stays the image's.
    void TransferState(TStateArchive& a);
    // The disk in the drive (not owned; null: none): the G64 image while it is open, else the D64.
    // A change passes the write-protect sensor, and so does every later change of *changes (the
    // owner's count of disks put in and taken out).
    void InsertDisk(TD64Image* image, TG64Image* g64 = nullptr, const uint32_t* changes = nullptr);
    // Writes what the drive put on the current track into the image (before the image is used
    // elsewhere or closed).
    void FlushDisk() { Disk.Flush(); }

    // Runs the DOS from its reset to its main loop on the spot, off the computer's clock.
    void Boot();
    // Takes over drive code the high-level drive was sent: boots the DOS to its main loop on the
    // spot, has it initialise the disk as the sending program had it read, puts the written bytes of `memory`
    // into its RAM and runs the code at `start` as M-E does (its RTS returns to the main loop).
    void RunSentCode(const uint8_t* memory, const std::bitset<2048>& written, uint16_t start);

    // Runs the drive up to the computer's system cycle `cycle`.
    void RunTo(int64_t cycle);
    // The computer cycle before which running the drive changes nothing it shows: while the DOS
    // waits idle in its main loop, the next timer interrupt, and never once its interrupts are seen
    // to repeat one state (a later RunTo skips the periods at once); otherwise the present. The line
    // end skips RunTo until then (an access to $DD00 runs it all the same). Any change from outside
    // (reset, disk, port, time) brings it back to the present.
    int64_t WakeCycle() const { return Swapped() ? INT64_MIN : Wake; }
    // Makes `cycle` the computer's present without running (after an attach or a pause).
    void SetTime(int64_t cycle);

    // CIA 2 port A as the computer drives it now (~DDRA | PRA); call after RunTo.
    void SetComputerPort(uint8_t portA);
    // Bits 6 (CLK) and 7 (DATA) as CIA 2 port A reads them, 1 = line high; the other bits 0.
    uint8_t ComputerInputs() const { return ComputerIn; }

    bool MotorOn() const { return Via2.PortBOutput() & 0x04; }
    bool LedOn() const { return Via2.PortBOutput() & 0x08; }
    int HalfTrack() const { return Head; } // 2 (track 1) - 84
    int64_t Clock() const { return Now; }  // drive cycles since construction

    TCPU* Cpu = nullptr; // null when it could not be had
    TVIA Via1, Via2;
    TGcrDisk Disk;
    uint8_t Rom[16384];

  private:
    static uint8_t ReadMemory(void* object, uint32_t address, uint32_t page);
    static void WriteMemory(void* object, uint32_t address, uint8_t value);
    int64_t AccessCycle() const;
    void SyncVias(int64_t cycle);
    void UpdateBus();
    void UpdateMechanics();
    void SenseWriteProtect();
    void Rotate();
    void ByteBoundary();
    void LoadTrack();
    bool Idle() const;
    void UpdateWake();
    bool SkipIdlePeriods();
    void Step();                       // one instruction of the drive's CPU
    void RunUntilIdle(int64_t cycles); // on its own, off the computer's clock

    TReadEntry ReadRow[kHandlerPages];
    TWriteEntry WriteRow[kHandlerPages];

    int64_t Now = 0;      // drive cycle: the end of the last instruction run
    int64_t Target = 0;   // the drive cycle RunTo catches up to
    int64_t ViaClock = 0; // the cycle the VIAs have run to
    int64_t ViaDue = 0;   // when a VIA timer may next raise a flag
    int64_t ComputerClock = 0;
    int64_t Wake = INT64_MIN;    // WakeCycle
    int64_t Fraction = 0;        // the computer-to-drive clock conversion's remainder
    int64_t InstructionAt = 0;   // start of the instruction being interpreted
    int32_t InstructionPaid = 0; // its budget before the call

    uint8_t ComputerPort = 0x3F; // CIA 2 port A as driven
    uint8_t ComputerIn = 0xC0;

    // Mechanics.
    int Head = 36; // half-track: track 18
    uint8_t Phase = 0;
    int Position = 0;             // byte under the head in the ring
    int64_t NextByte = INT64_MAX; // the next byte boundary while the motor turns
    bool Sync = false;            // the head is in a sync mark
    bool WroteLast = false;       // the last byte boundary wrote
    int64_t SwapUntil = 0;        // the write-protect sensor reads covered until then
    bool IdleLoopKnown = false;   // the ROM's main loop is DOS 2.6's
    // An idle DOS left alone is periodic: its timer interrupt brings it back to the main loop in
    // the same state each time. The state met at the loop after an interrupt, and when; once the
    // next interrupt gives the same state again, whole periods are skipped.
    struct TIdleState {
        uint8_t Ram[2048];
        uint8_t A, X, Y, S, P, Phase, ComputerPort;
        int Head;
        TVIA Via1, Via2;
        bool operator==(const TIdleState&) const = default;
    };
    TIdleState IdleState{};
    int64_t IdleSince = -1; // when IdleState was met; -1: not yet
    int64_t Period = 0;     // cycles between two meetings of the same state; 0 while unknown
    bool IdlePb7[2] = {};   // the VIAs' PB7 levels then (off the pin, left out of the state)
    bool Arrived = false;   // instructions ran since the loop was last looked at

    TD64Image* Inserted = nullptr;
    TG64Image* InsertedG64 = nullptr;
    const uint32_t* Changes = nullptr;
    uint32_t ChangesSeen = 0;
    bool Swapped() const { return Changes && *Changes != ChangesSeen; }
};
