#include "assembler/instruction_encoder.h"

#include "assembler/labels.h"
#include "assembler/messages.h"
#include "cpu/opcode_table.h"

#include <vector>

namespace {

bool ToAsmMode(TAddressMode mode, TAsmMode& out) {
    switch (mode) {
    case TAddressMode::Implied:
    case TAddressMode::Accumulator: out = TAsmMode::Implied; return true;
    case TAddressMode::Immediate: out = TAsmMode::Immediate; return true;
    case TAddressMode::ZeroPage: out = TAsmMode::ZeroPage; return true;
    case TAddressMode::ZeroPageX: out = TAsmMode::ZeroPageX; return true;
    case TAddressMode::ZeroPageY: out = TAsmMode::ZeroPageY; return true;
    case TAddressMode::IndirectX: out = TAsmMode::IndirectX; return true;
    case TAddressMode::IndirectY: out = TAsmMode::IndirectY; return true;
    case TAddressMode::Relative: out = TAsmMode::Relative; return true;
    case TAddressMode::Absolute: out = TAsmMode::Absolute; return true;
    case TAddressMode::AbsoluteX: out = TAsmMode::AbsoluteX; return true;
    case TAddressMode::AbsoluteY: out = TAsmMode::AbsoluteY; return true;
    case TAddressMode::Indirect: out = TAsmMode::Indirect; return true;
    case TAddressMode::Jam: return false; // the unnamed jams cannot be written
    }
    return false;
}

// The mnemonic index, built once from the opcode table in opcode order, so the first opcode
// recorded for a mode is the lowest.
const std::vector<TMnemonic>& Mnemonics() {
    static const std::vector<TMnemonic> table = [] {
        std::vector<TMnemonic> rows;
        for (int op = 0; op < 256; ++op) {
            const TOpcodeInfo& info = OpcodeTable[op];
            TAsmMode mode;
            if (info.Name() == "   " || !ToAsmMode(info.Mode, mode)) continue;
            TMnemonic* row = nullptr;
            for (TMnemonic& r : rows)
                if (std::string_view(r.Name, 3) == info.Name()) row = &r;
            if (!row) {
                rows.emplace_back();
                row = &rows.back();
                for (int i = 0; i < 3; ++i)
                    row->Name[i] = info.Mnemonic[i];
                row->Opcode.fill(-1);
            }
            if (row->Opcode[size_t(mode)] < 0) row->Opcode[size_t(mode)] = int16_t(op);
        }
        return rows;
    }();
    return table;
}

uint8_t Length(TAsmMode mode) {
    switch (mode) {
    case TAsmMode::Implied: return 1;
    case TAsmMode::Absolute:
    case TAsmMode::AbsoluteX:
    case TAsmMode::AbsoluteY:
    case TAsmMode::Indirect: return 3;
    default: return 2;
    }
}

bool IsZeroPageValue(int32_t v) {
    return v >= 0 && v <= 255;
}

} // namespace

const TMnemonic* FindMnemonic(std::string_view upperName) {
    if (upperName.size() != 3) return nullptr;
    for (const TMnemonic& r : Mnemonics())
        if (std::string_view(r.Name, 3) == upperName) return &r;
    return nullptr;
}

bool IsAccumulatorOperand(const TMnemonic& mnemonic, const TTerm* operand, const TLabels& labels) {
    if (!operand || operand->Kind != TTermKind::Identifier || operand->Name != "A") return false;
    const std::string_view name(mnemonic.Name, 3);
    return (name == "ASL" || name == "LSR" || name == "ROL" || name == "ROR") &&
           labels.Find("A") == TLabels::kNone;
}

TEncodedInstruction EncodeInstruction(const TMnemonic& mnemonic, const TTerm* operand, int32_t currentAddress,
                                      const TLabels& labels, TAsmMessages& messages) {
    TEncodedInstruction result;
    if (IsAccumulatorOperand(mnemonic, operand, labels)) operand = nullptr;
    TAsmMode mode = TAsmMode::Implied;
    int32_t v = 0;
    if (operand) {
        v = EvaluateTerm(operand, labels, currentAddress);
        const TTerm* under = operand->Left.get();
        const TTermKind underKind = under ? under->Kind : TTermKind::Constant;
        switch (operand->Kind) {
        case TTermKind::Immediate:
            mode = TAsmMode::Immediate;
            if (under && underKind == TTermKind::LowByte)
                v &= 0xFF;
            else if (under && underKind == TTermKind::HighByte)
                v = (v >> 8) & 0xFF;
            break;
        case TTermKind::Parentheses:
            if (under && underKind == TTermKind::IndexX) {
                mode = TAsmMode::IndirectX;
            } else if (under && underKind == TTermKind::IndexY) {
                messages.Add("Illegal Y mode");
                return result;
            } else {
                mode = TAsmMode::Indirect;
            }
            break;
        case TTermKind::IndexX:
            if (under && underKind == TTermKind::Parentheses) {
                messages.Add("Illegal X mode");
                return result;
            }
            mode = IsZeroPageValue(v) ? TAsmMode::ZeroPageX : TAsmMode::AbsoluteX;
            break;
        case TTermKind::IndexY:
            if (under && underKind == TTermKind::Parentheses)
                mode = TAsmMode::IndirectY;
            else
                mode = IsZeroPageValue(v) ? TAsmMode::ZeroPageY : TAsmMode::AbsoluteY;
            break;
        default:
            if (mnemonic.Opcode[size_t(TAsmMode::Relative)] >= 0) {
                mode = TAsmMode::Relative;
                v = int32_t(uint32_t(v) - (uint32_t(currentAddress) + 2));
            } else {
                mode = IsZeroPageValue(v) ? TAsmMode::ZeroPage : TAsmMode::Absolute;
            }
            break;
        }
    }
    result.Length = Length(mode);
    result.Operand = v;
    const int16_t opcode = mnemonic.Opcode[size_t(mode)];
    if (opcode < 0) {
        messages.Add("Unknown opcode \"" + std::string(mnemonic.Name, 3) + "\"");
        // The run has failed; the instruction still takes its place, with $FF as opcode.
        result.Opcode = 0xFF;
        result.Ok = true;
        return result;
    }
    result.Opcode = uint8_t(opcode);
    result.Ok = true;
    return result;
}
