#include "cia/cia.h"

#include <algorithm>
#include <cstring>

namespace {

// The time-of-day digits are binary counters that carry by comparing with their last value, so a
// digit written out of range counts on within its width. Seconds and minutes: $59 carries.
bool SixtyIncrement(uint8_t& value) {
    uint8_t low = value & 0x0F, high = (value >> 4) & 0x07;
    bool carry = false;
    if (low == 9) {
        low = 0;
        if (high == 5) {
            high = 0;
            carry = true;
        } else {
            high = (high + 1) & 0x07;
        }
    } else {
        low = (low + 1) & 0x0F;
    }
    value = uint8_t(high << 4 | low);
    return carry;
}

// The hours: a one-bit tens digit and a four-bit units digit that carries at 9 (tens 0) or ends the
// count at 12 (tens 1, 12 -> 01); other units values count on and wrap within four bits without a
// carry. The PM flag flips whenever the hours become 12.
uint8_t NextHour(uint8_t value) {
    const uint8_t pm = value & 0x80, tens = (value >> 4) & 0x01, units = value & 0x0F;
    if (tens && units == 2) return uint8_t(pm | 0x01);
    if (!tens && units == 9) return uint8_t(pm | 0x10);
    const uint8_t next = uint8_t(tens << 4 | ((units + 1) & 0x0F));
    return uint8_t((next == 0x12 ? pm ^ 0x80 : pm) | next);
}

} // namespace

// ---- timers and interrupt logic ----

// The state one cycle on, before the counter is looked at: the control bits stay, the pipelines
// shift. A running timer on the system clock keeps both count stages set.
uint32_t TCIACore::NextState(uint32_t s) {
    uint32_t n = s & (kStart | kOneShot | kSystemClock);
    if ((s & (kStart | kSystemClock)) == (kStart | kSystemClock)) n |= kCount1;
    if ((s & kCount1) || (s & (kStep | kStart)) == (kStep | kStart)) n |= kCount2;
    if (s & kForceLoad) n |= kLoad1;
    if (s & kLoad1) n |= kLoad2;
    if (s & kOneShot) n |= kOneShot1;
    if (s & kOneShot1) n |= kOneShot2;
    return n;
}

// One cycle of a timer; true when it underflows in it. A counter at 0 with a count pending underflows
// and loads from the latch, and the load takes the next count.
bool TCIACore::Clock(TCIATimer& t) {
    if (t.State & kCount2) --t.Counter;
    t.State = NextState(t.State);
    bool underflow = false;
    if (t.Counter == 0 && (t.State & kCount2)) {
        t.State |= kLoad2;
        if (t.State & (kOneShot1 | kOneShot2)) t.State &= ~(kStart | kCount1);
        underflow = true;
    }
    if (t.State & kLoad2) {
        t.Counter = t.Latch;
        t.State &= ~kCount2;
    }
    return underflow;
}

// Shortens `span` to the cycles the timer may skip: none while a pipeline moves, up to the cycle
// before its underflow while it counts steadily, all while it stands.
void TCIACore::Limit(const TCIATimer& t, int64_t& span) {
    if (NextState(t.State) != t.State)
        span = 0;
    else if (t.State & kCount2)
        span = std::min<int64_t>(span, int64_t(t.Counter) - 1);
}

// A continuous timer on the system clock whose underflows change nothing but its own counter, toggle
// and last underflow: its interrupt bit is latched already and cannot activate the output, and B
// does not count it. Such a timer is run across its underflows in one step.
bool TCIACore::Free(const TCIATimer& t, uint8_t bit) const {
    return t.State == (kStart | kSystemClock | kCount1 | kCount2) && t.Latch > 0 && t.Counter > 0 &&
           (InterruptData & bit) && (!(InterruptMask & bit) || (InterruptData & 0x80)) &&
           (bit == 0x02 || (!((CRB & 0x40) && (B.State & kStart)) && !Shifting()));
}

// Whether the free timer underflows in the cycle `span` cycles on.
bool TCIACore::UnderflowsAfter(const TCIATimer& t, int64_t span) {
    return span >= t.Counter && (span - t.Counter) % (int64_t(t.Latch) + 1) == 0;
}

