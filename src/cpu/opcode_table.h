// The 6510 opcode table: mnemonic, addressing mode, instruction length and the cycles charged.
//
// One table serves the interpreter, the recompiler, the assembler and any disassembler. The cycle
// counts are what the emulation charges before an instruction runs: base counts only (a taken
// branch costs nothing extra), and several undocumented opcodes really are charged 0.
// The ten unnamed jam opcodes ($12, $22 ... $D2) carry a blank mnemonic of three spaces; $02 is
// the named "JAM" and $F2 is "EMU #", the emulator's trap instruction.
#pragma once
#include <cstdint>
#include <string_view>

enum class TAddressMode : uint8_t {
    Implied,     // 1 byte
    Accumulator, // 1 byte: ASL, LSR, ROL, ROR on A
    Immediate,   // #nn
    ZeroPage,    // nn
    ZeroPageX,   // nn,X (wraps in page 0)
    ZeroPageY,   // nn,Y (wraps in page 0)
    IndirectX,   // (nn,X)
    IndirectY,   // (nn),Y
    Relative,    // branch offset
    Absolute,    // nnnn
    AbsoluteX,   // nnnn,X
    AbsoluteY,   // nnnn,Y
    Indirect,    // (nnnn), JMP only
    Jam,         // the unnamed jam opcodes: 1 byte, no operand
};

// Bytes taken by an instruction in this mode, opcode included.
constexpr uint8_t AddressModeLength(TAddressMode mode) {
    switch (mode) {
    case TAddressMode::Implied:
    case TAddressMode::Accumulator:
    case TAddressMode::Jam: return 1;
    case TAddressMode::Absolute:
    case TAddressMode::AbsoluteX:
    case TAddressMode::AbsoluteY:
    case TAddressMode::Indirect: return 3;
    default: return 2;
    }
}

struct TOpcodeInfo {
    char Mnemonic[4]; // three letters and a terminating zero; "   " for the unnamed jams
    TAddressMode Mode;
    uint8_t Length;     // 1-3 bytes
    uint8_t Cycles;     // charged to the cycle budget before the instruction runs
    bool PageCrossCost; // an interpreted read through abs,X, abs,Y or (zp),Y costs one more cycle
                        // when the index carries into the next page

    std::string_view Name() const { return std::string_view(Mnemonic, 3); }
};

extern const TOpcodeInfo OpcodeTable[256];
