// CRT cartridge images: a header and CHIP packets, all numbers big-endian.
// Header: signature "C64 CARTRIDGE   " at 0, header length at $10 (32 bits, normally $40),
// version at $14, hardware type at $16, the EXROM and GAME lines at $18 and $19 (0: the line is
// asserted, pulled low), name at $20 (32 bytes). CHIP packet: "CHIP", packet length (32 bits,
// header included), chip type (0 ROM, 1 RAM, 2 flash), bank number, load address, data size,
// then the data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TCrtChip {
    uint16_t Type = 0;
    uint16_t Bank = 0;
    uint16_t Load = 0;
    std::string Data;
};

struct TCrtImage {
    uint16_t HardwareType = 0;
    bool ExromAsserted = false; // the header's line values at power-on
    bool GameAsserted = false;
    std::string Name;
    std::vector<TCrtChip> Chips;
};

// True when the file starts with the CRT signature.
bool HasCrtSignature(const std::string& head);

// Reads the image. False with the reason in `problem` for a missing signature, a cut header, a
// damaged CHIP packet, a chip that leaves the cartridge space or an image without chips.
bool ParseCrt(const std::string& file, TCrtImage& image, std::string& problem);

// The hardware type's name ("Ocean type 1"), or "" for a number this table does not know.
const char* CrtTypeName(uint16_t type);