// Runs a free timer `span` cycles on from cycle `from`; it does not land on an underflow.
void TCIACore::RunFree(TCIATimer& t, int64_t from, int64_t span) {
    if (span < t.Counter) {
        t.Counter = uint16_t(t.Counter - span);
        return;
    }
    const int64_t period = int64_t(t.Latch) + 1;
    const int64_t underflows = 1 + (span - t.Counter) / period;
    const int64_t last = from + t.Counter + (underflows - 1) * period;
    t.UnderflowAt = last;
    if (underflows & 1) t.Toggle = !t.Toggle;
    // The reload rests a cycle, then the count goes on.
    t.Counter = uint16_t(t.Latch - (from + span - last - 1));
}

bool TCIACore::RunTo(int64_t cycle, bool stopAtAssert) {
    while (Time < cycle) {
        int64_t span = cycle - Time;
        const bool freeA = Free(A, 0x01), freeB = Free(B, 0x02);
        if (!freeA) Limit(A, span);
        if (!freeB) Limit(B, span);
        if (AssertAt != kCIANever) span = std::min(span, AssertAt - Time - 1);
        if (ReleaseAt != kCIANever) span = std::min(span, ReleaseAt - Time - 1);
        if (Serial.Busy && !Serial.Settled()) span = 0;
        if (FlagAt != kCIANever) span = std::min(span, FlagAt - Time - 1);
        // Free timers must not land in an underflow's reload cycle.
        auto lands = [&](int64_t n) {
            return (freeA && UnderflowsAfter(A, n)) || (freeB && UnderflowsAfter(B, n));
        };
        for (int tries = 0; span > 0 && lands(span); ++tries)
            span = tries < 3 ? span - 1 : 0;
        if (span > 0) {
            if (freeA)
                RunFree(A, Time, span);
            else if (A.State & kCount2)
                A.Counter = uint16_t(A.Counter - span);
            if (freeB)
                RunFree(B, Time, span);
            else if (B.State & kCount2)
                B.Counter = uint16_t(B.Counter - span);
            Time += span;
            continue;
        }
        ++Time;
        const uint32_t edges = Edges;
        if (ReleaseAt == Time) {
            ReleaseAt = kCIANever;
            InterruptRequest = 0;
        }
        const bool underflowA = Clock(A);
        const bool underflowB = Clock(B);
        if (underflowA) {
            A.UnderflowAt = Time;
            A.Toggle = !A.Toggle;
            if (!(A.State & kStart)) CRA &= 0xFE;
            Latch(0x01);
            // B counts it from the next cycle on (CNT rests high, so both counting modes see it).
            if ((CRB & 0x40) && (B.State & kStart)) B.State |= kStep;
        }
        if (underflowB) {
            B.UnderflowAt = Time;
            B.Toggle = !B.Toggle;
            if (!(B.State & kStart)) CRB &= 0xFE;
            Latch(0x02);
            // The 6526's timer B bug: the clearing of a read in the cycle before still holds when
            // B's bit latches, so the bit is lost (the interrupt it brings is not).
            if (Model == TCIAModel::MOS6526 && ReadAt == Time - 1) InterruptData &= ~0x02;
        }
        if (Serial.Busy && Serial.Cycle(underflowA)) Latch(0x08);
        if (FlagAt <= Time) {
            FlagAt = kCIANever;
            Latch(0x10);
        }
        if (AssertAt == Time) {
            Assert();
            if (stopAtAssert) return true;
        }
        // The 6526A drives the output in the cycle of the event itself.
        if (stopAtAssert && Edges != edges) return true;
    }
    return false;
}

void TCIACore::Latch(uint8_t bits) {
    InterruptData |= bits;
    if (!(bits & InterruptMask) || (InterruptData & 0x80)) return;
    if (Model == TCIAModel::MOS6526A)
        Assert(); // the 6526A drives its output in the cycle of the event
    else if (AssertAt == kCIANever)
        AssertAt = Time + 1;
}

void TCIACore::Assert() {
    AssertAt = kCIANever;
    InterruptData |= 0x80;
    if (DrivesOutput && !InterruptRequest) {
        InterruptRequest = 1;
        AssertedAt = Time;
        ++Edges;
    }
}

