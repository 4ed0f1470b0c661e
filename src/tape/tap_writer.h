// Writes programs to tape the way the KERNAL's SAVE does, and the signal as a TAP image.
//
// The KERNAL's format: every block (the 192-byte header, then the program) is written twice, each
// copy after a leader of short pulses and a countdown of sync bytes ($89 .. $81 before the first
// copy, $09 .. $01 before the repeat), and followed by its checksum (the XOR of its bytes) and an
// end-of-data marker. A byte is a marker (long, medium), eight bits from bit 0 up and an odd
// parity bit; a bit is a pair of pulses, short then medium for 0, medium then short for 1. The
// pulses as TAP values (8 cycles each): short $30, medium $42, long $56. The header holds the file
// type (1 a program loaded to BASIC's start, 3 one loaded where it was saved from), the start
// address, the end address (one past the last byte), the name padded with blanks to 16 bytes and
// blanks to its end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TTapeFile {
    std::string Name; // in PETSCII, up to 16 characters
    uint16_t Start = 0x0801;
    std::string Bytes;
    uint8_t Type = 3;
};

struct TTapeLayout {
    uint32_t HeaderLeader = 27136; // short pulses before the header
    uint32_t DataLeader = 5376;    // and before the program
    uint32_t Gap = 79;             // between the two copies of a block
    uint32_t Trailer = 78;         // after the repeat
};

namespace tapewriter {
inline constexpr uint32_t kShort = 0x30 * 8, kMedium = 0x42 * 8, kLong = 0x56 * 8; // cycles
}

// The pulses (cycles from one falling edge to the next) of the files, one after the other.
std::vector<uint32_t> KernalTapePulses(const std::vector<TTapeFile>& files, const TTapeLayout& layout = {});

// A TAP image of version 0, 1 or 2 holding the pulses. A pulse longer than a byte can say is, in
// version 0, one zero byte; in versions 1 and 2 a zero byte and its length in 24 bits.
std::string TapImageFile(const std::vector<uint32_t>& pulses, uint8_t version);
