// Disassembly of emitted x86-64 code for tests: one Intel-syntax line per instruction, memory
// operands always with their size, addresses without padding.
#pragma once
#include <Zydis/Zydis.h>
#include <cstdint>
#include <string>

// Disassembles n bytes at p as if they ran at address; lines are joined with "\n".
// An undecodable byte is shown as "(bad)" and stops the listing.
inline std::string DisassembleX64(const uint8_t* p, size_t n, uint64_t address = 0) {
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    ZydisFormatter formatter;
    ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);
    ZydisFormatterSetProperty(&formatter, ZYDIS_FORMATTER_PROP_FORCE_SIZE, ZYAN_TRUE);
    ZydisFormatterSetProperty(&formatter, ZYDIS_FORMATTER_PROP_ADDR_PADDING_ABSOLUTE, ZYDIS_PADDING_DISABLED);
    std::string out;
    size_t at = 0;
    while (at < n) {
        ZydisDecodedInstruction insn;
        ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
        if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, p + at, n - at, &insn, ops))) {
            out += out.empty() ? "(bad)" : "\n(bad)";
            break;
        }
        char text[128];
        ZydisFormatterFormatInstruction(&formatter, &insn, ops, insn.operand_count_visible, text, sizeof text,
                                        address + at, nullptr);
        if (!out.empty()) out += "\n";
        out += text;
        at += insn.length;
    }
    return out;
}