namespace {
constexpr int64_t kLongestInstruction = 8; // cycles, with a page crossing
} // namespace

uint8_t TCIACore::ReadData() {
    const uint8_t data = InterruptData;
    ReadAt = Time;
    InterruptData = 0;
    // The line goes high as the next cycle begins, so the processor still sees it in the read's
    // cycle. That matters only when it went active during the reading instruction (an output active
    // for longer has been taken, or the processor does not take interrupts): the others end at once.
    if (InterruptRequest && Time - AssertedAt < kLongestInstruction)
        ReleaseAt = Time + 1;
    else
        InterruptRequest = 0;
    // Read in the cycle its source latched: that interrupt never reaches the output.
    if (AssertAt == Time + 1) AssertAt = kCIANever;
    return data;
}

void TCIACore::WriteMask(uint8_t value) {
    if (value & 0x80)
        InterruptMask |= value & 0x1F;
    else
        InterruptMask &= uint8_t(~value);
    if (InterruptData & 0x80) return; // active: only a read ends it
    if (InterruptData & InterruptMask & 0x1F) {
        if (Model == TCIAModel::MOS6526A)
            Assert();
        else if (AssertAt == kCIANever)
            AssertAt = Time + 1;
    } else if (AssertAt != Time + 1) {
        // A mask written takes effect from the next cycle: a source latched in the write's cycle,
        // when it was enabled, still activates the output.
        AssertAt = kCIANever;
    }
}

void TCIACore::WriteControl(TCIATimer& t, uint8_t value, uint32_t clockBits) {
    if ((value & 0x01) && !(t.State & kStart)) t.Toggle = true; // a start sets the toggle output high
    t.State = (t.State & ~(kStart | kOneShot | kForceLoad | kSystemClock)) |
              (value & (kStart | kOneShot | kForceLoad)) | clockBits;
}

void TCIACore::WriteLatch(TCIATimer& t, uint8_t value, bool high) {
    t.Latch = high ? uint16_t((t.Latch & 0x00FF) | value << 8) : uint16_t((t.Latch & 0xFF00) | value);
    if (t.State & kLoad2)
        t.Counter = t.Latch; // written in the cycle the counter loads
    else if (high && !(t.State & kStart))
        t.State |= kLoad1; // a stopped timer loads its counter in the next cycle
}

// ---- the chip ----

TCIA::TCIA() = default;
TCIA::~TCIA() = default;

uint8_t TCIA::ReadRegister(uint32_t) {
    return 0;
}
void TCIA::WriteRegister(uint32_t, uint8_t) {}

void TCIA::RaiseInterrupt(uint8_t bits) {
    Core.InterruptData |= bits;
    if (bits & Core.InterruptMask) Core.InterruptData |= kAny;
}

void TCIA::RequestInterrupt(uint8_t bits) {
    Core.Latch(bits);
    Changed();
}

void TCIA::ForceInterrupt() {
    if (Core.InterruptRequest && Core.ReleaseAt == kCIANever) return;
    Core.ReleaseAt = kCIANever;
    Core.InterruptRequest = 1;
    Core.AssertedAt = INT64_MIN;
    ++Core.Edges;
}

void TCIA::Reset() {
    PRA = PRB = DDRA = DDRB = 0;
    Core.A.Latch = Core.B.Latch = 0xFFFF; // the reset sets the timer latches to all ones
    // The clock stands at 1:00:00.0 until the tenths are written; the alarm at 0:00:00.0.
    Clock[0] = Clock[1] = Clock[2] = 0;
    Clock[3] = 0x01;
    std::memset(Alarm, 0, sizeof Alarm);
    AlarmEqual = false;
    ClockRunning = false;
    ClockLatched = false;
    SerialData = 0;
    Core.InterruptData = 0;
    Core.CRA = Core.CRB = 0;
    // Both timers stop where they are; the counters and the mask keep their values.
    Core.A.State = Core.B.State = TCIACore::kSystemClock;
    Core.InterruptRequest = 0;
    Core.AssertAt = kCIANever;
    Core.ReleaseAt = kCIANever;
    Core.Serial.Reset();
    JoystickA = JoystickB = 0xFF;
    LightPenLevel = 0x10;
    ClockDivider = 0;
    Changed();
}

