#include "cpu/opcode_table.h"

#include <array>

namespace {
using M = TAddressMode;
using O = TOperation;
using A = TMemoryAccess;
using F = TFlow;

// The facts of an operation that hold in every addressing mode: one row per mnemonic, in the
// order of TOperation. Access is that of the memory modes (an immediate, the accumulator and
// implied operands touch no data byte).
struct TOperationInfo {
    char Name[4];
    TMemoryAccess Access;
    TFlow Flow;
    bool DecimalSensitive;
    // Left to the interpreter: undocumented instructions whose results take more than a few x86
    // instructions, the decimal ones but ADC and SBC (frequent: their slots hand decimal mode to
    // the interpreter at run time), the trap, and CLI, PLP and RTI, which may release a pending IRQ
    // (the interpreter ends the run where the 6510 takes it).
    bool Translated;
};

// clang-format off
constexpr TOperationInfo kOperations[kOperationCount] = {
    //       access                flow          decimal translated
    {"ADC", A::Read,            F::None,      true,  true},
    {"AND", A::Read,            F::None,      false, true},
    {"ASL", A::ReadModifyWrite, F::None,      false, true},
    {"BCC", A::None,            F::Branch,    false, true},
    {"BCS", A::None,            F::Branch,    false, true},
    {"BEQ", A::None,            F::Branch,    false, true},
    {"BIT", A::Read,            F::None,      false, true},
    {"BMI", A::None,            F::Branch,    false, true},
    {"BNE", A::None,            F::Branch,    false, true},
    {"BPL", A::None,            F::Branch,    false, true},
    {"BRK", A::None,            F::Interrupt, false, true},
    {"BVC", A::None,            F::Branch,    false, true},
    {"BVS", A::None,            F::Branch,    false, true},
    {"CLC", A::None,            F::None,      false, true},
    {"CLD", A::None,            F::None,      false, true},
    {"CLI", A::None,            F::None,      false, false},
    {"CLV", A::None,            F::None,      false, true},
    {"CMP", A::Read,            F::None,      false, true},
    {"CPX", A::Read,            F::None,      false, true},
    {"CPY", A::Read,            F::None,      false, true},
    {"DEC", A::ReadModifyWrite, F::None,      false, true},
    {"DEX", A::None,            F::None,      false, true},
    {"DEY", A::None,            F::None,      false, true},
    {"EOR", A::Read,            F::None,      false, true},
    {"INC", A::ReadModifyWrite, F::None,      false, true},
    {"INX", A::None,            F::None,      false, true},
    {"INY", A::None,            F::None,      false, true},
    {"JMP", A::None,            F::Jump,      false, true},
    {"JSR", A::None,            F::Call,      false, true},
    {"LDA", A::Read,            F::None,      false, true},
    {"LDX", A::Read,            F::None,      false, true},
    {"LDY", A::Read,            F::None,      false, true},
    {"LSR", A::ReadModifyWrite, F::None,      false, true},
    {"NOP", A::None,            F::None,      false, true}, // but abs,X: see Op
    {"ORA", A::Read,            F::None,      false, true},
    {"PHA", A::None,            F::None,      false, true},
    {"PHP", A::None,            F::None,      false, true},
    {"PLA", A::None,            F::None,      false, true},
    {"PLP", A::None,            F::None,      false, false},
    {"ROL", A::ReadModifyWrite, F::None,      false, true},
    {"ROR", A::ReadModifyWrite, F::None,      false, true},
    {"RTI", A::None,            F::Return,    false, false},
    {"RTS", A::None,            F::Return,    false, true},
    {"SBC", A::Read,            F::None,      true,  true},
    {"SEC", A::None,            F::None,      false, true},
    {"SED", A::None,            F::None,      false, true},
    {"SEI", A::None,            F::None,      false, true},
    {"STA", A::Write,           F::None,      false, true},
    {"STX", A::Write,           F::None,      false, true},
    {"STY", A::Write,           F::None,      false, true},
    {"TAX", A::None,            F::None,      false, true},
    {"TAY", A::None,            F::None,      false, true},
    {"TSX", A::None,            F::None,      false, true},
    {"TXA", A::None,            F::None,      false, true},
    {"TXS", A::None,            F::None,      false, true},
    {"TYA", A::None,            F::None,      false, true},
    {"SLO", A::ReadModifyWrite, F::None,      false, true},
    {"RLA", A::ReadModifyWrite, F::None,      false, true},
    {"SRE", A::ReadModifyWrite, F::None,      false, true},
    {"RRA", A::ReadModifyWrite, F::None,      true,  false},
    {"SAX", A::Write,           F::None,      false, true},
    {"LAX", A::Read,            F::None,      false, true},
    {"DCP", A::ReadModifyWrite, F::None,      false, true},
    {"ISB", A::ReadModifyWrite, F::None,      true,  false},
    {"ANC", A::None,            F::None,      false, true},
    {"ASR", A::None,            F::None,      false, true},
    {"ARR", A::None,            F::None,      true,  false},
    {"ANE", A::None,            F::None,      false, true},
    {"LXA", A::None,            F::None,      false, false},
    {"SBX", A::None,            F::None,      false, false},
    {"SHA", A::Write,           F::None,      false, false},
    {"SHS", A::Write,           F::None,      false, false},
    {"SHX", A::Write,           F::None,      false, false},
    {"SHY", A::Write,           F::None,      false, false},
    {"LAS", A::Read,            F::None,      false, false},
    {"JAM", A::None,            F::Halt,      false, true},
    {"EMU", A::None,            F::Interrupt, false, false},
};
// clang-format on

constexpr bool NoDataByte(M mode) {
    return mode == M::Implied || mode == M::Accumulator || mode == M::Immediate || mode == M::Relative ||
           mode == M::Jam;
}

// One opcode: the operation's facts, narrowed by the mode and the opcode.
constexpr TOpcodeInfo Op(O operation, M mode, uint8_t cycles) {
    const TOperationInfo& o = kOperations[uint32_t(operation)];
    TMemoryAccess access = NoDataByte(mode) ? A::None : o.Access;
    if (operation == O::Nop && mode == M::AbsoluteX) access = A::Read; // the other NOPs read nothing
    const bool indexed = mode == M::AbsoluteX || mode == M::AbsoluteY || mode == M::IndirectY;
    const bool unnamed = mode == M::Jam;
    return {{unnamed ? ' ' : o.Name[0], unnamed ? ' ' : o.Name[1], unnamed ? ' ' : o.Name[2], 0},
            operation,
            mode,
            AddressModeLength(mode),
            cycles,
            indexed && access == A::Read,
            access,
            o.Flow,
            o.DecimalSensitive,
            o.Translated,
            false};
}

// The rows of the table by opcode.
using enum TOperation;
constexpr TOpcodeInfo kRows[256] = {
    Op(Brk, M::Implied, 7),     // $00
    Op(Ora, M::IndirectX, 6),   // $01
    Op(Jam, M::Implied, 0),     // $02
    Op(Slo, M::IndirectX, 8),   // $03
    Op(Nop, M::ZeroPage, 3),    // $04
    Op(Ora, M::ZeroPage, 3),    // $05
    Op(Asl, M::ZeroPage, 5),    // $06
    Op(Slo, M::ZeroPage, 5),    // $07
    Op(Php, M::Implied, 3),     // $08
    Op(Ora, M::Immediate, 2),   // $09
    Op(Asl, M::Accumulator, 2), // $0A
    Op(Anc, M::Immediate, 2),   // $0B
    Op(Nop, M::Absolute, 4),    // $0C
    Op(Ora, M::Absolute, 4),    // $0D
    Op(Asl, M::Absolute, 6),    // $0E
    Op(Slo, M::Absolute, 6),    // $0F
    Op(Bpl, M::Relative, 2),    // $10
    Op(Ora, M::IndirectY, 5),   // $11
    Op(Jam, M::Jam, 0),         // $12
    Op(Slo, M::IndirectY, 8),   // $13
    Op(Nop, M::ZeroPageX, 4),   // $14
    Op(Ora, M::ZeroPageX, 4),   // $15
    Op(Asl, M::ZeroPageX, 6),   // $16
    Op(Slo, M::ZeroPageX, 6),   // $17
    Op(Clc, M::Implied, 2),     // $18
    Op(Ora, M::AbsoluteY, 4),   // $19
    Op(Nop, M::Implied, 2),     // $1A
    Op(Slo, M::AbsoluteY, 7),   // $1B
    Op(Nop, M::AbsoluteX, 4),   // $1C
    Op(Ora, M::AbsoluteX, 4),   // $1D
    Op(Asl, M::AbsoluteX, 7),   // $1E
    Op(Slo, M::AbsoluteX, 7),   // $1F
    Op(Jsr, M::Absolute, 6),    // $20
    Op(And, M::IndirectX, 6),   // $21
    Op(Jam, M::Jam, 0),         // $22
    Op(Rla, M::IndirectX, 8),   // $23
    Op(Bit, M::ZeroPage, 3),    // $24
    Op(And, M::ZeroPage, 3),    // $25
    Op(Rol, M::ZeroPage, 5),    // $26
    Op(Rla, M::ZeroPage, 5),    // $27
    Op(Plp, M::Implied, 4),     // $28
    Op(And, M::Immediate, 2),   // $29
    Op(Rol, M::Accumulator, 2), // $2A
    Op(Anc, M::Immediate, 2),   // $2B
    Op(Bit, M::Absolute, 4),    // $2C
    Op(And, M::Absolute, 4),    // $2D
    Op(Rol, M::Absolute, 6),    // $2E
    Op(Rla, M::Absolute, 6),    // $2F
    Op(Bmi, M::Relative, 2),    // $30
    Op(And, M::IndirectY, 5),   // $31
    Op(Jam, M::Jam, 0),         // $32
    Op(Rla, M::IndirectY, 8),   // $33
    Op(Nop, M::ZeroPageX, 4),   // $34
    Op(And, M::ZeroPageX, 4),   // $35
    Op(Rol, M::ZeroPageX, 6),   // $36
    Op(Rla, M::ZeroPageX, 6),   // $37
    Op(Sec, M::Implied, 2),     // $38
    Op(And, M::AbsoluteY, 4),   // $39
    Op(Nop, M::Implied, 2),     // $3A
    Op(Rla, M::AbsoluteY, 7),   // $3B
    Op(Nop, M::AbsoluteX, 4),   // $3C
    Op(And, M::AbsoluteX, 4),   // $3D
    Op(Rol, M::AbsoluteX, 7),   // $3E
    Op(Rla, M::AbsoluteX, 7),   // $3F
    Op(Rti, M::Implied, 6),     // $40
    Op(Eor, M::IndirectX, 6),   // $41
    Op(Jam, M::Jam, 0),         // $42
    Op(Sre, M::IndirectX, 8),   // $43
    Op(Nop, M::ZeroPage, 3),    // $44
    Op(Eor, M::ZeroPage, 3),    // $45
    Op(Lsr, M::ZeroPage, 5),    // $46
    Op(Sre, M::ZeroPage, 5),    // $47
    Op(Pha, M::Implied, 3),     // $48
    Op(Eor, M::Immediate, 2),   // $49
    Op(Lsr, M::Accumulator, 2), // $4A
    Op(Asr, M::Immediate, 2),   // $4B
    Op(Jmp, M::Absolute, 3),    // $4C
    Op(Eor, M::Absolute, 4),    // $4D
    Op(Lsr, M::Absolute, 6),    // $4E
    Op(Sre, M::Absolute, 6),    // $4F
    Op(Bvc, M::Relative, 2),    // $50
    Op(Eor, M::IndirectY, 5),   // $51
    Op(Jam, M::Jam, 0),         // $52
    Op(Sre, M::IndirectY, 8),   // $53
    Op(Nop, M::ZeroPageX, 4),   // $54
    Op(Eor, M::ZeroPageX, 4),   // $55
    Op(Lsr, M::ZeroPageX, 6),   // $56
    Op(Sre, M::ZeroPageX, 6),   // $57
    Op(Cli, M::Implied, 2),     // $58
    Op(Eor, M::AbsoluteY, 4),   // $59
    Op(Nop, M::Implied, 2),     // $5A
    Op(Sre, M::AbsoluteY, 7),   // $5B
    Op(Nop, M::AbsoluteX, 4),   // $5C
    Op(Eor, M::AbsoluteX, 4),   // $5D
    Op(Lsr, M::AbsoluteX, 7),   // $5E
    Op(Sre, M::AbsoluteX, 7),   // $5F
    Op(Rts, M::Implied, 6),     // $60
    Op(Adc, M::IndirectX, 6),   // $61
    Op(Jam, M::Jam, 0),         // $62
    Op(Rra, M::IndirectX, 8),   // $63
    Op(Nop, M::ZeroPage, 3),    // $64
    Op(Adc, M::ZeroPage, 3),    // $65
    Op(Ror, M::ZeroPage, 5),    // $66
    Op(Rra, M::ZeroPage, 5),    // $67
    Op(Pla, M::Implied, 4),     // $68
    Op(Adc, M::Immediate, 2),   // $69
    Op(Ror, M::Accumulator, 2), // $6A
    Op(Arr, M::Immediate, 2),   // $6B
    Op(Jmp, M::Indirect, 5),    // $6C
    Op(Adc, M::Absolute, 4),    // $6D
    Op(Ror, M::Absolute, 6),    // $6E
    Op(Rra, M::Absolute, 6),    // $6F
    Op(Bvs, M::Relative, 2),    // $70
    Op(Adc, M::IndirectY, 5),   // $71
    Op(Jam, M::Jam, 0),         // $72
    Op(Rra, M::IndirectY, 8),   // $73
    Op(Nop, M::ZeroPageX, 4),   // $74
    Op(Adc, M::ZeroPageX, 4),   // $75
    Op(Ror, M::ZeroPageX, 6),   // $76
    Op(Rra, M::ZeroPageX, 6),   // $77
    Op(Sei, M::Implied, 2),     // $78
    Op(Adc, M::AbsoluteY, 4),   // $79
    Op(Nop, M::Implied, 2),     // $7A
    Op(Rra, M::AbsoluteY, 7),   // $7B
    Op(Nop, M::AbsoluteX, 4),   // $7C
    Op(Adc, M::AbsoluteX, 4),   // $7D
    Op(Ror, M::AbsoluteX, 7),   // $7E
    Op(Rra, M::AbsoluteX, 7),   // $7F
    Op(Nop, M::Immediate, 2),   // $80
    Op(Sta, M::IndirectX, 6),   // $81
    Op(Nop, M::Immediate, 2),   // $82
    Op(Sax, M::IndirectX, 6),   // $83
    Op(Sty, M::ZeroPage, 3),    // $84
    Op(Sta, M::ZeroPage, 3),    // $85
    Op(Stx, M::ZeroPage, 3),    // $86
    Op(Sax, M::ZeroPage, 3),    // $87
    Op(Dey, M::Implied, 2),     // $88
    Op(Nop, M::Immediate, 2),   // $89
    Op(Txa, M::Implied, 2),     // $8A
    Op(Ane, M::Immediate, 2),   // $8B
    Op(Sty, M::Absolute, 4),    // $8C
    Op(Sta, M::Absolute, 4),    // $8D
    Op(Stx, M::Absolute, 4),    // $8E
    Op(Sax, M::Absolute, 4),    // $8F
    Op(Bcc, M::Relative, 2),    // $90
    Op(Sta, M::IndirectY, 6),   // $91
    Op(Jam, M::Jam, 0),         // $92
    Op(Sha, M::IndirectY, 6),   // $93
    Op(Sty, M::ZeroPageX, 4),   // $94
    Op(Sta, M::ZeroPageX, 4),   // $95
    Op(Stx, M::ZeroPageY, 4),   // $96
    Op(Sax, M::ZeroPageY, 4),   // $97
    Op(Tya, M::Implied, 2),     // $98
    Op(Sta, M::AbsoluteY, 5),   // $99
    Op(Txs, M::Implied, 2),     // $9A
    Op(Shs, M::AbsoluteY, 5),   // $9B
    Op(Shy, M::AbsoluteX, 5),   // $9C
    Op(Sta, M::AbsoluteX, 5),   // $9D
    Op(Shx, M::AbsoluteY, 5),   // $9E
    Op(Sha, M::AbsoluteY, 5),   // $9F
    Op(Ldy, M::Immediate, 2),   // $A0
    Op(Lda, M::IndirectX, 6),   // $A1
    Op(Ldx, M::Immediate, 2),   // $A2
    Op(Lax, M::IndirectX, 6),   // $A3
    Op(Ldy, M::ZeroPage, 3),    // $A4
    Op(Lda, M::ZeroPage, 3),    // $A5
    Op(Ldx, M::ZeroPage, 3),    // $A6
    Op(Lax, M::ZeroPage, 3),    // $A7
    Op(Tay, M::Implied, 2),     // $A8
    Op(Lda, M::Immediate, 2),   // $A9
    Op(Tax, M::Implied, 2),     // $AA
    Op(Lxa, M::Immediate, 2),   // $AB
    Op(Ldy, M::Absolute, 4),    // $AC
    Op(Lda, M::Absolute, 4),    // $AD
    Op(Ldx, M::Absolute, 4),    // $AE
    Op(Lax, M::Absolute, 4),    // $AF
    Op(Bcs, M::Relative, 2),    // $B0
    Op(Lda, M::IndirectY, 5),   // $B1
    Op(Jam, M::Jam, 0),         // $B2
    Op(Lax, M::IndirectY, 5),   // $B3
    Op(Ldy, M::ZeroPageX, 4),   // $B4
    Op(Lda, M::ZeroPageX, 4),   // $B5
    Op(Ldx, M::ZeroPageY, 4),   // $B6
    Op(Lax, M::ZeroPageY, 4),   // $B7
    Op(Clv, M::Implied, 2),     // $B8
    Op(Lda, M::AbsoluteY, 4),   // $B9
    Op(Tsx, M::Implied, 2),     // $BA
    Op(Las, M::AbsoluteY, 4),   // $BB
    Op(Ldy, M::AbsoluteX, 4),   // $BC
    Op(Lda, M::AbsoluteX, 4),   // $BD
    Op(Ldx, M::AbsoluteY, 4),   // $BE
    Op(Lax, M::AbsoluteY, 4),   // $BF
    Op(Cpy, M::Immediate, 2),   // $C0
    Op(Cmp, M::IndirectX, 6),   // $C1
    Op(Nop, M::Immediate, 2),   // $C2
    Op(Dcp, M::IndirectX, 8),   // $C3
    Op(Cpy, M::ZeroPage, 3),    // $C4
    Op(Cmp, M::ZeroPage, 3),    // $C5
    Op(Dec, M::ZeroPage, 5),    // $C6
    Op(Dcp, M::ZeroPage, 5),    // $C7
    Op(Iny, M::Implied, 2),     // $C8
    Op(Cmp, M::Immediate, 2),   // $C9
    Op(Dex, M::Implied, 2),     // $CA
    Op(Sbx, M::Immediate, 2),   // $CB
    Op(Cpy, M::Absolute, 4),    // $CC
    Op(Cmp, M::Absolute, 4),    // $CD
    Op(Dec, M::Absolute, 6),    // $CE
    Op(Dcp, M::Absolute, 6),    // $CF
    Op(Bne, M::Relative, 2),    // $D0
    Op(Cmp, M::IndirectY, 5),   // $D1
    Op(Jam, M::Jam, 0),         // $D2
    Op(Dcp, M::IndirectY, 8),   // $D3
    Op(Nop, M::ZeroPageX, 4),   // $D4
    Op(Cmp, M::ZeroPageX, 4),   // $D5
    Op(Dec, M::ZeroPageX, 6),   // $D6
    Op(Dcp, M::ZeroPageX, 6),   // $D7
    Op(Cld, M::Implied, 2),     // $D8
    Op(Cmp, M::AbsoluteY, 4),   // $D9
    Op(Nop, M::Implied, 2),     // $DA
    Op(Dcp, M::AbsoluteY, 7),   // $DB
    Op(Nop, M::AbsoluteX, 4),   // $DC
    Op(Cmp, M::AbsoluteX, 4),   // $DD
    Op(Dec, M::AbsoluteX, 7),   // $DE
    Op(Dcp, M::AbsoluteX, 7),   // $DF
    Op(Cpx, M::Immediate, 2),   // $E0
    Op(Sbc, M::IndirectX, 6),   // $E1
    Op(Nop, M::Immediate, 2),   // $E2
    Op(Isb, M::IndirectX, 8),   // $E3
    Op(Cpx, M::ZeroPage, 3),    // $E4
    Op(Sbc, M::ZeroPage, 3),    // $E5
    Op(Inc, M::ZeroPage, 5),    // $E6
    Op(Isb, M::ZeroPage, 5),    // $E7
    Op(Inx, M::Implied, 2),     // $E8
    Op(Sbc, M::Immediate, 2),   // $E9
    Op(Nop, M::Implied, 2),     // $EA
    Op(Sbc, M::Immediate, 2),   // $EB
    Op(Cpx, M::Absolute, 4),    // $EC
    Op(Sbc, M::Absolute, 4),    // $ED
    Op(Inc, M::Absolute, 6),    // $EE
    Op(Isb, M::Absolute, 6),    // $EF
    Op(Beq, M::Relative, 2),    // $F0
    Op(Sbc, M::IndirectY, 5),   // $F1
    Op(Emu, M::Immediate, 0),   // $F2
    Op(Isb, M::IndirectY, 8),   // $F3
    Op(Nop, M::ZeroPageX, 4),   // $F4
    Op(Sbc, M::ZeroPageX, 4),   // $F5
    Op(Inc, M::ZeroPageX, 6),   // $F6
    Op(Isb, M::ZeroPageX, 6),   // $F7
    Op(Sed, M::Implied, 2),     // $F8
    Op(Sbc, M::AbsoluteY, 4),   // $F9
    Op(Nop, M::Implied, 2),     // $FA
    Op(Isb, M::AbsoluteY, 7),   // $FB
    Op(Nop, M::AbsoluteX, 4),   // $FC
    Op(Sbc, M::AbsoluteX, 4),   // $FD
    Op(Inc, M::AbsoluteX, 7),   // $FE
    Op(Isb, M::AbsoluteX, 7),   // $FF
};

} // namespace

std::string_view OperationName(TOperation operation) {
    return std::string_view(kOperations[uint32_t(operation)].Name, 3);
}

// Undocumented: the operations after TYA, the NOPs other than $EA and the second SBC #, $EB.
constinit const std::array<TOpcodeInfo, 256> OpcodeTable = [] {
    std::array<TOpcodeInfo, 256> t{};
    for (uint32_t op = 0; op < 256; op++) {
        t[op] = kRows[op];
        const O operation = kRows[op].Operation;
        t[op].Undocumented =
            operation > O::Tya || (operation == O::Nop && op != 0xEA) || (operation == O::Sbc && op == 0xEB);
    }
    return t;
}();

int FindOpcode(TOperation operation, TAddressMode mode) {
    for (uint32_t op = 0; op < 256; op++)
        if (OpcodeTable[op].Operation == operation && OpcodeTable[op].Mode == mode) return int(op);
    return -1;
}
