// TAP images for tests, written by the project's own KERNAL-format tape writer: a program (or
// raw bytes at an address) as the KERNAL's SAVE would put it on tape.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tape/tap_writer.h"

// The pulses of one file of `bytes` loaded to `start`.
inline std::vector<uint32_t> KernalTapeOf(const std::string& name, uint16_t start, const std::string& bytes,
                                          uint8_t type = 3, const TTapeLayout& layout = {}) {
    return KernalTapePulses({TTapeFile{name, start, bytes, type}}, layout);
}

// A TAP image of a PRG file (its first two bytes the load address).
inline std::string KernalTapOfPrg(const std::string& name, const std::string& prg, uint8_t version = 1) {
    const uint16_t start = uint16_t(uint8_t(prg[0]) | uint8_t(prg[1]) << 8);
    return TapImageFile(KernalTapeOf(name, start, prg.substr(2)), version);
}