int64_t TCIA::NextInterrupt(int64_t horizon) const {
    const TCIACore& c = Core;
    if (c.ReleaseAt != kCIANever) return c.ReleaseAt; // the machine looks again once the line is high
    if (c.InterruptData & kAny) return kCIANever;
    const uint8_t sources =
        kTimerA | kTimerB | (c.Shifting() ? kSerial : 0) | (c.FlagAt != kCIANever ? kFlag : 0);
    if (c.AssertAt == kCIANever && !(c.InterruptMask & sources)) return kCIANever;
    TCIACore probe = c;
    return probe.RunTo(horizon, true) ? probe.Time : std::max(horizon, c.Time);
}

const uint8_t* TCIA::DirectRegister(uint32_t index) const {
    switch (index & 0x0F) {
    case 2: return &DDRA;
    case 3: return &DDRB;
    case 12: return &SerialData;
    default: return nullptr;
    }
}

uint8_t TCIA::PortBLines() const {
    uint8_t lines = uint8_t(~DDRB | PRB);
    const TCIACore& c = Core;
    if (c.CRA & 0x02) {
        const bool high = (c.CRA & 0x04) ? c.A.Toggle : c.A.UnderflowAt == c.Time;
        lines = uint8_t((lines & 0xBF) | (high ? 0x40 : 0));
    }
    if (c.CRB & 0x02) {
        const bool high = (c.CRB & 0x04) ? c.B.Toggle : c.B.UnderflowAt == c.Time;
        lines = uint8_t((lines & 0x7F) | (high ? 0x80 : 0));
    }
    return lines;
}

uint8_t TCIA::ReadCommon(uint32_t index) {
    switch (index & 0x0F) {
    case 2: return DDRA;
    case 3: return DDRB;
    case 4: return uint8_t(Core.A.Counter);
    case 5: return uint8_t(Core.A.Counter >> 8);
    case 6: return uint8_t(Core.B.Counter);
    case 7: return uint8_t(Core.B.Counter >> 8);
    case 8: { // ends a latched read
        const uint8_t tenths = ClockLatched ? ClockLatch[0] : Clock[0];
        ClockLatched = false;
        return tenths;
    }
    case 9:
    case 10: return ClockLatched ? ClockLatch[index - 8] : Clock[index - 8];
    case 11: // latches all four until the tenths are read
        if (!ClockLatched) std::memcpy(ClockLatch, Clock, sizeof Clock);
        ClockLatched = true;
        return ClockLatch[3];
    case 12: return SerialData;
    case 13: {
        const uint8_t data = Core.ReadData();
        Changed();
        return data;
    }
    case 14: return Core.CRA;
    case 15: return Core.CRB;
    default: return 0; // the ports belong to the instances
    }
}

void TCIA::WriteCommon(uint32_t index, uint8_t value) {
    TCIACore& c = Core;
    switch (index & 0x0F) {
    case 0: PRA = value; return;
    case 1: PRB = value; return;
    case 2: DDRA = value; return;
    case 3: DDRB = value; return;
    case 4:
    case 5: c.WriteLatch(c.A, value, index & 1); break;
    case 6:
    case 7: c.WriteLatch(c.B, value, index & 1); break;
    case 8:
    case 9:
    case 10:
    case 11: {
        static constexpr uint8_t kMask[4] = {0x0F, 0x7F, 0x7F, 0x9F};
        const uint32_t n = (index & 0x0F) - 8;
        value &= kMask[n];
        if (c.CRB & 0x80) {
            Alarm[n] = value;
        } else {
            if (n == 3 && (value & 0x1F) == 0x12) value ^= 0x80; // the PM flag flips at 12
            Clock[n] = value;
            // Writing the hours stops the clock, writing the tenths starts it with the 50/60 Hz
            // divider from 0.
            if (n == 3) ClockRunning = false;
            if (n == 0 && !ClockRunning) {
                ClockRunning = true;
                ClockDivider = 0;
            }
        }
        if (CompareAlarm()) RaiseInterrupt(kAlarm);
        return;
    }
    case 12:
        SerialData = value;
        c.Serial.WritePrev = c.Serial.Busy = true;
        break;
    case 13: c.WriteMask(value); break;
    case 14:
        c.Serial.TxMode = value & 0x40;
        if (c.Serial.TxMode != c.Serial.TxModePrev) c.Serial.Busy = true;
        c.WriteControl(c.A, value, (value & 0x20) ? 0 : TCIACore::kSystemClock);
        c.CRA = value & 0xEF;
        break;
    case 15:
        c.WriteControl(c.B, value, (value & 0x60) ? 0 : TCIACore::kSystemClock);
        c.CRB = value & 0xEF;
        break;
    }
    Changed();
}

