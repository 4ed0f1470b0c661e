// The statement list that the parser builds and the passes visit.
#pragma once
#include "assembler/term.h"

#include <cstdint>
#include <vector>

struct TMnemonic;

enum class TStatementKind : uint8_t {
    Instruction = 1,
    Label = 2,
    Origin = 3,
    Byte = 4,
    Word = 5,
    Conditional = 6,
    Loop = 7,
};

struct TStatement {
    TStatementKind Kind = TStatementKind::Instruction;
    int32_t FileIndex = 0; // index in the source list
    int32_t LineNumber = 0;
    TTermPtr Expression;                 // operand, value, origin or condition; may be absent
    const TMnemonic* Mnemonic = nullptr; // instruction: its row of the opcode index
    int32_t LabelIndex = -1;             // label: index in the label table
    std::vector<TStatement> Inner;       // conditional: done when true; loop: the body
    std::vector<TStatement> Else;        // conditional: done when false
    mutable int32_t Cost = 0;            // work units of one visit, worked out on first use
    // The first name in the expression that no label carries, looked up on first use (labels are
    // all made before the passes).
    mutable const TTerm* UnknownName = nullptr;
    mutable bool NamesChecked = false;
};

using TStatementList = std::vector<TStatement>;
