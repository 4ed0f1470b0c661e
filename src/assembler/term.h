// Assembler expressions: parsing source text into TTerm trees and evaluating them.
//
// A tree also records the operand syntax of 6502 instructions ('#', '<', '>', parentheses and the
// ",X" / ",Y" suffixes) so that the encoder can pick the addressing mode from its shape;
// evaluation ignores those marks. Values are signed 32-bit and wrap on overflow.
//
// Precedence, lowest first: comparisons, shifts, '&' '^' '|', '+' '-', '*' '/' '%'. The unary
// operators '-', '!', '#', '<' and '>' apply to the whole expression that follows them, so
// -1+2 is -3 and #<label+1 takes the low byte of label+1.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class TAsmMessages;
class TLabels;

enum class TTermKind : uint8_t {
    Constant,
    Identifier,
    CharConstant,
    CurrentAddress,
    Parentheses,
    Immediate,
    LowByte,
    HighByte,
    IndexX,
    IndexY,
    Negate,
    Complement,
    Add,
    Subtract,
    Multiply,
    Divide,
    Remainder,
    And,
    Xor,
    Or,
    ShiftLeft,
    ShiftRight,
    GreaterEqual,
    LessEqual,
    NotEqual,
    Greater,
    Less,
    Equal,
};

struct TTerm {
    TTermKind Kind = TTermKind::Constant;
    std::string Name;                // identifier: upper case
    std::string Text;                // character constant: the bytes after the character-set mapping
    int32_t Value = 0;               // constant, and character constant (the bytes combined)
    std::unique_ptr<TTerm> Left;     // operand of a unary node, left operand of a binary node
    std::unique_ptr<TTerm> Right;    // right operand of a binary node
    mutable int32_t LabelIndex = -1; // identifier: remembered once the label has been found
};

using TTermPtr = std::unique_ptr<TTerm>;

// Parses an expression from the front of `text` and removes what it consumed. With `indexFlag`
// the top level accepts the ",X" / ",Y" suffixes. Returns no tree when nothing could be read and,
// once the run has any message, always.
TTermPtr ParseTerm(std::string& text, bool indexFlag, TAsmMessages& messages);

// The value of a tree; an absent tree is 0, and so is a name that no label carries.
int32_t EvaluateTerm(const TTerm* term, const TLabels& labels, int32_t currentAddress);

// The first identifier in the tree that no label carries, or null.
const TTerm* FindUnknownName(const TTerm* term, const TLabels& labels);

// A constant node, as data directives make for the bytes of a quoted string.
TTermPtr MakeConstantTerm(int32_t value);

// The character-set mapping of quoted text in expressions: source byte (AND 127) to C64 byte.
uint8_t AsmCharacterCode(uint8_t sourceByte);
