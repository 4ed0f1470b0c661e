// Runs the assembler on source text held in the test.
#pragma once
#include "assembler/assembler.h"
#include "support/qiva_stream.h"

#include <cstdint>
#include <string>
#include <vector>

struct TAsmResult {
    bool Ok = false;
    std::vector<uint8_t> File; // the whole program file, load address included
    std::string Errors;        // the raw error text, CR LF after every message

    // The bytes after the two-byte load address.
    std::vector<uint8_t> Body() const {
        return File.size() < 2 ? std::vector<uint8_t>() : std::vector<uint8_t>(File.begin() + 2, File.end());
    }
};

inline TAsmResult AssembleText(const std::string& source, const std::string& baseFolder = "") {
    TAssembler assembler;
    assembler.BaseFolder = baseFolder;
    assembler.SourceText = source;
    TAsmResult r;
    r.Ok = assembler.AssembleSource();
    const std::string file = assembler.Output->GetText();
    r.File.assign(file.begin(), file.end());
    r.Errors = assembler.ErrorText;
    return r;
}

// Code assembled at $1000 (no BASIC section).
inline TAsmResult AssembleCode(const std::string& lines) {
    return AssembleText(".START $1000\n.CODE\n" + lines);
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> v;
    for (int b : values)
        v.push_back(uint8_t(b));
    return v;
}

// The same message repeated once per pass.
inline std::string TimesTen(const std::string& message) {
    std::string s;
    for (int i = 0; i < 10; ++i)
        s += message + "\r\n";
    return s;
}
