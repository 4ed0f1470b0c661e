// The 6510 opcode table: every fact about an instruction that the interpreter, the recompiler, the
// assembler, the disassembler and the tests need, one row per opcode. The facts of an operation
// that hold in all its modes (memory access, flow, decimal sensitivity, translation) are written
// once per mnemonic and narrowed per opcode by the mode; nothing is re-derived from mnemonic text.
//
// Cycles are the real 6510 counts, charged to the cycle budget before an instruction runs. Two costs
// vary at run time and are added by whoever executes the instruction: a read through abs,X, abs,Y or
// (zp),Y whose index carries into the next page costs one cycle more (PageCrossCost), and a taken
// branch one more, two when its target lies in another page than the next instruction
// (TakenBranchCycles). Indexed stores and read-modify-write instructions always pay their full count.
// The jams and the emulator's trap instruction cost nothing.
// The ten unnamed jam opcodes ($12, $22 ... $D2) carry a blank mnemonic of three spaces; $02 is
// the named "JAM" and $F2 is "EMU #", the emulator's trap instruction.
#pragma once
#include <array>
#include <cstddef>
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
inline constexpr size_t kAddressModeCount = size_t(TAddressMode::Jam) + 1;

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

// What an instruction does with the memory byte its operand addresses. Immediate operands, the
// stack and the targets of jumps are not data accesses.
enum class TMemoryAccess : uint8_t {
    None,
    Read,
    Write,
    ReadModifyWrite, // reads the byte and writes the result back to it
};

// Where execution goes after an instruction.
enum class TFlow : uint8_t {
    None,      // on to the next instruction
    Branch,    // relative, conditional
    Jump,      // JMP abs, JMP (abs)
    Call,      // JSR: to the target, and back to the next instruction later
    Return,    // RTS, RTI: to an address from the stack
    Interrupt, // BRK through its vector; EMU into the emulator, which may set the PC
    Halt,      // the jams
};

// What an instruction does, whatever its addressing mode: one value per mnemonic. The documented
// operations come first, in alphabetical order, then the undocumented ones and the trap.
// clang-format off
enum class TOperation : uint8_t {
    Adc, And, Asl, Bcc, Bcs, Beq, Bit, Bmi, Bne, Bpl, Brk, Bvc, Bvs, Clc, Cld, Cli, Clv, Cmp, Cpx,
    Cpy, Dec, Dex, Dey, Eor, Inc, Inx, Iny, Jmp, Jsr, Lda, Ldx, Ldy, Lsr, Nop, Ora, Pha, Php, Pla,
    Plp, Rol, Ror, Rti, Rts, Sbc, Sec, Sed, Sei, Sta, Stx, Sty, Tax, Tay, Tsx, Txa, Txs, Tya,
    // undocumented
    Slo, Rla, Sre, Rra, Sax, Lax, Dcp, Isb, Anc, Asr, Arr, Ane, Lxa, Sbx, Sha, Shs, Shx, Shy, Las,
    Jam, // $02 and the ten unnamed jams
    Emu, // the emulator's trap instruction
};
// clang-format on
inline constexpr uint32_t kOperationCount = uint32_t(TOperation::Emu) + 1;

// The mnemonic of an operation ("JAM" for every jam, the unnamed ones included).
std::string_view OperationName(TOperation operation);

// 16 bytes a row: the execution loop and the interpreter index the table with a shift.
struct alignas(16) TOpcodeInfo {
    char Mnemonic[4]; // three letters and a terminating zero; "   " for the unnamed jams
    TOperation Operation;
    TAddressMode Mode;
    uint8_t Length;       // 1-3 bytes
    uint8_t Cycles;       // charged to the cycle budget before the instruction runs
    bool PageCrossCost;   // a read through abs,X, abs,Y or (zp),Y costs one more cycle when the
                          // index carries into the next page
    TMemoryAccess Access; // of the operand's byte
    TFlow Flow;
    bool DecimalSensitive; // the result depends on the D flag
    bool Translated;       // the recompiler emits the instruction; otherwise it is always interpreted
    bool Undocumented;     // not among the 151 opcodes of the 6502's documentation

    std::string_view Name() const { return std::string_view(Mnemonic, 3); }
};

extern const std::array<TOpcodeInfo, 256> OpcodeTable;

// The lowest opcode of an operation in a mode, -1 when there is none (where opcodes share both,
// the lowest is the one the assembler writes).
int FindOpcode(TOperation operation, TAddressMode mode);

// Cycles a taken branch adds: one, and one more when the target lies in another page than the
// instruction after the branch.
constexpr int32_t TakenBranchCycles(uint32_t next, uint32_t target) {
    return ((next ^ target) & 0xFF00) ? 2 : 1;
}
