#include "cpu/opcode_table.h"

#include <initializer_list>

namespace {
using M = TAddressMode;

constexpr bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

// The columns that follow from the mnemonic and the mode.
constexpr TOpcodeInfo Op(const char (&name)[4], M mode, uint8_t cycles) {
    const std::string_view n(name, 3);
    TMemoryAccess access = TMemoryAccess::None;
    if (mode != M::Immediate && OneOf(n, {"ORA", "AND", "EOR", "ADC", "SBC", "CMP", "CPX", "CPY", "BIT",
                                          "LDA", "LDX", "LDY", "LAX", "LAS"}))
        access = TMemoryAccess::Read;
    if (n == "NOP" && mode == M::AbsoluteX) access = TMemoryAccess::Read; // the other NOPs read nothing
    if (OneOf(n, {"STA", "STX", "STY", "SAX", "SHA", "SHS", "SHX", "SHY"})) access = TMemoryAccess::Write;
    if ((mode != M::Accumulator && OneOf(n, {"ASL", "LSR", "ROL", "ROR", "INC", "DEC"})) ||
        OneOf(n, {"SLO", "RLA", "SRE", "RRA", "DCP", "ISB"}))
        access = TMemoryAccess::ReadModifyWrite;

    const bool indexed = mode == M::AbsoluteX || mode == M::AbsoluteY || mode == M::IndirectY;

    TFlow flow = TFlow::None;
    if (mode == M::Relative) flow = TFlow::Branch;
    if (n == "JMP") flow = TFlow::Jump;
    if (n == "JSR") flow = TFlow::Call;
    if (n == "RTS" || n == "RTI") flow = TFlow::Return;
    if (n == "BRK" || n == "EMU") flow = TFlow::Interrupt;
    if (n == "JAM" || mode == M::Jam) flow = TFlow::Halt;

    // Left to the interpreter: undocumented instructions whose results take more than a few x86
    // instructions, the decimal ones but ADC and SBC (frequent: their slots hand decimal mode to the
    // interpreter at run time), and the trap.
    const bool translated =
        !OneOf(n, {"RRA", "ISB", "ARR", "LXA", "SBX", "LAS", "SHA", "SHS", "SHX", "SHY", "EMU"});

    return {{name[0], name[1], name[2], 0},
            mode,
            AddressModeLength(mode),
            cycles,
            indexed && access == TMemoryAccess::Read,
            access,
            flow,
            OneOf(n, {"ADC", "SBC", "RRA", "ISB", "ARR"}),
            translated};
}
} // namespace

