#include "drive/via.h"

void TVIA::Reset() {
    Ora = Orb = Ddra = Ddrb = 0;
    Acr = Pcr = Ifr = Ier = 0;
    Timer1Armed = Timer2Armed = false;
    Pb7 = true;
    Ca2Out = Cb2Out = true;
    Ca2Pulse = Cb2Pulse = false;
}

TVIA TVIA::WithoutFreeCounters() const {
    TVIA via = *this;
    if (!via.Timer1Armed) via.Timer1 = 0, via.Timer1Reload = false;
    if (!via.Timer2Armed && !(via.Acr & 0x20)) via.Timer2 = 0;
    if (!(via.Acr & 0x80)) via.Pb7 = true; // PB7 inverted at each time-out, but not on the pin
    return via;
}

void TVIA::AdvanceFreeCounters(int64_t cycles) {
    if (!Timer2Armed && !(Acr & 0x20)) Timer2 = uint16_t(Timer2 - uint16_t(cycles & 0xFFFF));
    if (Timer1Armed) return;
    CountTimer1(int32_t(cycles % (int64_t(Latch1) + 2))); // it goes round in latch + 2 cycles
}

void TVIA::Advance(int32_t cycles) {
    if (cycles <= 0) return;
    if (Ca2Pulse || Cb2Pulse) { // a pulse output stays low for one cycle
        if (Ca2Pulse) Ca2Out = true;
        if (Cb2Pulse) Cb2Out = true;
        Ca2Pulse = Cb2Pulse = false;
    }

    CountTimer1(cycles);
    if (Acr & 0x20) return; // timer 2 counts PB6 pulses, and none come
    if (Timer2Armed && cycles > Timer2) {
        SetFlags(IrqTimer2);
        Timer2Armed = false;
    }
    Timer2 = uint16_t(Timer2 - cycles);
}

void TVIA::CountTimer1(int32_t cycles) {
    int32_t n = cycles;
    while (n > 0) {
        if (Timer1Reload) { // the cycle after $FFFF
            Timer1 = Latch1;
            Timer1Reload = false;
            n--;
            continue;
        }
        if (Timer1 >= n) {
            Timer1 = uint16_t(Timer1 - n);
            break;
        }
        n -= Timer1 + 1;
        Timer1 = 0xFFFF;
        Timer1Reload = true;
        const bool freeRun = Acr & 0x40;
        if (Timer1Armed) {
            SetFlags(IrqTimer1);
            if (freeRun)
                Pb7 = !Pb7;
            else
                Pb7 = true;
            Timer1Armed = freeRun;
        }
    }
}

void TVIA::PortAAccess() {
    Ifr &= ~IrqCA1;
    const uint32_t mode = Ca2Mode();
    if (mode == 0 || mode == 2) Ifr &= ~IrqCA2; // not in the independent interrupt modes
    if (mode == 4 || mode == 5) {
        Ca2Out = false;
        Ca2Pulse = mode == 5;
    }
}

void TVIA::PortBAccess(bool write) {
    Ifr &= ~IrqCB1;
    const uint32_t mode = Cb2Mode();
    if (mode == 0 || mode == 2) Ifr &= ~IrqCB2;
    if (write && (mode == 4 || mode == 5)) {
        Cb2Out = false;
        Cb2Pulse = mode == 5;
    }
}

void TVIA::UpdateManualOutputs() {
    const uint32_t a = Ca2Mode(), b = Cb2Mode();
    if (a < 4 || a == 7) Ca2Out = true;
    if (a == 6) Ca2Out = false;
    if (b < 4 || b == 7) Cb2Out = true;
    if (b == 6) Cb2Out = false;
}

void TVIA::SetCA1(bool level) {
    if (level == Ca1) return;
    Ca1 = level;
    if (level != bool(Pcr & 0x01)) return; // not the active edge
    SetFlags(IrqCA1);
    LatchA = PortAInput;
    if (Ca2Mode() == 4) Ca2Out = true; // handshake: data taken
}

void TVIA::SetCB1(bool level) {
    if (level == Cb1) return;
    Cb1 = level;
    if (level != bool(Pcr & 0x10)) return;
    SetFlags(IrqCB1);
    LatchB = uint8_t((Orb & Ddrb) | (PortBInput & ~Ddrb));
    if (Cb2Mode() == 4) Cb2Out = true;
}

uint8_t TVIA::Read(uint32_t reg) {
    switch (reg & 15) {
    case 0: {
        PortBAccess(false);
        const uint8_t pins = (Acr & 0x02) ? LatchB : PortBInput;
        uint8_t value = uint8_t((Orb & Ddrb) | (pins & ~Ddrb));
        if (Acr & 0x80) value = uint8_t((value & 0x7F) | (Pb7 ? 0x80 : 0));
        return value;
    }
    case 1: PortAAccess(); [[fallthrough]];
    case 15: return (Acr & 0x01) ? LatchA : uint8_t((Ora & Ddra) | (PortAInput & ~Ddra));
    case 2: return Ddrb;
    case 3: return Ddra;
    case 4: Ifr &= ~IrqTimer1; return uint8_t(Timer1);
    case 5: return uint8_t(Timer1 >> 8);
    case 6: return uint8_t(Latch1);
    case 7: return uint8_t(Latch1 >> 8);
    case 8: Ifr &= ~IrqTimer2; return uint8_t(Timer2);
    case 9: return uint8_t(Timer2 >> 8);
    case 10: Ifr &= ~IrqShift; return Shift;
    case 11: return Acr;
    case 12: return Pcr;
    case 13: return uint8_t(Ifr | (Interrupt() ? 0x80 : 0));
    default: return uint8_t(Ier | 0x80);
    }
}

void TVIA::Write(uint32_t reg, uint8_t value) {
    switch (reg & 15) {
    case 0:
        Orb = value;
        PortBAccess(true);
        break;
    case 1:
        Ora = value;
        PortAAccess();
        break;
    case 15: Ora = value; break;
    case 2: Ddrb = value; break;
    case 3: Ddra = value; break;
    case 4:
    case 6: Latch1 = uint16_t((Latch1 & 0xFF00) | value); break;
    case 5:
        Latch1 = uint16_t((Latch1 & 0x00FF) | (value << 8));
        Timer1 = Latch1;
        Timer1Reload = false;
        Timer1Armed = true;
        Ifr &= ~IrqTimer1;
        if (Acr & 0x80) Pb7 = false;
        break;
    case 7:
        Latch1 = uint16_t((Latch1 & 0x00FF) | (value << 8));
        Ifr &= ~IrqTimer1;
        break;
    case 8: Latch2Low = value; break;
    case 9:
        Timer2 = uint16_t(Latch2Low | (value << 8));
        Timer2Armed = true;
        Ifr &= ~IrqTimer2;
        break;
    case 10:
        Shift = value;
        Ifr &= ~IrqShift;
        break;
    case 11: Acr = value; break;
    case 12:
        Pcr = value;
        UpdateManualOutputs();
        break;
    case 13: Ifr &= uint8_t(~value); break;
    default:
        if (value & 0x80)
            Ier |= value & 0x7F;
        else
            Ier &= uint8_t(~value);
        break;
    }
}
