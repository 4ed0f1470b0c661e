// TVIA: the MOS 6522 Versatile Interface Adapter, two of which the 1541 has (serial bus and disk
// controller).
//
// The chip is advanced by whole cycles (Advance) by whoever owns its clock, and reached through its
// sixteen registers (Read, Write). Its pins are fields and results: the levels that the outside gives
// the port pins (PortAInput, PortBInput), the edges on CA1 and CB1 (SetCA1, SetCB1), the port outputs
// (PortAOutput, PortBOutput: an input pin floats high), the CA2 and CB2 outputs and the IRQ output.
//
// Timer 1 counts down every cycle; passing 0 it shows $FFFF for a cycle, sets its interrupt flag
// (once per load in one-shot mode, every time in free-run mode, ACR bit 6) and is reloaded from its
// latch the cycle after, so a free-running timer with latch N interrupts every N + 2 cycles. With
// ACR bit 7 it drives PB7: low from the load to the time-out in one-shot mode, inverted at each
// time-out in free-run mode. Timer 2 is a one-shot interval timer that keeps counting down through
// $FFFF after its time-out; in pulse-counting mode (ACR bit 5) it stands still, as no pulses reach
// PB6 in the 1541. The shift register is kept as a register whose interrupt flag an access clears
// (the 1541 leaves it disabled).
#pragma once
#include <algorithm>
#include <cstdint>

class TStateArchive;

class TVIA {
  public:
    enum : uint8_t { // interrupt flag and enable bits
        IrqCA2 = 0x01,
        IrqCA1 = 0x02,
        IrqShift = 0x04,
        IrqCB2 = 0x08,
        IrqCB1 = 0x10,
        IrqTimer2 = 0x20,
        IrqTimer1 = 0x40,
    };

    TVIA() { Reset(); }

    // The RES pin: ports as inputs, ports, control registers and interrupts cleared; the timers,
    // their latches and the shift register keep their values, and the timers go on counting.
    void Reset();
    void TransferState(TStateArchive& a); // via_state.cpp

    uint8_t Read(uint32_t reg); // reg 0-15; reading has the chip's side effects
    void Write(uint32_t reg, uint8_t value);
    void Advance(int32_t cycles);
    // A timer that can raise no flag (timer 1 after a one-shot's time-out, timer 2 after its own)
    // only counts, and PB7 off the pin only toggles. The state with those left out, to tell two
    // states a period apart; the counters moved on by `cycles` while the rest stands; timer 1's
    // PB7 level as it toggles off the pin.
    TVIA WithoutFreeCounters() const;
    void AdvanceFreeCounters(int64_t cycles);
    bool Pb7Level() const { return Pb7; }
    void SetPb7Level(bool level) { Pb7 = level; }

    void SetCA1(bool level);
    void SetCB1(bool level);

    uint8_t PortAOutput() const { return uint8_t(Ora | ~Ddra); }
    uint8_t PortBOutput() const {
        uint8_t out = uint8_t(Orb | ~Ddrb);
        if (Acr & 0x80) out = uint8_t((out & 0x7F) | (Pb7 ? 0x80 : 0));
        return out;
    }
    bool CA2Output() const { return Ca2Out; }
    bool CB2Output() const { return Cb2Out; }
    bool Interrupt() const { return (Ifr & Ier & 0x7F) != 0; }
    // Cycles from now until a timer sets its interrupt flag (INT32_MAX when none will): advancing
    // fewer cycles changes nothing but the counters.
    int32_t CyclesToTimerFlag() const {
        int32_t cycles = INT32_MAX;
        if (Timer1Armed) cycles = Timer1Reload ? Latch1 + 2 : Timer1 + 1;
        if (Timer2Armed && !(Acr & 0x20)) cycles = std::min(cycles, int32_t(Timer2) + 1);
        return cycles;
    }

    uint8_t PortAInput = 0xFF; // levels the outside gives port A's pins
    uint8_t PortBInput = 0xFF;

    // Register state, for tests and monitors.
    uint8_t Ora = 0, Orb = 0, Ddra = 0, Ddrb = 0;
    uint8_t Acr = 0, Pcr = 0, Ifr = 0, Ier = 0, Shift = 0;
    uint16_t Timer1 = 0xFFFF, Latch1 = 0xFFFF, Timer2 = 0xFFFF;
    uint8_t Latch2Low = 0xFF;

    bool operator==(const TVIA&) const = default;

  private:
    void SetFlags(uint8_t bits) { Ifr |= bits; }
    void CountTimer1(int32_t cycles);
    void PortAAccess();
    void PortBAccess(bool write);
    // CA2/CB2 control (PCR bits 1-3 and 5-7): modes 0-3 are inputs, 4 handshake, 5 pulse, 6 low, 7 high.
    uint32_t Ca2Mode() const { return (Pcr >> 1) & 7; }
    uint32_t Cb2Mode() const { return (Pcr >> 5) & 7; }
    void UpdateManualOutputs();

    bool Timer1Armed = false, Timer1Reload = false;
    bool Timer2Armed = false;
    bool Pb7 = true;
    bool Ca1 = true, Cb1 = true;
    bool Ca2Out = true, Cb2Out = true;
    bool Ca2Pulse = false, Cb2Pulse = false;
    uint8_t LatchA = 0xFF, LatchB = 0xFF; // port input latched at the CA1/CB1 edge (ACR bits 0, 1)
};
