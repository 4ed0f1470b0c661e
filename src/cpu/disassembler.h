// 6502 disassembly, one instruction per line, in the syntax the assembler reads: the mnemonic of
// the opcode table, then the operand as the addressing mode writes it ("LDA ($12),Y", "ASL A",
// "JMP ($1234)"); a branch shows its target. Undocumented opcodes are named as the table names
// them; the ten unnamed jams show as JAM. All numbers are hexadecimal with "$", upper case.
#pragma once
#include <array>
#include <cstdint>
#include <string>

// The bytes of one instruction: the opcode and the two bytes after it (those beyond the
// instruction's length are not looked at).
using TInstructionBytes = std::array<uint8_t, 3>;

// Mnemonic and operand of the instruction at address: "LDA #$01".
std::string DisassembleInstruction(uint16_t address, const TInstructionBytes& bytes);

// A listing line: address, the instruction's bytes and its text: "C000  A9 01     LDA #$01".
std::string DisassembleLine(uint16_t address, const TInstructionBytes& bytes);
