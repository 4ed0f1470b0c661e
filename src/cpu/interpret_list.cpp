// The interpret list: opcodes the execution loop always leaves to the interpreter. The host reads
// them from "opcodestointerpret.txt" beside the program.
#include <cstdio>
#include <string>

#include "cpu/recompiler.h"

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// "nn" or "$nn": a hexadecimal opcode; -1 when the digits do not parse or exceed 255.
int ParseHex(std::string_view digits) {
    if (digits.empty()) return -1;
    int value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + d;
    }
    return value <= 255 ? value : -1;
}

} // namespace

void TRecompiler::ClearInterpretList() {
    for (bool& b : InterpretList)
        b = false;
    ForgetMemo(); // remembered translations may hold bodies of opcodes now translated
}

void TRecompiler::AddInterpretWords(std::string_view line) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            i++;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            i++;
        if (i == start) break;
        std::string word(line.substr(start, i - start));
        for (char& c : word)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        int opcode = -1;
        if (word.size() == 2) {
            opcode = ParseHex(word);
        } else if (word.size() == 3 && word[0] == '$') {
            opcode = ParseHex(std::string_view(word).substr(1));
        } else if (word == "ALL") {
            for (bool& b : InterpretList)
                b = true;
        } else if (word.size() == 3) {
            for (uint32_t op = 0; op < 256; op++)
                if (OpcodeTable[op].Name() == word) InterpretList[op] = true;
        }
        if (opcode >= 0) InterpretList[opcode] = true;
    }
    ForgetMemo();
}

bool TRecompiler::LoadInterpretList(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string line;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            AddInterpretWords(line);
            line.clear();
        } else {
            line += char(c);
        }
    }
    AddInterpretWords(line);
    std::fclose(f);
    return true;
}
