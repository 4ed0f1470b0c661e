#include "cia/cia.h"

#include <cstring>

#include "video/vic.h"

namespace {

// Counts a BCD byte up by one; returns true when it passed `last` and wrapped to 0.
bool BcdIncrement(uint8_t& value, uint8_t last) {
    uint8_t next = value + 1;
    if ((next & 0x0F) > 9) next = (next & 0xF0) + 0x10;
    if (next > last) {
        value = 0;
        return true;
    }
    value = next;
    return false;
}

// A continuous timer's counter after an underflow that left it `left` (< 0) below zero: it counts
// down from the latch through 0, a period of latch + 1 cycles, from the cycle after the underflow.
uint16_t Reloaded(uint16_t latch, int32_t left) {
    const int32_t period = int32_t(latch) + 1;
    return uint16_t(latch - (-left - 1) % period);
}

} // namespace

TCIA::TCIA(TVIC* video) : Video(video) {}
TCIA::~TCIA() = default;

uint8_t TCIA::ReadRegister(uint32_t) {
    return 0;
}
void TCIA::WriteRegister(uint32_t, uint8_t) {}

void TCIA::RaiseInterrupt(uint8_t bits) {
    InterruptData |= bits;
    if (bits & InterruptMask) InterruptData |= kAny;
}

void TCIA::RequestInterrupt(uint8_t bits) {
    InterruptData |= bits;
    if (bits & InterruptMask) {
        InterruptData |= kAny;
        InterruptRequest = 1;
    }
}

void TCIA::Reset() {
    PRA = PRB = DDRA = DDRB = 0;
    LatchA = LatchB = 0;
    std::memset(Clock, 0, sizeof Clock);
    std::memset(Alarm, 0, sizeof Alarm);
    SerialData = 0;
    InterruptData = 0;
    CRA = CRB = 0;
    // Stopping timer B also ends its counting of A's underflows: CRB reads 0, so nothing may run it.
    ARunning = BRunning = BCountsA = false;
    InterruptRequest = 0;
    JoystickA = JoystickB = 0xFF;
    LightPenLevel = 0x10;
    ClockDivider = 0;
    if (Video) Video->SetBank(0);
}

const uint8_t* TCIA::DirectRegister(uint32_t index) const {
    switch (index & 0x0F) {
    case 2: return &DDRA;
    case 3: return &DDRB;
    case 4: return reinterpret_cast<const uint8_t*>(&CounterA);
    case 5: return reinterpret_cast<const uint8_t*>(&CounterA) + 1;
    case 6: return reinterpret_cast<const uint8_t*>(&CounterB);
    case 7: return reinterpret_cast<const uint8_t*>(&CounterB) + 1;
    case 9: return &Clock[1];
    case 10: return &Clock[2];
    case 12: return &SerialData;
    case 14: return &CRA;
    case 15: return &CRB;
    default: return nullptr;
    }
}

uint8_t TCIA::ReadCommon(uint32_t index) {
    switch (index & 0x0F) {
    case 2: return DDRA;
    case 3: return DDRB;
    case 4: return uint8_t(CounterA);
    case 5: return uint8_t(CounterA >> 8);
    case 6: return uint8_t(CounterB);
    case 7: return uint8_t(CounterB >> 8);
    case 8:
    case 9:
    case 10:
    case 11: return Clock[(index & 0x0F) - 8];
    case 12: return SerialData;
    case 13: {
        uint8_t data = InterruptData;
        InterruptData = 0;
        InterruptRequest = 0;
        return data;
    }
    case 14: return CRA;
    case 15: return CRB;
    default: return 0; // the ports belong to the instances
    }
}

void TCIA::WriteCommon(uint32_t index, uint8_t value) {
    switch (index & 0x0F) {
    case 0: PRA = value; break;
    case 1: PRB = value; break;
    case 2: DDRA = value; break;
    case 3: DDRB = value; break;
    case 4: LatchA = int16_t((LatchA & 0xFF00) | value); break;
    case 5:
        LatchA = int16_t((LatchA & 0x00FF) | (value << 8));
        if (!(CRA & 0x01)) CounterA = uint16_t(LatchA);
        break;
    case 6: LatchB = int16_t((LatchB & 0xFF00) | value); break;
    case 7:
        LatchB = int16_t((LatchB & 0x00FF) | (value << 8));
        if (!(CRB & 0x01)) CounterB = uint16_t(LatchB);
        break;
    case 8:
    case 9:
    case 10:
    case 11: {
        static constexpr uint8_t kMask[4] = {0x0F, 0x7F, 0x7F, 0x9F};
        uint32_t n = (index & 0x0F) - 8;
        uint8_t* target = (CRB & 0x80) ? Alarm : Clock;
        target[n] = value & kMask[n];
        break;
    }
    case 12:
        SerialData = value;
        RaiseInterrupt(kSerial);
        break;
    case 13:
        if (value & 0x80) {
            InterruptMask |= value & 0x7F;
            if (InterruptData & InterruptMask & 0x1F) {
                InterruptData |= kAny;
                InterruptRequest = 1;
            }
        } else {
            InterruptMask &= uint8_t(~value);
        }
        break;
    case 14:
        CRA = value & 0xEF;
        if (value & 0x10) CounterA = uint16_t(LatchA);
        ARunning = (value & 0x21) == 0x01;
        AOneShot = (value & 0x08) != 0;
        break;
    case 15:
        CRB = value & 0xEF;
        if (value & 0x10) CounterB = uint16_t(LatchB);
        BRunning = (value & 0x61) == 0x01;
        BCountsA = (value & 0x61) == 0x41;
        BOneShot = (value & 0x08) != 0;
        break;
    }
}

