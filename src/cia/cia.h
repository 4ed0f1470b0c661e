// MOS 6526 CIA with cycle-exact timers, evaluated lazily.
//
// TCIA holds what both chips share: two 16-bit timers (B may count A's underflows), the time-of-day
// clock with alarm, the serial data register and the interrupt control register. TCIA1 ($DC00) reads
// the keyboard matrix and the joysticks through its ports and drives the light-pen input with bit 4
// of port B; its interrupt output is the processor's IRQ. TCIA2 ($DD00) selects the VIC bank with the
// low two bits of port A; its interrupt output is the NMI, and its serial-bus input lines read what
// the machine puts in SerialLines (0 while the bus is emulated higher up). The chip calls nobody: the machine
// reads its outputs (the bank, the light-pen line, the interrupt output and Changes) and brings it the time.
//
// Time. The chip runs on the system clock but only when asked: before every register access the
// machine runs it up to the cycle of the access (AdvanceTo), skipping the cycles in which nothing but
// a count-down happens. The timers follow the 6526's pipelines: a start written in cycle t counts
// first in cycle t+3 (a stop lets the counter run two more cycles), a force load or a high latch
// byte written to a stopped timer loads the counter in cycle t+2 resp. t+1, a counter that reaches
// 0 reloads from its latch in the same cycle and rests one cycle, so a period is latch + 1 cycles
// and a read never shows 0 on the system clock. Timer B counting A's underflows counts in the
// cycles after them and underflows on the underflow of A after it read 0. The CNT pin rests high:
// timers on CNT never count, and B on "A's underflows while CNT is high" counts them all.
//
// Interrupts (the old 6526 of the C64): a source latches its bit in the cycle of its event; if it
// is enabled, bit 7 and the output follow one cycle later. The output stays active until the
// interrupt data are read; one that went active during the reading instruction goes inactive as the
// next cycle begins (ReleaseAt), so the processor still sees it in the read's cycle. The one-cycle cases
// modelled: a read in the cycle of the event returns the source bit without bit 7 and that interrupt never
// reaches the output; a read in the cycle the output goes active returns bit 7 too and releases the output
// with the next cycle; enabling an already latched source activates the output one cycle after the write;
// clearing the mask of a latched source before the output goes active cancels it (unless the source latched
// in the write's cycle: the mask takes effect from the next one), while an active output stays until the
// read. The 6526A (Model) sets bit 7 and drives the output in the cycle of the event or of the enabling
// write. The 6526 loses timer B's bit (not its interrupt) when the data were read in the cycle before B's
// underflow: the read's clearing lasts into the cycle the bit latches.
//
// PB6 and PB7 carry the timer outputs when bit 1 of CRA resp. CRB is set: a pulse high in the cycle
// of each underflow, or (bit 2) a level that toggles at each underflow and goes high at a start.
//
// Time of day: one 50 Hz tick per frame; the divider, the hours' stop and the tenths' start, the
// read latch and the digits' carries follow the chip (see StepClock). The alarm interrupt comes on
// the change to equal, so a time written again while it equals the alarm brings none.
//
// The serial port shifts out on timer A's underflows in output mode (see TCIASerial); in input mode
// the CNT line rests, so nothing comes in.
//
// FLAG: a falling edge on the input latches interrupt bit 4 in its cycle. The machine names the
// cycle of the next edge in FlagAt (CIA 1: the cassette's read line) and names the one after once
// the chip has run past it.
//
// Translated code reads some registers straight from this storage (see DirectRegister), so those fields
// always hold exactly what ReadRegister returns.
#pragma once
#include <cstdint>

#include "cia/cia_serial.h"

class TStateArchive;

inline constexpr int64_t kCIANever = INT64_MAX;

// The two versions of the chip in C64s: the 6526 of the early boards and the 6526A (8521) of the
// later ones. They differ in the interrupt output's timing (see TCIACore).
enum class TCIAModel : uint8_t { MOS6526, MOS6526A };

struct TCIATimer {
    uint16_t Counter = 0;
    uint16_t Latch = 0;
    uint32_t State = 0;       // control bits and the count, load and one-shot pipelines (TCIACore)
    bool Toggle = false;      // the PB6/PB7 toggle flip-flop
    int64_t UnderflowAt = -1; // the cycle of the last underflow: the pulse output is high in it
};

