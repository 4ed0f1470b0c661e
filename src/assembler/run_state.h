// Working state of one assembler run: created when a run starts, discarded when it ends.
#pragma once
#include "assembler/labels.h"
#include "assembler/macros.h"
#include "assembler/messages.h"
#include "assembler/passes.h"
#include "assembler/source_model.h"
#include "assembler/statements.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class TAsmSection : uint8_t { None = 0, Basic = 1, Code = 2, Data = 3, Const = 4, Macro = 5 };

// A place in the BASIC text where the address of a label goes as five decimal digits.
struct TReference {
    std::string Name; // upper case
    int32_t Address = 0;
    uint8_t Kind = 5;
};

struct TAsmRun {
    static constexpr int32_t kDefaultStart = 2049; // $0801, where BASIC programs live

    std::string BaseFolder;
    TAsmMessages Messages;
    TAssemblerFiles Files;

    int32_t StartAddress = kDefaultStart;
    TAsmSection Section = TAsmSection::None;
    TCodeLines BasicLines, CodeLines;

    TBlockMacroState BlockMacroState;
    TTextMacros TextMacros;
    TMacros BlockMacros;
    TLabels Labels;
    TStatementList Statements;

    std::array<uint8_t, 65536> Image{};
    int64_t LoopWorkLimit = kMaxLoopWork; // work loops may do in the passes
    int32_t HighestAddress = 0;           // one past the highest address written
    int32_t Address = 0;                  // current assembly address; bytes go to Address mod 65536
    std::vector<TReference> References;

    // Moves the address on; past the largest value it wraps round like the 32-bit register it is.
    void Advance(int32_t bytes) { Address = int32_t(uint32_t(Address) + uint32_t(bytes)); }
    // Stores one byte at the current address and moves on.
    void Store(uint8_t value) {
        Image[uint32_t(Address) & 0xFFFF] = value;
        Advance(1);
        if (Address > HighestAddress) HighestAddress = Address;
    }
};