constinit const TOpcodeInfo OpcodeTable[256] = {
    Op("BRK", M::Implied, 7),     // $00
    Op("ORA", M::IndirectX, 6),   // $01
    Op("JAM", M::Implied, 0),     // $02
    Op("SLO", M::IndirectX, 8),   // $03
    Op("NOP", M::ZeroPage, 3),    // $04
    Op("ORA", M::ZeroPage, 3),    // $05
    Op("ASL", M::ZeroPage, 5),    // $06
    Op("SLO", M::ZeroPage, 5),    // $07
    Op("PHP", M::Implied, 3),     // $08
    Op("ORA", M::Immediate, 2),   // $09
    Op("ASL", M::Accumulator, 2), // $0A
    Op("ANC", M::Immediate, 2),   // $0B
    Op("NOP", M::Absolute, 4),    // $0C
    Op("ORA", M::Absolute, 4),    // $0D
    Op("ASL", M::Absolute, 6),    // $0E
    Op("SLO", M::Absolute, 6),    // $0F
    Op("BPL", M::Relative, 2),    // $10
    Op("ORA", M::IndirectY, 5),   // $11
    Op("   ", M::Jam, 0),         // $12
    Op("SLO", M::IndirectY, 8),   // $13
    Op("NOP", M::ZeroPageX, 4),   // $14
    Op("ORA", M::ZeroPageX, 4),   // $15
    Op("ASL", M::ZeroPageX, 6),   // $16
    Op("SLO", M::ZeroPageX, 6),   // $17
    Op("CLC", M::Implied, 2),     // $18
    Op("ORA", M::AbsoluteY, 4),   // $19
    Op("NOP", M::Implied, 2),     // $1A
    Op("SLO", M::AbsoluteY, 7),   // $1B
    Op("NOP", M::AbsoluteX, 4),   // $1C
    Op("ORA", M::AbsoluteX, 4),   // $1D
    Op("ASL", M::AbsoluteX, 7),   // $1E
    Op("SLO", M::AbsoluteX, 7),   // $1F
    Op("JSR", M::Absolute, 6),    // $20
    Op("AND", M::IndirectX, 6),   // $21
    Op("   ", M::Jam, 0),         // $22
    Op("RLA", M::IndirectX, 8),   // $23
    Op("BIT", M::ZeroPage, 3),    // $24
    Op("AND", M::ZeroPage, 3),    // $25
    Op("ROL", M::ZeroPage, 5),    // $26
    Op("RLA", M::ZeroPage, 5),    // $27
    Op("PLP", M::Implied, 4),     // $28
    Op("AND", M::Immediate, 2),   // $29
    Op("ROL", M::Accumulator, 2), // $2A
    Op("ANC", M::Immediate, 2),   // $2B
    Op("BIT", M::Absolute, 4),    // $2C
    Op("AND", M::Absolute, 4),    // $2D
    Op("ROL", M::Absolute, 6),    // $2E
    Op("RLA", M::Absolute, 6),    // $2F
    Op("BMI", M::Relative, 2),    // $30
    Op("AND", M::IndirectY, 5),   // $31
    Op("   ", M::Jam, 0),         // $32
    Op("RLA", M::IndirectY, 8),   // $33
    Op("NOP", M::ZeroPageX, 4),   // $34
    Op("AND", M::ZeroPageX, 4),   // $35
    Op("ROL", M::ZeroPageX, 6),   // $36
    Op("RLA", M::ZeroPageX, 6),   // $37
    Op("SEC", M::Implied, 2),     // $38
    Op("AND", M::AbsoluteY, 4),   // $39
    Op("NOP", M::Implied, 2),     // $3A
    Op("RLA", M::AbsoluteY, 7),   // $3B
    Op("NOP", M::AbsoluteX, 4),   // $3C
    Op("AND", M::AbsoluteX, 4),   // $3D
    Op("ROL", M::AbsoluteX, 7),   // $3E
    Op("RLA", M::AbsoluteX, 7),   // $3F
    Op("RTI", M::Implied, 6),     // $40
    Op("EOR", M::IndirectX, 6),   // $41
    Op("   ", M::Jam, 0),         // $42
    Op("SRE", M::IndirectX, 8),   // $43
    Op("NOP", M::ZeroPage, 3),    // $44
    Op("EOR", M::ZeroPage, 3),    // $45
    Op("LSR", M::ZeroPage, 5),    // $46
    Op("SRE", M::ZeroPage, 5),    // $47
    Op("PHA", M::Implied, 3),     // $48
    Op("EOR", M::Immediate, 2),   // $49
    Op("LSR", M::Accumulator, 2), // $4A
    Op("ASR", M::Immediate, 2),   // $4B
    Op("JMP", M::Absolute, 3),    // $4C
    Op("EOR", M::Absolute, 4),    // $4D
    Op("LSR", M::Absolute, 6),    // $4E
    Op("SRE", M::Absolute, 6),    // $4F
    Op("BVC", M::Relative, 2),    // $50
    Op("EOR", M::IndirectY, 5),   // $51
    Op("   ", M::Jam, 0),         // $52
    Op("SRE", M::IndirectY, 8),   // $53
    Op("NOP", M::ZeroPageX, 4),   // $54
    Op("EOR", M::ZeroPageX, 4),   // $55
    Op("LSR", M::ZeroPageX, 6),   // $56
    Op("SRE", M::ZeroPageX, 6),   // $57
    Op("CLI", M::Implied, 2),     // $58
    Op("EOR", M::AbsoluteY, 4),   // $59
    Op("NOP", M::Implied, 2),     // $5A
    Op("SRE", M::AbsoluteY, 7),   // $5B
    Op("NOP", M::AbsoluteX, 4),   // $5C
    Op("EOR", M::AbsoluteX, 4),   // $5D
    Op("LSR", M::AbsoluteX, 7),   // $5E
    Op("SRE", M::AbsoluteX, 7),   // $5F
    Op("RTS", M::Implied, 6),     // $60
    Op("ADC", M::IndirectX, 6),   // $61
    Op("   ", M::Jam, 0),         // $62
    Op("RRA", M::IndirectX, 8),   // $63
    Op("NOP", M::ZeroPage, 3),    // $64
    Op("ADC", M::ZeroPage, 3),    // $65
    Op("ROR", M::ZeroPage, 5),    // $66
    Op("RRA", M::ZeroPage, 5),    // $67
    Op("PLA", M::Implied, 4),     // $68
    Op("ADC", M::Immediate, 2),   // $69
    Op("ROR", M::Accumulator, 2), // $6A
    Op("ARR", M::Immediate, 2),   // $6B
    Op("JMP", M::Indirect, 5),    // $6C
    Op("ADC", M::Absolute, 4),    // $6D
    Op("ROR", M::Absolute, 6),    // $6E
    Op("RRA", M::Absolute, 6),    // $6F
    Op("BVS", M::Relative, 2),    // $70
    Op("ADC", M::IndirectY, 5),   // $71
    Op("   ", M::Jam, 0),         // $72
    Op("RRA", M::IndirectY, 8),   // $73
    Op("NOP", M::ZeroPageX, 4),   // $74
    Op("ADC", M::ZeroPageX, 4),   // $75
    Op("ROR", M::ZeroPageX, 6),   // $76
    Op("RRA", M::ZeroPageX, 6),   // $77
    Op("SEI", M::Implied, 2),     // $78
    Op("ADC", M::AbsoluteY, 4),   // $79
    Op("NOP", M::Implied, 2),     // $7A
    Op("RRA", M::AbsoluteY, 7),   // $7B
    Op("NOP", M::AbsoluteX, 4),   // $7C
    Op("ADC", M::AbsoluteX, 4),   // $7D
    Op("ROR", M::AbsoluteX, 7),   // $7E
    Op("RRA", M::AbsoluteX, 7),   // $7F
    Op("NOP", M::Immediate, 2),   // $80
    Op("STA", M::IndirectX, 6),   // $81
    Op("NOP", M::Immediate, 2),   // $82
    Op("SAX", M::IndirectX, 6),   // $83
    Op("STY", M::ZeroPage, 3),    // $84
    Op("STA", M::ZeroPage, 3),    // $85
    Op("STX", M::ZeroPage, 3),    // $86
    Op("SAX", M::ZeroPage, 3),    // $87
    Op("DEY", M::Implied, 2),     // $88
    Op("NOP", M::Immediate, 2),   // $89
    Op("TXA", M::Implied, 2),     // $8A
    Op("ANE", M::Immediate, 2),   // $8B
    Op("STY", M::Absolute, 4),    // $8C
    Op("STA", M::Absolute, 4),    // $8D
    Op("STX", M::Absolute, 4),    // $8E
    Op("SAX", M::Absolute, 4),    // $8F
    Op("BCC", M::Relative, 2),    // $90
    Op("STA", M::IndirectY, 6),   // $91
    Op("   ", M::Jam, 0),         // $92
    Op("SHA", M::IndirectY, 6),   // $93
    Op("STY", M::ZeroPageX, 4),   // $94
    Op("STA", M::ZeroPageX, 4),   // $95
    Op("STX", M::ZeroPageY, 4),   // $96
    Op("SAX", M::ZeroPageY, 4),   // $97
    Op("TYA", M::Implied, 2),     // $98
    Op("STA", M::AbsoluteY, 5),   // $99
    Op("TXS", M::Implied, 2),     // $9A
    Op("SHS", M::AbsoluteY, 5),   // $9B
    Op("SHY", M::AbsoluteX, 5),   // $9C
    Op("STA", M::AbsoluteX, 5),   // $9D
    Op("SHX", M::AbsoluteY, 5),   // $9E
    Op("SHA", M::AbsoluteY, 5),   // $9F
    Op("LDY", M::Immediate, 2),   // $A0
    Op("LDA", M::IndirectX, 6),   // $A1
    Op("LDX", M::Immediate, 2),   // $A2
    Op("LAX", M::IndirectX, 6),   // $A3
    Op("LDY", M::ZeroPage, 3),    // $A4
    Op("LDA", M::ZeroPage, 3),    // $A5
    Op("LDX", M::ZeroPage, 3),    // $A6
    Op("LAX", M::ZeroPage, 3),    // $A7
    Op("TAY", M::Implied, 2),     // $A8
    Op("LDA", M::Immediate, 2),   // $A9
    Op("TAX", M::Implied, 2),     // $AA
    Op("LXA", M::Immediate, 2),   // $AB
    Op("LDY", M::Absolute, 4),    // $AC
    Op("LDA", M::Absolute, 4),    // $AD
    Op("LDX", M::Absolute, 4),    // $AE
    Op("LAX", M::Absolute, 4),    // $AF
    Op("BCS", M::Relative, 2),    // $B0
    Op("LDA", M::IndirectY, 5),   // $B1
    Op("   ", M::Jam, 0),         // $B2
    Op("LAX", M::IndirectY, 5),   // $B3
    Op("LDY", M::ZeroPageX, 4),   // $B4
    Op("LDA", M::ZeroPageX, 4),   // $B5
    Op("LDX", M::ZeroPageY, 4),   // $B6
    Op("LAX", M::ZeroPageY, 4),   // $B7
    Op("CLV", M::Implied, 2),     // $B8
    Op("LDA", M::AbsoluteY, 4),   // $B9
    Op("TSX", M::Implied, 2),     // $BA
    Op("LAS", M::AbsoluteY, 4),   // $BB
    Op("LDY", M::AbsoluteX, 4),   // $BC
    Op("LDA", M::AbsoluteX, 4),   // $BD
    Op("LDX", M::AbsoluteY, 4),   // $BE
    Op("LAX", M::AbsoluteY, 4),   // $BF
    Op("CPY", M::Immediate, 2),   // $C0
    Op("CMP", M::IndirectX, 6),   // $C1
    Op("NOP", M::Immediate, 2),   // $C2
    Op("DCP", M::IndirectX, 8),   // $C3
    Op("CPY", M::ZeroPage, 3),    // $C4
    Op("CMP", M::ZeroPage, 3),    // $C5
    Op("DEC", M::ZeroPage, 5),    // $C6
    Op("DCP", M::ZeroPage, 5),    // $C7
    Op("INY", M::Implied, 2),     // $C8
    Op("CMP", M::Immediate, 2),   // $C9
    Op("DEX", M::Implied, 2),     // $CA
    Op("SBX", M::Immediate, 2),   // $CB
    Op("CPY", M::Absolute, 4),    // $CC
    Op("CMP", M::Absolute, 4),    // $CD
    Op("DEC", M::Absolute, 6),    // $CE
    Op("DCP", M::Absolute, 6),    // $CF
    Op("BNE", M::Relative, 2),    // $D0
    Op("CMP", M::IndirectY, 5),   // $D1
    Op("   ", M::Jam, 0),         // $D2
    Op("DCP", M::IndirectY, 8),   // $D3
    Op("NOP", M::ZeroPageX, 4),   // $D4
    Op("CMP", M::ZeroPageX, 4),   // $D5
    Op("DEC", M::ZeroPageX, 6),   // $D6
    Op("DCP", M::ZeroPageX, 6),   // $D7
    Op("CLD", M::Implied, 2),     // $D8
    Op("CMP", M::AbsoluteY, 4),   // $D9
    Op("NOP", M::Implied, 2),     // $DA
    Op("DCP", M::AbsoluteY, 7),   // $DB
    Op("NOP", M::AbsoluteX, 4),   // $DC
    Op("CMP", M::AbsoluteX, 4),   // $DD
    Op("DEC", M::AbsoluteX, 7),   // $DE
    Op("DCP", M::AbsoluteX, 7),   // $DF
    Op("CPX", M::Immediate, 2),   // $E0
    Op("SBC", M::IndirectX, 6),   // $E1
    Op("NOP", M::Immediate, 2),   // $E2
    Op("ISB", M::IndirectX, 8),   // $E3
    Op("CPX", M::ZeroPage, 3),    // $E4
    Op("SBC", M::ZeroPage, 3),    // $E5
    Op("INC", M::ZeroPage, 5),    // $E6
    Op("ISB", M::ZeroPage, 5),    // $E7
    Op("INX", M::Implied, 2),     // $E8
    Op("SBC", M::Immediate, 2),   // $E9
    Op("NOP", M::Implied, 2),     // $EA
    Op("SBC", M::Immediate, 2),   // $EB
    Op("CPX", M::Absolute, 4),    // $EC
    Op("SBC", M::Absolute, 4),    // $ED
    Op("INC", M::Absolute, 6),    // $EE
    Op("ISB", M::Absolute, 6),    // $EF
    Op("BEQ", M::Relative, 2),    // $F0
    Op("SBC", M::IndirectY, 5),   // $F1
    Op("EMU", M::Immediate, 0),   // $F2
    Op("ISB", M::IndirectY, 8),   // $F3
    Op("NOP", M::ZeroPageX, 4),   // $F4
    Op("SBC", M::ZeroPageX, 4),   // $F5
    Op("INC", M::ZeroPageX, 6),   // $F6
    Op("ISB", M::ZeroPageX, 6),   // $F7
    Op("SED", M::Implied, 2),     // $F8
    Op("SBC", M::AbsoluteY, 4),   // $F9
    Op("NOP", M::Implied, 2),     // $FA
    Op("ISB", M::AbsoluteY, 7),   // $FB
    Op("NOP", M::AbsoluteX, 4),   // $FC
    Op("SBC", M::AbsoluteX, 4),   // $FD
    Op("INC", M::AbsoluteX, 7),   // $FE
    Op("ISB", M::AbsoluteX, 7),   // $FF
};
