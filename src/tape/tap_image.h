// TAP images: the cassette's signal as pulse lengths. Header: "C64-TAPE-RAW" at 0, version at $0C
// (0, 1 or 2), platform at $0D, video standard at $0E, data size at $10 (32 bits, little-endian),
// pulses from $14. A non-zero byte is a pulse of that many times 8 cycles. A zero byte is, in
// version 0, a pause longer than 255 units (taken as 256 units, 2,048 cycles); in versions 1 and 2
// it is followed by the pause's exact length in cycles (24 bits). Version 2 stores half waves:
// two values make one pulse.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TTapImage {
    uint8_t Version = 0;
    std::vector<uint32_t> Pulses; // in cycles, from one falling edge of the read line to the next
    bool SizeRepaired = false;    // the header's data size disagreed with the file's
};

// True when the file starts with the TAP signature.
bool HasTapSignature(const std::string& head);

// Reads the image. False with the reason for a missing signature, a cut header, an unknown
// version or an image without pulses. A data size larger than the file holds is taken as the
// file's (SizeRepaired); a pause cut by the file's end ends the tape.
bool ParseTap(const std::string& file, TTapImage& image, std::string& problem);

// Reads and parses a TAP file; the problem names the file ("game.tap is a damaged TAP image: ...").
bool ReadTapFile(const std::string& fileName, TTapImage& image, std::string& problem);
