// MOS 6526 CIA, stepped once per raster line.
//
// TCIA holds what both chips share: two 16-bit timers (B may count A's underflows), the time-of-day
// clock with alarm, the serial data register and the interrupt control register. TCIA1 ($DC00) reads
// the keyboard matrix and the joysticks through its ports, drives the VIC's light-pen input with bit 4
// of port B and raises the processor's IRQ. TCIA2 ($DD00) selects the VIC bank with the low two bits of
// port A and raises the NMI; its serial-bus input lines read 0 because the bus is emulated higher up.
//
// Timers count every cycle of the system clock: a line's cycles arrive in one burst, bad lines and
// the cycles the processor overshot included. A continuous timer carries the cycles past an underflow
// into its next period, so its rate is exact; several underflows within one burst latch the interrupt
// once, and timer B counts at most one underflow of A per burst.
//
// Not emulated: the CNT pin, the serial shift register's clocking, TOD latching on read and halting
// on write of the hours.
//
// Translated code reads some registers straight from this storage (see DirectRegister), so those fields
// always hold exactly what ReadRegister returns.
#pragma once
#include <cstdint>

class TVIC;

class TCIA {
  public:
    explicit TCIA(TVIC* video = nullptr);
    virtual ~TCIA();

    virtual uint8_t ReadRegister(uint32_t index);
    virtual void WriteRegister(uint32_t index, uint8_t value);
    // ORs bits into the interrupt data and, if any is enabled, sets bit 7. The base never requests.
    virtual void RaiseInterrupt(uint8_t bits);

    void Reset();
    void Step(int32_t cycles); // once per raster line with the line's cycles
    void StepClock();          // once per frame: time of day

    // Storage of a register whose read has no side effect, or nullptr (ports 0, 1, tenths, hours, ICR).
    const uint8_t* DirectRegister(uint32_t index) const;

    // Interrupt data bits.
    static constexpr uint8_t kTimerA = 0x01, kTimerB = 0x02, kAlarm = 0x04, kSerial = 0x08, kAny = 0x80;

    TVIC* Video;

    uint8_t PRA = 0, PRB = 0;   // port data as written
    uint8_t DDRA = 0, DDRB = 0; // 1 = output
    int16_t LatchA = 0, LatchB = 0;
    uint8_t Clock[4] = {};  // tenths, seconds, minutes, hours (BCD; hours bit 7 = PM)
    uint8_t SerialData = 0; // as written
    uint8_t InterruptData = 0;
    uint8_t CRA = 0, CRB = 0; // as stored (bit 4, the load strobe, never stays)
    uint8_t Alarm[4] = {};
    uint8_t JoystickB = 0, JoystickA = 0; // active low, $FF = nothing pressed; set at frame ends
    uint8_t InterruptMask = 0;
    uint16_t CounterA = 0, CounterB = 0; // little-endian: low byte first, as registers 4/5 and 6/7
    int16_t LightPenLevel = 0;
    bool ARunning = false, AOneShot = false;
    bool BRunning = false, BOneShot = false, BCountsA = false;
    uint8_t InterruptRequest = 0; // read and cleared by the machine when it delivers the interrupt
    int32_t ClockDivider = 0;     // frames left until the next tenth of a second

  protected:
    uint8_t ReadCommon(uint32_t index);
    void WriteCommon(uint32_t index, uint8_t value);
    void RequestInterrupt(uint8_t bits); // latch, and request when enabled

  private:
    void UnderflowB();
};

// CIA 1: keyboard, joysticks, light pen, IRQ.
class TCIA1 : public TCIA {
  public:
    explicit TCIA1(TVIC* video = nullptr);

    uint8_t ReadRegister(uint32_t index) override;
    void WriteRegister(uint32_t index, uint8_t value) override;
    void RaiseInterrupt(uint8_t bits) override;

    // What the port lines read: keys pressed in unselected rows/columns and joysticks pull lines low.
    uint8_t ReadPortA() const;
    uint8_t ReadPortB() const;

    // Frame copies of the keyboard tables (active low), refreshed at frame ends and on key release-all.
    uint8_t KeyRows[8];    // by row (port A line): port B bits pulled low
    uint8_t KeyColumns[8]; // by column (port B line): port A bits pulled low

  private:
    void CheckLightPen();
};

// CIA 2: VIC bank, NMI.
class TCIA2 : public TCIA {
  public:
    explicit TCIA2(TVIC* video = nullptr);

    uint8_t ReadRegister(uint32_t index) override;
    void WriteRegister(uint32_t index, uint8_t value) override;
    void RaiseInterrupt(uint8_t bits) override;

  private:
    void UpdateBank();
};
