#include "assembler/instruction_encoder.h"

#include "assembler/labels.h"
#include "assembler/messages.h"

#include <vector>

namespace {

// The mnemonic index, built once from the opcode table in opcode order, so the first opcode
// recorded for a mode is the lowest.
const std::vector<TMnemonic>& Mnemonics() {
    static const std::vector<TMnemonic> table = [] {
        std::vector<TMnemonic> rows;
        for (int op = 0; op < 256; ++op) {
            const TOpcodeInfo& info = OpcodeTable[op];
            if (info.Mode == TAddressMode::Jam) continue; // the unnamed jams cannot be written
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
            if (row->Opcode[size_t(info.Mode)] < 0) row->Opcode[size_t(info.Mode)] = int16_t(op);
        }
        return rows;
    }();
    return table;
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
    return mnemonic.Opcode[size_t(TAddressMode::Accumulator)] >= 0 && labels.Find("A") == TLabels::kNone;
}

TEncodedInstruction EncodeInstruction(const TMnemonic& mnemonic, const TTerm* operand, int32_t currentAddress,
                                      const TLabels& labels, TAsmMessages& messages) {
    TEncodedInstruction result;
    if (IsAccumulatorOperand(mnemonic, operand, labels)) operand = nullptr;
    TAddressMode mode = TAddressMode::Implied;
    int32_t v = 0;
    if (operand) {
        v = EvaluateTerm(operand, labels, currentAddress);
        const TTerm* under = operand->Left.get();
        const TTermKind underKind = under ? under->Kind : TTermKind::Constant;
        switch (operand->Kind) {
        case TTermKind::Immediate:
            mode = TAddressMode::Immediate;
            if (under && underKind == TTermKind::LowByte)
                v &= 0xFF;
            else if (under && underKind == TTermKind::HighByte)
                v = (v >> 8) & 0xFF;
            break;
        case TTermKind::Parentheses:
            if (under && underKind == TTermKind::IndexX) {
                mode = TAddressMode::IndirectX;
            } else if (under && underKind == TTermKind::IndexY) {
                messages.Add("Illegal Y mode");
                return result;
            } else {
                mode = TAddressMode::Indirect;
            }
            break;
        case TTermKind::IndexX:
            if (under && underKind == TTermKind::Parentheses) {
                messages.Add("Illegal X mode");
                return result;
            }
            mode = IsZeroPageValue(v) ? TAddressMode::ZeroPageX : TAddressMode::AbsoluteX;
            break;
        case TTermKind::IndexY:
            if (under && underKind == TTermKind::Parentheses)
                mode = TAddressMode::IndirectY;
            else
                mode = IsZeroPageValue(v) ? TAddressMode::ZeroPageY : TAddressMode::AbsoluteY;
            break;
        default:
            if (mnemonic.Opcode[size_t(TAddressMode::Relative)] >= 0) {
                mode = TAddressMode::Relative;
                v = int32_t(uint32_t(v) - (uint32_t(currentAddress) + 2));
            } else {
                mode = IsZeroPageValue(v) ? TAddressMode::ZeroPage : TAddressMode::Absolute;
            }
            break;
        }
    }
    // No operand: the implied form, or the accumulator form of a shift or rotate.
    if (mode == TAddressMode::Implied && mnemonic.Opcode[size_t(mode)] < 0) mode = TAddressMode::Accumulator;
    result.Length = AddressModeLength(mode);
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
