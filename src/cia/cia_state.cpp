#include "cia/cia.h"
#include "support/state_archive.h"

namespace {
void TransferTimer(TStateArchive& a, TCIATimer& t) {
    a(t.Counter);
    a(t.Latch);
    a(t.State);
    a(t.Toggle);
    a(t.UnderflowAt);
}
} // namespace

void TCIA::TransferState(TStateArchive& a) {
    TCIACore& c = Core;
    TransferTimer(a, c.A);
    TransferTimer(a, c.B);
    a(c.CRA);
    a(c.CRB);
    a(c.InterruptData);
    a(c.InterruptMask);
    a(c.InterruptRequest);
    a(c.DrivesOutput);
    uint8_t model = uint8_t(c.Model);
    a(model);
    c.Model = model ? TCIAModel::MOS6526A : TCIAModel::MOS6526;
    a(c.Time);
    a(c.AssertAt);
    a(c.AssertedAt);
    a(c.ReadAt);
    a(c.ReleaseAt);
    a(c.Edges);
    TCIASerial& sp = c.Serial;
    for (bool* b : {&sp.TxMode, &sp.TxModePrev, &sp.WritePrev, &sp.Init, &sp.Active, &sp.Load, &sp.OscIn,
                    &sp.OscInPrev, &sp.OscOut, &sp.OscOutPrev, &sp.Clock, &sp.CountLine, &sp.CountHigh,
                    &sp.CountRose, &sp.CountShift, &sp.Done, &sp.DonePrev, &sp.Busy})
        a(*b);
    a(sp.Count);
    a(sp.CountOut);
    a(Changes);
    a(PRA);
    a(PRB);
    a(DDRA);
    a(DDRB);
    a(Clock);
    a(SerialData);
    a(Alarm);
    a(JoystickB);
    a(JoystickA);
    a(LightPenLevel);
    a(ClockDivider);
    a(ClockRunning);
    a(ClockLatched);
    a(ClockLatch);
    a(AlarmEqual);
}

void TCIA1::TransferState(TStateArchive& a) {
    TCIA::TransferState(a);
    a(KeyRows);
    a(KeyColumns);
    a(LightPenChanges);
}

void TCIA2::TransferState(TStateArchive& a) {
    TCIA::TransferState(a);
    a(SerialLines);
}