// The alarm interrupt comes when the time becomes equal to the alarm, by a tick or by a write to
// either; a write that leaves them equal brings none.
bool TCIA::CompareAlarm() {
    const bool equal = std::memcmp(Clock, Alarm, sizeof Clock) == 0;
    const bool edge = equal && !AlarmEqual;
    AlarmEqual = equal;
    return edge;
}

void TCIA::StepClock(int64_t now) {
    if (!ClockRunning) return;
    // The divider counts 0-6 and is compared with 5 (50 Hz) or 6 (60 Hz) as it ticks, so a switch
    // to 50 Hz when it already stands at 5 lets it run round once more.
    ClockDivider = ClockDivider >= 6 ? 0 : ClockDivider + 1;
    if (ClockDivider != ((Core.CRA & 0x80) ? 5 : 6)) return;
    ClockDivider = 0;
    if (Clock[0] == 9) {
        Clock[0] = 0;
        if (SixtyIncrement(Clock[1]) && SixtyIncrement(Clock[2])) Clock[3] = NextHour(Clock[3]);
    } else {
        Clock[0] = (Clock[0] + 1) & 0x0F;
    }
    if (CompareAlarm()) {
        AdvanceTo(now);
        RaiseInterrupt(kAlarm);
    }
}

// ---- CIA 1 ----

TCIA1::TCIA1() {
    Core.DrivesOutput = true;
    std::memset(KeyRows, 0xFF, sizeof KeyRows);
    std::memset(KeyColumns, 0xFF, sizeof KeyColumns);
}

uint8_t TCIA1::ReadPortA() const {
    uint8_t value = uint8_t(~DDRA | PRA);
    uint8_t columns = PortBLines() & JoystickB;
    for (int line = 0; line < 8; ++line)
        if (!(columns & (1u << line))) value &= KeyColumns[line];
    return value & JoystickA;
}

uint8_t TCIA1::ReadPortB() const {
    uint8_t value = PortBLines();
    uint8_t rows = uint8_t(~DDRA | PRA) & JoystickA;
    for (int line = 0; line < 8; ++line)
        if (!(rows & (1u << line))) value &= KeyRows[line];
    return value & JoystickB;
}

uint8_t TCIA1::ReadRegister(uint32_t index) {
    switch (index & 0x0F) {
    case 0: return ReadPortA();
    case 1: return ReadPortB();
    default: return ReadCommon(index);
    }
}

void TCIA1::WriteRegister(uint32_t index, uint8_t value) {
    WriteCommon(index, value);
    if ((index & 0x0F) == 1 || (index & 0x0F) == 3) CheckLightPen();
}

void TCIA1::RaiseInterrupt(uint8_t bits) {
    RequestInterrupt(bits);
}

void TCIA1::CheckLightPen() {
    int16_t level = int16_t(uint8_t(~DDRB) & PRB & 0x10);
    if (level != LightPenLevel) ++LightPenChanges;
    LightPenLevel = level;
}

// ---- CIA 2 ----

TCIA2::TCIA2() {
    Core.DrivesOutput = true;
}

uint8_t TCIA2::ReadRegister(uint32_t index) {
    switch (index & 0x0F) {
    case 0: return uint8_t((uint8_t(~DDRA | PRA) & 0x3F) | SerialLines);
    case 1: return PortBLines();
    default: return ReadCommon(index);
    }
}

void TCIA2::WriteRegister(uint32_t index, uint8_t value) {
    WriteCommon(index, value);
}

void TCIA2::RaiseInterrupt(uint8_t bits) {
    RequestInterrupt(bits);
}
