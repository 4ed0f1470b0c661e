// Cartridge fixtures for tests: 6502 code assembled by the project's assembler, wrapped as a CRT
// image (header, one CHIP packet per chip).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "support/qiva_stream.h"

struct CrtChip {
    uint16_t bank = 0;
    uint16_t load = 0x8000;
    std::string data;
};

// The assembled block without its load address, padded with $FF to `size` bytes (0: as it is).
inline std::string AssembleBlock(const std::string& source, size_t size = 0) {
    TQivaStream in, out;
    in.Write(source.data(), int32_t(source.size()));
    in.Seek(0);
    if (!AssembleStreams(&in, &out, "") || out.Size() < 2) return {};
    std::string program(size_t(out.Size()), '\0');
    out.Seek(0);
    out.Read(program.data(), out.Size());
    program.erase(0, 2);
    if (size > program.size()) program.resize(size, '\xFF');
    return program;
}

// exrom and game as the header stores them: 0 asserts the line.
inline std::string MakeCrt(uint16_t type, uint8_t exrom, uint8_t game, const std::vector<CrtChip>& chips,
                           uint32_t headerLength = 0x40) {
    auto put16 = [](std::string& s, uint32_t v) {
        s += char(v >> 8);
        s += char(v & 0xFF);
    };
    std::string file = "C64 CARTRIDGE   ";
    put16(file, headerLength >> 16);
    put16(file, headerLength & 0xFFFF);
    put16(file, 0x0100);
    put16(file, type);
    file += char(exrom);
    file += char(game);
    file += std::string(6, '\0');
    file += "TEST CARTRIDGE" + std::string(18, '\0');
    for (const CrtChip& chip : chips) {
        file += "CHIP";
        const uint32_t length = 0x10 + uint32_t(chip.data.size());
        put16(file, length >> 16);
        put16(file, length & 0xFFFF);
        put16(file, 0);
        put16(file, chip.bank);
        put16(file, chip.load);
        put16(file, uint32_t(chip.data.size()));
        file += chip.data;
    }
    return file;
}
