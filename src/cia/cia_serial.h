// The serial port's output side, cycle by cycle, as the 6526's latches and counters work.
//
// In output mode (CRA bit 6) a byte written to the data register waits (Init) until the shift
// register is free, loads two cycles after the write and makes the port active. While active, each
// underflow of timer A toggles the internal oscillator a cycle later; its rising edges are the CNT
// clocks that shift a bit out, counted by a four-bit Johnson counter (eight states: a byte). The
// counter back at 0 raises the serial interrupt bit, so a byte's interrupt comes four cycles after
// the fifteenth underflow; the sixteenth brings the oscillator back low. A change of the port's
// direction resets the oscillator and the counter; a counter that stood mid-byte then raises the
// interrupt too. The counter's reset loses to a shift clock in the same cycle, so a direction
// change in that cycle leaves it mid-byte (and its next reset interrupts). In input mode a rising
// edge on CNT shifts a bit in; the line rests high, but a switch to input while the port drove it
// low is such an edge (it shifts the counter just reset).
//
// The chip's work in each cycle is split at the middle of the clock's second phase (when the
// latches and the oscillator take their new state) and its end (when the registered signals do).
#pragma once
#include <cstdint>

struct TCIASerial {
    bool TxMode = false;                   // CRA bit 6 as it stands (output mode)
    bool TxModePrev = false;               // ... as it stood in the cycle before: the two differ for a reset
    bool WritePrev = false;                // the data register was written in the cycle before
    bool Init = false;                     // a written byte waits to be loaded
    bool Active = false;                   // a byte is being shifted out
    bool Load = false;                     // the byte loads into the shift register in this cycle
    bool OscIn = false, OscInPrev = false; // timer A's underflow seen by the oscillator
    bool OscOut = false, OscOutPrev = false; // the oscillator (CNT as driven, inverted)
    bool Clock = false;      // shift clock: a rising edge of the oscillator (or CNT) in the cycle before
    bool CountLine = true;   // CNT as driven: the oscillator's level of two cycles before, high in input mode
    bool CountHigh = true;   // ... the oscillator's level as registered for the line
    bool CountRose = false;  // CNT went high in the cycle before (input mode: a bit shifts in)
    bool CountShift = false; // the counter's input stage follows its output stage plus one
    uint8_t Count = 0, CountOut = 0;   // Johnson counter: input and output stage
    bool Done = true, DonePrev = true; // the counter at 0 (the interrupt on the change to 1)
    bool Busy = false; // anything above may still change: the chip runs the port cycle by cycle

    // One cycle; `underflowA` tells whether timer A underflowed in it. True when the serial
    // interrupt bit latches in this cycle.
    bool Cycle(bool underflowA);
    // Nothing changes in the next cycle unless timer A underflows.
    bool Settled() const {
        return TxModePrev == TxMode && !WritePrev && !Init && !Load && !Clock && !CountShift && !OscIn &&
               !OscInPrev && Done == DonePrev && Count == CountOut && OscOut == OscOutPrev && !CountRose &&
               CountHigh == !OscOut && CountLine == (CountHigh || !TxMode);
    }
    // Timer A's underflows move the port.
    bool Listens() const { return Active || OscOut; }
    void Reset() { *this = TCIASerial(); }
};
