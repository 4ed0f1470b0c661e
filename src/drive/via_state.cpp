#include "drive/via.h"
#include "support/state_archive.h"

void TVIA::TransferState(TStateArchive& a) {
    a(PortAInput);
    a(PortBInput);
    a(Ora);
    a(Orb);
    a(Ddra);
    a(Ddrb);
    a(Acr);
    a(Pcr);
    a(Ifr);
    a(Ier);
    a(Shift);
    a(Timer1);
    a(Latch1);
    a(Timer2);
    a(Latch2Low);
    a(Timer1Armed);
    a(Timer1Reload);
    a(Timer2Armed);
    a(Pb7);
    a(Ca1);
    a(Cb1);
    a(Ca2Out);
    a(Cb2Out);
    a(Ca2Pulse);
    a(Cb2Pulse);
    a(LatchA);
    a(LatchB);
}
