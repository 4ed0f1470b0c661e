// ADSR envelope of one voice, clocked in bursts: it jumps from one rate-counter step to the next.
//
// A 15-bit rate counter counts cycles up to the period of the current phase; each time it gets
// there an envelope step happens. In decay and release an exponential counter further divides the
// steps (1, 2, 4, 8, 16 or 30 depending on the level) to approximate an exponential curve.
#pragma once
#include <cstdint>

#include "sound/sid_tables.h"
#include "sound/sid_voice.h"

namespace sid {

// One envelope step (the rate counter reached the period).
inline void EnvelopeStep(TSIDVoice& v) {
    v.ExpCounter++;
    if (v.EnvelopeState != kAttack && v.ExpCounter != v.ExpPeriod) return;
    v.ExpCounter = 0;
    if (!v.Counting) return;
    switch (v.EnvelopeState) {
    case kAttack:
        v.EnvelopeCounter = (v.EnvelopeCounter + 1) & 0xFF;
        if (v.EnvelopeCounter == 0xFF) {
            v.EnvelopeState = kDecaySustain;
            v.RatePeriod = kRatePeriods[v.Decay];
        }
        break;
    case kDecaySustain:
        if (v.EnvelopeCounter != v.SustainLevel) v.EnvelopeCounter--;
        break;
    case kRelease: v.EnvelopeCounter = (v.EnvelopeCounter - 1) & 0xFF; break;
    }
    v.EnvelopeOutput = static_cast<int32_t>(v.EnvelopeCounter);
    if (uint8_t period = kExpPeriodAt[v.EnvelopeCounter]) v.ExpPeriod = period;
    if (v.EnvelopeCounter == 0) v.Counting = false;
}

// Adds cycles to the rate counter without passing a step.
inline void EnvelopeIdle(TSIDVoice& v, int32_t cycles) {
    v.RateCounter += cycles;
    // The counter wraps at 15 bits and skips one value when it does.
    if (v.RateCounter & 0x8000) v.RateCounter = (v.RateCounter + 1) & 0x7FFF;
}

// The envelope cannot change until a register write: it holds at 0, or at the sustain level.
inline bool EnvelopeFrozen(const TSIDVoice& v) {
    return !v.Counting || (v.EnvelopeState == kDecaySustain && v.EnvelopeCounter == v.SustainLevel);
}

// Quotient of value / divisor, leaving the remainder in value. Bursts are short next to most
// periods, so subtracting usually beats dividing.
inline int32_t SmallQuotient(int32_t& value, int32_t divisor) {
    if (value < divisor) return 0;
    if (value < 4 * divisor) {
        int32_t q = 0;
        for (; value >= divisor; value -= divisor)
            q++;
        return q;
    }
    int32_t q = value / divisor;
    value -= q * divisor;
    return q;
}

// Takes the envelope steps that fall into a burst (cycles >= step).
inline void ClockEnvelopeSteps(TSIDVoice& v, int32_t cycles, int32_t step) {
    if (EnvelopeFrozen(v) && v.ExpCounter < v.ExpPeriod) {
        // Only the counters move: take all steps at once.
        cycles -= step;
        int32_t steps = 1 + SmallQuotient(cycles, v.RatePeriod);
        v.RateCounter = cycles;
        int32_t exp = v.ExpCounter + steps;
        int32_t expSteps = SmallQuotient(exp, v.ExpPeriod);
        v.ExpCounter = v.EnvelopeState == kAttack ? 0 : exp;
        if (expSteps > 0 && v.Counting) { // a held sustain level: output and period settle
            v.EnvelopeOutput = static_cast<int32_t>(v.EnvelopeCounter);
            if (uint8_t period = kExpPeriodAt[v.EnvelopeCounter]) v.ExpPeriod = period;
        }
        return;
    }
    while (cycles >= step) {
        cycles -= step;
        v.RateCounter = 0;
        EnvelopeStep(v);
        step = v.RatePeriod;
    }
    if (cycles > 0) EnvelopeIdle(v, cycles);
}

inline void ClockEnvelope(TSIDVoice& v, int32_t cycles) {
    int32_t step = v.RatePeriod - v.RateCounter;
    if (step > cycles) {
        v.RateCounter += cycles; // stays below the period, far from bit 15
        return;
    }
    if (step <= 0) step += 0x7FFF;
    if (cycles < step)
        EnvelopeIdle(v, cycles);
    else
        ClockEnvelopeSteps(v, cycles, step);
}

} // namespace sid
