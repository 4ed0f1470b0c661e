#include "cia/cia_serial.h"

namespace {
// The Johnson counter: 0000 0001 0011 0111 1111 1110 1100 1000 0000.
uint8_t NextCount(uint8_t c) {
    return uint8_t(((c << 1) | (~c >> 3 & 1)) & 0x0F);
}
} // namespace

bool TCIASerial::Cycle(bool underflowA) {
    const bool reset = TxMode != TxModePrev;
    const bool interrupt = Done && !DonePrev;
    // The latches, as they stand from the cycle's start.
    const bool init = (WritePrev && TxMode) ? true : (reset || Load) ? false : Init;
    const bool active = (reset || (!init && interrupt)) ? false : Load ? true : Active;
    const bool line = CountHigh || !TxMode;
    const bool receive = !TxMode && CountRose;
    // The counter: it shifts while CountShift is set, else the output stage takes the input's
    // value (or both reset).
    auto count = [&](bool shift) {
        if (shift)
            Count = reset ? 1 : NextCount(CountOut);
        else if (!Clock && reset)
            Count = CountOut = 0;
        else
            CountOut = Count;
    };
    count(CountShift);
    // The middle of the second phase.
    Init = init;
    Active = active;
    bool out = OscOut;
    if (reset) out = false;
    if (OscIn && !OscInPrev) out = !OscOut;
    OscOutPrev = OscOut;
    OscOut = out;
    CountShift = Clock;
    count(CountShift);
    // The end of the cycle.
    OscInPrev = OscIn;
    OscIn = underflowA && (active || OscOut);
    Clock = (TxMode && OscOut && !OscOutPrev) || receive;
    CountRose = line && !CountLine;
    CountLine = line;
    CountHigh = !OscOutPrev;
    Load = init && (!active || interrupt);
    WritePrev = false;
    TxModePrev = TxMode;
    DonePrev = Done;
    Done = CountOut == 0 || reset;
    if (Settled() && !Listens()) Busy = false;
    return interrupt;
}
