// Oscillators of the three voices: 24-bit phase accumulators, the noise shift register and hard
// sync, advanced by whole chunks of cycles.
#pragma once
#include <cstdint>

#include "sound/sid_voice.h"
#include "sound/sid_waveforms.h"

namespace sid {

inline void ShiftNoise(TSIDVoice& v) {
    uint32_t n = v.Noise;
    uint32_t bit0 = ((n >> 22) ^ (n >> 17)) & 1;
    v.Noise = ((n << 1) | bit0) & kNoiseMask;
}

// The noise register shifts two cycles after bit 19 of the accumulator rises (a pipeline of
// detection and the two phases of the shift): the shifts of a clock call are the rises of the
// accumulator as it was two cycles earlier. The offset that takes the accumulator there (plus
// 2^24, which keeps it positive and leaves the edges where they are).
inline uint32_t NoiseShiftLag(const TSIDVoice& v) {
    return 0x1000000u - 2 * v.Frequency;
}

// The shifts of a noise register over a clock call whose accumulator went from `from` by
// `frequency` per cycle, `shifts` rises of bit 19 in all. For noise alone the output it produced
// is averaged over the call: a register clocked faster than the sample rate would otherwise alias
// into the audio band at full strength.
inline void ShiftNoiseOver(TSIDVoice& v, uint64_t from, int32_t cycles, uint32_t shifts) {
    if (v.Waveform != 8) {
        for (uint32_t i = 0; i < shifts; i++)
            ShiftNoise(v);
        if (v.Waveform >= 9) v.Noise &= v.NoiseKeep;
        return;
    }
    // Rising edges of bit 19 lie at k * 2^20 + 2^19; the first one after `from`:
    uint64_t edge = ((((from + 0x80000) >> 20) + 1) << 20) - 0x80000;
    const uint64_t frequency = v.Frequency;
    int64_t sum = 0;
    int32_t at = 0;
    for (uint32_t i = 0; i < shifts; i++, edge += 0x100000) {
        const int32_t cycle = static_cast<int32_t>((edge - from + frequency - 1) / frequency);
        sum += int64_t(NoiseOf(v.Noise)) * (cycle - at);
        at = cycle;
        ShiftNoise(v);
    }
    sum += int64_t(NoiseOf(v.Noise)) * (cycles - at);
    v.NoiseLevel = static_cast<int32_t>(sum / cycles);
}

// While the test bit is held the accumulator stands still and the noise register fills with ones,
// one bit every 83,333 cycles, all of bits 2-22 after 2,000,000 cycles.
inline void ClockTestRefill(TSIDVoice& v, int32_t cycles) {
    if (v.TestTotal <= 0) return;
    v.TestBitCountdown -= cycles;
    if (v.TestBitCountdown <= 0) {
        if (v.TestBitIndex >= 2 && v.TestBitIndex <= 22) v.Noise |= 1u << v.TestBitIndex;
        v.TestBitIndex++;
        v.TestBitCountdown = kTestBitCycles;
    }
    v.TestTotal -= cycles;
    if (v.TestTotal <= 0) {
        v.TestTotal = 0;
        v.Noise |= kNoiseTapBits;
    }
}

// Advances one voice's oscillator by a chunk of cycles.
inline void ClockOscillator(TSIDVoice& v, int32_t cycles) {
    if (v.Test) {
        v.MSBRising = false;
        v.NoiseLevel = -1;
        ClockTestRefill(v, cycles);
        return;
    }
    uint64_t from = v.Accumulator;
    uint64_t to = from + static_cast<uint64_t>(cycles) * v.Frequency;
    v.Accumulator = static_cast<uint32_t>(to) & 0xFFFFFF;
    if (v.MSBWriteBack) [[unlikely]]
        WriteBackMSB(v);
    // Rising edges of bit 23 lie at k * 2^24 + 2^23, those of bit 19 at k * 2^20 + 2^19.
    v.MSBRising = ((to + 0x800000) >> 24) != ((from + 0x800000) >> 24);
    const uint64_t lag = NoiseShiftLag(v);
    uint64_t shifts = ((to + lag + 0x80000) >> 20) - ((from + lag + 0x80000) >> 20);
    v.NoiseLevel = -1;
    if (shifts != 0) ShiftNoiseOver(v, from + lag, cycles, static_cast<uint32_t>(shifts));
}

// Cycles until this voice's bit 23 next rises (for voices that synchronise another voice).
inline int32_t CyclesToRisingEdge(const TSIDVoice& v) {
    uint32_t distance = (v.Accumulator & 0x800000 ? 0x1000000u : 0x800000u) - v.Accumulator;
    return static_cast<int32_t>((distance + v.Frequency - 1) / v.Frequency);
}

// Hard sync after a chunk: a rising bit 23 resets the target's accumulator, unless this voice is
// itself being reset by its own source in the same cycle.
inline void Synchronize(TSIDVoice* voices) {
    bool reset[3];
    for (int i = 0; i < 3; i++) {
        const TSIDVoice& v = voices[i];
        reset[i] = v.MSBRising && v.Target->Sync && !(v.Sync && v.Source->MSBRising);
    }
    for (int i = 0; i < 3; i++)
        if (reset[i]) voices[i].Target->Accumulator = 0;
}

// Advances all three oscillators. Chunks end at every bit-23 edge of a voice that synchronises
// another, so sync happens exactly at the edge's cycle inside a long burst.
inline void ClockOscillators(TSIDVoice* voices, int32_t cycles) {
    bool syncing = voices[0].Sync || voices[1].Sync || voices[2].Sync;
    while (cycles > 0) {
        int32_t chunk = cycles;
        if (syncing) {
            for (int i = 0; i < 3; i++) {
                const TSIDVoice& v = voices[i];
                if (v.Target->Sync && v.Frequency != 0) {
                    int32_t edge = CyclesToRisingEdge(v);
                    if (edge < chunk) chunk = edge;
                }
            }
        }
        for (int i = 0; i < 3; i++)
            ClockOscillator(voices[i], chunk);
        if (syncing) Synchronize(voices);
        cycles -= chunk;
    }
}

} // namespace sid