// The part of the chip that changes with time: both timers and the interrupt logic.
struct TCIACore {
    // Timer state bits. Bits 0, 3 and 4 are the control register's start, one-shot and load bits.
    static constexpr uint32_t kStart = 0x01;
    static constexpr uint32_t kStep = 0x04; // B: an underflow of A to count
    static constexpr uint32_t kOneShot = 0x08;
    static constexpr uint32_t kForceLoad = 0x10;
    static constexpr uint32_t kSystemClock = 0x20; // counts the system clock (not CNT, not A)
    static constexpr uint32_t kCount1 = 0x100;     // start pipeline
    static constexpr uint32_t kCount2 = 0x200;     // the counter decrements in this cycle
    static constexpr uint32_t kOneShot1 = 0x800;
    static constexpr uint32_t kLoad1 = 0x1000;
    static constexpr uint32_t kOneShot2 = 0x80000;
    static constexpr uint32_t kLoad2 = 0x100000; // the counter loads from the latch in this cycle

    TCIATimer A, B;
    uint8_t CRA = 0, CRB = 0;     // as stored (bit 4 never stays); bit 0 follows a one-shot stop
    uint8_t InterruptData = 0;    // bit 0 timer A, 1 timer B, 2 alarm, 3 serial, 4 FLAG, 7 = output active
    uint8_t InterruptMask = 0;    // bits 0-4
    uint8_t InterruptRequest = 0; // the interrupt output is active
    bool DrivesOutput = false;    // the base chip latches bit 7 but drives nothing
    TCIAModel Model = TCIAModel::MOS6526;
    int64_t Time = 0;               // the last cycle run
    int64_t AssertAt = kCIANever;   // the cycle the output goes active (a source latched the cycle before)
    int64_t AssertedAt = INT64_MIN; // the cycle it last went active
    int64_t ReadAt = INT64_MIN;     // the cycle of the last read of the interrupt data
    uint32_t Edges = 0;             // times it went active
    TCIASerial Serial;              // the serial port (output mode: timer A's underflows shift)
    int64_t FlagAt = kCIANever;     // the cycle of the next falling edge on FLAG (one named late: the next)
    int64_t ReleaseAt = kCIANever;  // the cycle the output goes inactive after a read
    bool Shifting() const { return Serial.Busy; }

    // Runs every cycle up to and including `cycle`; with stopAtAssert, stops in the cycle the output
    // goes active and returns true.
    bool RunTo(int64_t cycle, bool stopAtAssert = false);
    void Latch(uint8_t bits); // source bits latched in cycle Time
    uint8_t ReadData();       // the interrupt data read in cycle Time
    void WriteMask(uint8_t value);
    void WriteControl(TCIATimer& t, uint8_t value, uint32_t clockBits);
    void WriteLatch(TCIATimer& t, uint8_t value, bool high);

  private:
    static uint32_t NextState(uint32_t s);
    static bool Clock(TCIATimer& t);
    static void Limit(const TCIATimer& t, int64_t& span);
    bool Free(const TCIATimer& t, uint8_t bit) const;
    static bool UnderflowsAfter(const TCIATimer& t, int64_t span);
    static void RunFree(TCIATimer& t, int64_t from, int64_t span);
    void Assert();
};

class TCIA {
  public:
    TCIA();
    virtual ~TCIA();

    virtual uint8_t ReadRegister(uint32_t index);
    virtual void WriteRegister(uint32_t index, uint8_t value);
    // ORs bits into the interrupt data and, if any is enabled, sets bit 7. The base never requests.
    virtual void RaiseInterrupt(uint8_t bits);

    // Reset and register accesses happen in the cycle the chip has run to (AdvanceTo).
    void Reset();
    // The chip's whole state saved or loaded (cia_state.cpp).
    virtual void TransferState(TStateArchive& a);
    // Once per frame: time of day. An alarm it reaches is raised in cycle `now` (the chip runs to it
    // first); without an alarm the timers are left where they are.
    void StepClock(int64_t now);
    void StepClock() { StepClock(Core.Time); }

