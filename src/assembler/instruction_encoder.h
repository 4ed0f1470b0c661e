// 6502 instruction encoding over the processor's opcode table.
//
// The addressing mode follows from the shape of the operand tree and, for the modes that exist
// in a zero-page and an absolute form, from the operand's value alone: 0-255 takes the zero-page
// form. Where several opcodes share a mnemonic and a mode, the lowest opcode is used.
#pragma once
#include "assembler/term.h"
#include "cpu/opcode_table.h"

#include <array>
#include <cstdint>
#include <string_view>

class TAsmMessages;
class TLabels;

// One mnemonic of the opcode table with its lowest opcode per mode (-1 where there is none).
struct TMnemonic {
    char Name[4] = {};
    std::array<int16_t, kAddressModeCount> Opcode{};
};

// The row of a mnemonic (upper case), or nullptr when the word is no mnemonic.
const TMnemonic* FindMnemonic(std::string_view upperName);

struct TEncodedInstruction {
    bool Ok = false;
    uint8_t Opcode = 0xFF;
    int32_t Operand = 0;
    uint8_t Length = 1;
};

// ASL, LSR, ROL or ROR with the operand A while no label is named A: the accumulator form.
bool IsAccumulatorOperand(const TMnemonic& mnemonic, const TTerm* operand, const TLabels& labels);

TEncodedInstruction EncodeInstruction(const TMnemonic& mnemonic, const TTerm* operand, int32_t currentAddress,
                                      const TLabels& labels, TAsmMessages& messages);
