#include "cpu/disassembler.h"

#include <cstdio>

#include "cpu/opcode_table.h"

std::string DisassembleInstruction(uint16_t address, const TInstructionBytes& bytes) {
    const TOpcodeInfo& info = OpcodeTable[bytes[0]];
    const uint32_t zp = bytes[1];
    const uint32_t word = bytes[1] | uint32_t(bytes[2]) << 8;
    char operand[16] = "";
    switch (info.Mode) {
    case TAddressMode::Implied:
    case TAddressMode::Jam: break;
    case TAddressMode::Accumulator: std::snprintf(operand, sizeof operand, " A"); break;
    case TAddressMode::Immediate: std::snprintf(operand, sizeof operand, " #$%02X", zp); break;
    case TAddressMode::ZeroPage: std::snprintf(operand, sizeof operand, " $%02X", zp); break;
    case TAddressMode::ZeroPageX: std::snprintf(operand, sizeof operand, " $%02X,X", zp); break;
    case TAddressMode::ZeroPageY: std::snprintf(operand, sizeof operand, " $%02X,Y", zp); break;
    case TAddressMode::IndirectX: std::snprintf(operand, sizeof operand, " ($%02X,X)", zp); break;
    case TAddressMode::IndirectY: std::snprintf(operand, sizeof operand, " ($%02X),Y", zp); break;
    case TAddressMode::Relative: {
        const uint32_t target = (address + 2u + uint32_t(int8_t(bytes[1]))) & 0xFFFF;
        std::snprintf(operand, sizeof operand, " $%04X", target);
        break;
    }
    case TAddressMode::Absolute: std::snprintf(operand, sizeof operand, " $%04X", word); break;
    case TAddressMode::AbsoluteX: std::snprintf(operand, sizeof operand, " $%04X,X", word); break;
    case TAddressMode::AbsoluteY: std::snprintf(operand, sizeof operand, " $%04X,Y", word); break;
    case TAddressMode::Indirect: std::snprintf(operand, sizeof operand, " ($%04X)", word); break;
    }
    return std::string(OperationName(info.Operation)) + operand;
}

std::string DisassembleLine(uint16_t address, const TInstructionBytes& bytes) {
    char line[24];
    int n = std::snprintf(line, sizeof line, "%04X ", address);
    for (uint32_t i = 0; i < 3; i++) {
        if (i < OpcodeTable[bytes[0]].Length)
            n += std::snprintf(line + n, sizeof line - size_t(n), " %02X", bytes[i]);
        else
            n += std::snprintf(line + n, sizeof line - size_t(n), "   ");
    }
    return std::string(line, size_t(n)) + "  " + DisassembleInstruction(address, bytes);
}