void TCIA::UnderflowB() {
    CounterB = uint16_t(LatchB);
    if (BOneShot) {
        CRB &= 0xFE;
        BRunning = BCountsA = false;
    }
    RaiseInterrupt(kTimerB);
}

void TCIA::Step(int32_t cycles) {
    if (cycles < 0) cycles = 0;
    if (ARunning) {
        int32_t left = int32_t(CounterA) - cycles;
        if (left >= 0) {
            CounterA = uint16_t(left);
        } else {
            // The counter reloads and goes on counting the cycles left over; several underflows in
            // one step latch the interrupt bit once.
            if (AOneShot) {
                CounterA = uint16_t(LatchA);
                CRA &= 0xFE;
                ARunning = false;
            } else {
                CounterA = Reloaded(uint16_t(LatchA), left);
            }
            RaiseInterrupt(kTimerA);
            if (BCountsA) {
                if (CounterB == 0) {
                    UnderflowB();
                    return;
                }
                --CounterB;
            }
        }
    }
    if (BRunning) {
        int32_t left = int32_t(CounterB) - cycles;
        if (left >= 0) {
            CounterB = uint16_t(left);
        } else {
            UnderflowB();
            if (BRunning) CounterB = Reloaded(uint16_t(LatchB), left);
        }
    }
}

void TCIA::StepClock() {
    if (ClockDivider > 0) {
        --ClockDivider;
        return;
    }
    ClockDivider = (CRA & 0x80) ? 4 : 5; // a tenth every 5 frames at 50 Hz, every 6 at 60 Hz
    if (++Clock[0] > 9) {
        Clock[0] = 0;
        if (BcdIncrement(Clock[1], 0x59) && BcdIncrement(Clock[2], 0x59)) {
            uint8_t pm = Clock[3] & 0x80;
            uint8_t hours = Clock[3] & 0x1F;
            if (BcdIncrement(hours, 0x11))
                Clock[3] = pm ^ 0x80;
            else
                Clock[3] = pm | hours;
        }
    }
    if (std::memcmp(Clock, Alarm, sizeof Clock) == 0) RaiseInterrupt(kAlarm);
}

// ---- CIA 1 ----

TCIA1::TCIA1(TVIC* video) : TCIA(video) {
    std::memset(KeyRows, 0xFF, sizeof KeyRows);
    std::memset(KeyColumns, 0xFF, sizeof KeyColumns);
}

uint8_t TCIA1::ReadPortA() const {
    uint8_t value = uint8_t(~DDRA | PRA);
    uint8_t columns = uint8_t(~DDRB | PRB) & JoystickB;
    for (int line = 0; line < 8; ++line)
        if (!(columns & (1u << line))) value &= KeyColumns[line];
    return value & JoystickA;
}

uint8_t TCIA1::ReadPortB() const {
    uint8_t value = uint8_t(~DDRB | PRB);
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
    if (level != LightPenLevel && Video) Video->TriggerLightPen();
    LightPenLevel = level;
}

// ---- CIA 2 ----

TCIA2::TCIA2(TVIC* video) : TCIA(video) {}

uint8_t TCIA2::ReadRegister(uint32_t index) {
    switch (index & 0x0F) {
    case 0: return uint8_t(~DDRA | PRA) & 0x3F; // serial-bus inputs read 0
    case 1: return uint8_t(~DDRB | PRB);
    default: return ReadCommon(index);
    }
}

void TCIA2::WriteRegister(uint32_t index, uint8_t value) {
    WriteCommon(index, value);
    if ((index & 0x0F) == 0 || (index & 0x0F) == 2) UpdateBank();
}

void TCIA2::RaiseInterrupt(uint8_t bits) {
    RequestInterrupt(bits);
}

void TCIA2::UpdateBank() {
    uint32_t lines = uint8_t(~DDRA | PRA) & 3;
    if (Video) Video->SetBank(3 - lines);
}
