// The 16 waveform selections of a voice: value 0-4095 from the oscillator's current state.
#pragma once
#include <cstdint>

#include "sound/sid_voice.h"

namespace sid {

using TWaveFunction = int32_t (*)(TSIDVoice& voice);

// Indexed by the control register's high nibble. Waveform 0 returns the held output, faded by the
// voice's ClockCycles; waveforms 9-15 (noise with others) also clear the noise output bits.
extern const TWaveFunction kWaveFunctions[16];

} // namespace sid
