// Builds T64 archives for tests: the header, one directory entry per program (its declared end
// address may be wrong on purpose) and the programs' bytes, back to back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct T64Program {
    std::string name;
    uint16_t start = 0x0801;
    uint32_t end = 0; // as written into the directory; 0: the right one
    std::string bytes;
};

inline std::string MakeT64(const std::vector<T64Program>& programs, uint16_t slots = 0,
                           const char* signature = "C64S tape image file") {
    if (slots < programs.size()) slots = uint16_t(programs.size());
    auto word = [](std::string& s, size_t at, uint32_t v) {
        s[at] = char(v & 0xFF);
        s[at + 1] = char((v >> 8) & 0xFF);
    };
    std::string file(64 + 32 * size_t(slots), '\0');
    file.replace(0, std::string(signature).size(), signature);
    word(file, 0x20, 0x0101);
    word(file, 0x22, slots);
    word(file, 0x24, uint32_t(programs.size()));
    file.replace(0x28, 24, std::string("TEST TAPE") + std::string(15, ' '));
    for (size_t i = 0; i < programs.size(); ++i) {
        const T64Program& p = programs[i];
        const size_t at = 64 + 32 * i;
        file[at] = 1;
        file[at + 1] = char(0x82);
        word(file, at + 2, p.start);
        word(file, at + 4, p.end ? p.end : p.start + p.bytes.size());
        word(file, at + 8, uint32_t(file.size()));
        word(file, at + 10, uint32_t(file.size()) >> 16);
        std::string name = p.name + std::string(16, ' ');
        file.replace(at + 16, 16, name.substr(0, 16));
        file += p.bytes;
    }
    return file;
}