    // Runs the timers up to and including `cycle`.
    void AdvanceTo(int64_t cycle) { Core.RunTo(cycle); }
    // Runs `cycles` more cycles.
    void Step(int32_t cycles) { Core.RunTo(Core.Time + cycles); }
    // The cycle in which the output will next go active if no register is accessed before, or `horizon`
    // when that is later; kCIANever when it cannot (no enabled timer and nothing pending, or the output
    // is active already).
    int64_t NextInterrupt(int64_t horizon) const;
    // Activates the output from outside (host keys), without interrupt data.
    void ForceInterrupt();
    bool InterruptActive() const { return Core.InterruptRequest != 0; }

    // Storage of a register whose read has no side effect and does not depend on the cycle, or nullptr
    // (ports 0, 1, timers, time of day, ICR, control registers).
    const uint8_t* DirectRegister(uint32_t index) const;

    // Interrupt data bits.
    static constexpr uint8_t kTimerA = 0x01, kTimerB = 0x02, kAlarm = 0x04, kSerial = 0x08, kFlag = 0x10,
                             kAny = 0x80;

    TCIACore Core;
    // Counts the events that may move the next interrupt (a timer, control or interrupt register
    // written, the interrupt data read, a source raised, a reset): an output the machine compares.
    uint32_t Changes = 0;

    uint8_t PRA = 0, PRB = 0;   // port data as written
    uint8_t DDRA = 0, DDRB = 0; // 1 = output
    uint8_t Clock[4] = {};      // tenths, seconds, minutes, hours (BCD; hours bit 7 = PM)
    uint8_t SerialData = 0;     // as written
    uint8_t Alarm[4] = {};
    uint8_t JoystickB = 0, JoystickA = 0; // active low, $FF = nothing pressed; set at frame ends
    int16_t LightPenLevel = 0;
    int32_t ClockDivider = 0;  // 50/60 Hz ticks counted towards the next tenth (0-6)
    bool ClockRunning = false; // stopped by a write of the hours, started by one of the tenths
    bool ClockLatched = false; // a read of the hours froze what the four registers read
    bool AlarmEqual = false;   // the time equals the alarm (the interrupt comes on the change to equal)
    uint8_t ClockLatch[4] = {};

  protected:
    uint8_t ReadCommon(uint32_t index);
    void WriteCommon(uint32_t index, uint8_t value);
    void RequestInterrupt(uint8_t bits); // latch, and activate the output when enabled
    // Port B as driven: outputs as written, inputs high, PB6/PB7 from the timers when enabled.
    uint8_t PortBLines() const;
    void Changed() { ++Changes; }
    bool CompareAlarm(); // true when the time has just become equal to the alarm
};

// CIA 1: keyboard, joysticks, light pen, IRQ.
class TCIA1 : public TCIA {
  public:
    TCIA1();

    uint8_t ReadRegister(uint32_t index) override;
    void WriteRegister(uint32_t index, uint8_t value) override;
    void RaiseInterrupt(uint8_t bits) override;
    void TransferState(TStateArchive& a) override;

    // What the port lines read: keys pressed in unselected rows/columns and joysticks pull lines low.
    uint8_t ReadPortA() const;
    uint8_t ReadPortB() const;

    // Frame copies of the keyboard tables (active low), refreshed at frame ends and on key release-all.
    uint8_t KeyRows[8];    // by row (port A line): port B bits pulled low
    uint8_t KeyColumns[8]; // by column (port B line): port A bits pulled low
    // Changes of the light-pen line (port B bit 4 as an output): the machine triggers the VIC.
    uint32_t LightPenChanges = 0;

  private:
    void CheckLightPen();
};

// CIA 2: VIC bank, NMI.
class TCIA2 : public TCIA {
  public:
    TCIA2();

    uint8_t ReadRegister(uint32_t index) override;
    void WriteRegister(uint32_t index, uint8_t value) override;
    void RaiseInterrupt(uint8_t bits) override;
    void TransferState(TStateArchive& a) override;

    // Serial-bus CLK and DATA as port A bits 6 and 7 read them (1 = line high), set by the machine
    // while a true drive is on the bus; 0 otherwise.
    uint8_t SerialLines = 0;

    // The VIC bank the low lines of port A select: 0 for $0000-$3FFF .. 3 for $C000-$FFFF.
    uint32_t VicBank() const { return 3 - (uint8_t(~DDRA | PRA) & 3); }
};
