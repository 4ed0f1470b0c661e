// One SID voice: oscillator, waveform selector and envelope, plus the state the mixer keeps per voice.
// The three voices form a ring: each knows its sync/ring source (the previous voice) and its sync
// target (the next voice); voice 1's source is voice 3.
#pragma once
#include <cstdint>

namespace sid {
struct TCombinedWaves;

constexpr int32_t kClockHz = 985248; // PAL processor clock

// Envelope states.
constexpr int32_t kAttack = 1;
constexpr int32_t kDecaySustain = 2;
constexpr int32_t kRelease = 4;

constexpr uint32_t kNoiseMask = 0x7FFFFF;    // 23-bit shift register
constexpr uint32_t kNoiseTapBits = 0x7FFFFC; // bits 2-22, filled while the test bit is held
// After a reset the shift register holds all ones and is clocked once as the reset line falls, the
// test-or-reset input making the new bit 0 a zero.
constexpr uint32_t kNoiseAfterReset = 0x7FFFFE;
// At power-on the accumulator's even bits are high; a reset leaves the accumulator alone.
constexpr uint32_t kAccumulatorAtPowerOn = 0x555555;
constexpr int32_t kTestTotalCycles = 2000000; // test held this long fills all of bits 2-22
constexpr int32_t kTestBitCycles = 83333;     // one noise bit per this many cycles while test is held
constexpr int32_t kFadeBitCycles = 83333;     // the held output of waveform 0 loses one bit per this
// Noise register bits that reach the waveform output (bits 22, 20, 16, 13, 11, 7, 4, 2).
constexpr uint32_t kNoiseOutputBits =
    (1u << 22) | (1u << 20) | (1u << 16) | (1u << 13) | (1u << 11) | (1u << 7) | (1u << 4) | (1u << 2);

// On the 6581 the sawtooth's top line is wired to the accumulator's bit 23, so a sawtooth combined
// with another waveform pulls that bit low wherever the combination's bit 11 is low.
inline bool WritesBackMSB(uint32_t waveform) {
    return (waveform & 2) && (waveform & 0xD);
}

} // namespace sid

struct TSIDVoice {
    TSIDVoice* Source = nullptr;                // previous voice: sync and ring source
    TSIDVoice* Target = nullptr;                // next voice: the voice this one synchronises
    const sid::TCombinedWaves* Waves = nullptr; // combined-waveform tables of the chip model

    bool VoiceOn = true; // voice 3 can be switched off (bit 7 of $D418) when not filtered
    bool Gate = false;   // control register bits 0-3
    bool Sync = false;
    bool Ring = false;
    bool Test = false;
    bool MSBRising = false; // accumulator bit 23 rose in the last oscillator step
    bool Filtered = false;  // routed through the filter ($D417)
    bool Counting = false;  // envelope may count; off once the counter reached 0, on at gate on
    // 6581, sawtooth with another waveform: a low output bit 11 pulls the accumulator's bit 23 low.
    bool MSBWriteBack = false;
    // Waveform value the voice's DAC makes no signal at: the middle on the 8580, $380 on the 6581,
    // whose voices so carry a DC offset that follows the envelope (the thump of a note).
    int32_t WaveZero = 0x380;

    uint32_t Waveform = 0;                             // control register bits 4-7
    uint32_t Accumulator = sid::kAccumulatorAtPowerOn; // 24-bit phase
    uint32_t Frequency = 0;                            // 16 bits
    uint32_t PulseWidth = 0;                           // 12 bits
    uint32_t PulseCompare = 0;                         // pulse width << 12, compared with the accumulator
    uint32_t Noise = 0;                                // 23-bit shift register
    uint32_t NoiseKeep = ~0u; // noise combined with others: the register bits the output leaves
    // Noise alone that shifted during the last clock call: the mean of its output values over the
    // call, weighted by cycles (what the sound output hears); -1 when it did not shift.
    int32_t NoiseLevel = -1;

    int32_t TestTotal = 0;        // noise refill while test is held: cycles until all bits are set,
    int32_t TestBitCountdown = 0; // cycles until the next bit,
    int32_t TestBitIndex = 0;     // and the bit it sets

    int32_t EnvelopeState = sid::kRelease;
    uint32_t EnvelopeCounter = 0; // 0-255
    int32_t EnvelopeOutput = 0;   // the counter as the mixer sees it
    int32_t RateCounter = 0;      // 15 bits
    int32_t RatePeriod = 9;
    int32_t ExpCounter = 0;
    int32_t ExpPeriod = 1;
    uint32_t Attack = 0, Decay = 0, Sustain = 0, Release = 0;
    uint32_t SustainLevel = 0; // sustain * 17

    int32_t Output = 0;       // waveform value of the last clock call (the mixer uses it one call late)
    int32_t HeldOutput = 0;   // last value any waveform produced; held and faded under waveform 0
    int32_t LastWaveform = 0; // waveform of the last clock call
    int32_t FadeMask = 0;     // next bit the fade clears from the held output
    int32_t FadeCountdown = 0;
    int32_t ClockCycles = 0; // cycles of the current clock call, for the fade
};
