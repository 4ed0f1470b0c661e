// Instruction semantics of the interpreter: a table of cases for the families and the undocumented
// opcodes, a sweep that checks every memory-operand opcode against its zero-page sibling, and the
// cycle charge of every opcode.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/test_machine.h"
#include "cpu/opcode_table.h"

namespace {

struct TRegs {
    int A = -1, X = -1, Y = -1, S = -1, P = -1; // -1: default on input, not checked on output
};

struct TCase {
    const char* Name;
    std::vector<uint8_t> Code; // at $1000
    TRegs In;
    std::vector<std::pair<uint16_t, uint8_t>> Memory;
    TRegs Out;
    int Cycles = -1;
    std::vector<std::pair<uint16_t, uint8_t>> MemoryOut = {};
    int PC = -1;
};

void RunCase(const TCase& c) {
    SCOPED_TRACE(c.Name);
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    for (size_t i = 0; i < c.Code.size(); i++)
        cpu.Ram[kTestCode + i] = c.Code[i];
    for (auto [a, v] : c.Memory)
        cpu.Ram[a] = v;
    cpu.A = uint8_t(c.In.A < 0 ? 0 : c.In.A);
    cpu.X = uint8_t(c.In.X < 0 ? 0 : c.In.X);
    cpu.Y = uint8_t(c.In.Y < 0 ? 0 : c.In.Y);
    cpu.S = uint8_t(c.In.S < 0 ? 0xFF : c.In.S);
    cpu.P = uint8_t(c.In.P < 0 ? 0x20 : c.In.P);
    const int32_t cycles = t.Step();
    auto check = [](int want, int got, const char* what) {
        if (want >= 0) {
            EXPECT_EQ(got, want) << what;
        }
    };
    check(c.Out.A, cpu.A, "A");
    check(c.Out.X, cpu.X, "X");
    check(c.Out.Y, cpu.Y, "Y");
    check(c.Out.S, cpu.S, "S");
    check(c.Out.P, cpu.P, "P");
    check(c.Cycles, cycles, "cycles");
    check(c.PC, cpu.PC, "PC");
    for (auto [a, v] : c.MemoryOut)
        EXPECT_EQ(cpu.Ram[a], v) << "memory at " << a;
    EXPECT_EQ(cpu.Halted, 0);
}

// P values: bit 5 is set in every input below unless a case is about it.
constexpr int N = 0x80, V = 0x40, U = 0x20, D = 0x08, I = 0x04, Z = 0x02, C = 0x01;

TEST(Instructions, ArithmeticInBinaryAndDecimalMode) {
    // clang-format off
    const TCase cases[] = {
        {"ADC binary overflow", {0x69, 0x50}, {.A = 0x50, .P = U}, {}, {.A = 0xA0, .P = U | N | V}, 2},
        {"ADC binary carry and zero", {0x69, 0x01}, {.A = 0xFF, .P = U}, {}, {.A = 0x00, .P = U | Z | C}, 2},
        {"ADC binary carry in", {0x69, 0x10}, {.A = 0x01, .P = U | C}, {}, {.A = 0x12, .P = U}, 2},
        // Z comes from the binary sum $9A; N is bit 3 of the high digit before its correction.
        {"ADC decimal 01+99", {0x69, 0x99}, {.A = 0x01, .P = U | D}, {}, {.A = 0x00, .P = U | D | N | C}, 2},
        {"ADC decimal 09+01", {0x69, 0x01}, {.A = 0x09, .P = U | D}, {}, {.A = 0x10, .P = U | D}, 2},
        {"ADC decimal 58+46+1", {0x69, 0x46}, {.A = 0x58, .P = U | D | C}, {}, {.A = 0x05, .P = U | D | N | V | C}, 2},
        {"SBC binary", {0xE9, 0xF0}, {.A = 0x50, .P = U | C}, {}, {.A = 0x60, .P = U}, 2},
        {"SBC binary overflow", {0xE9, 0x01}, {.A = 0x80, .P = U | C}, {}, {.A = 0x7F, .P = U | V | C}, 2},
        {"SBC binary borrow in", {0xE9, 0x01}, {.A = 0x01, .P = U}, {}, {.A = 0xFF, .P = U | N}, 2},
        {"SBC decimal 00-01", {0xE9, 0x01}, {.A = 0x00, .P = U | D | C}, {}, {.A = 0x99, .P = U | D | N}, 2},
        {"SBC decimal 10-01", {0xE9, 0x01}, {.A = 0x10, .P = U | D | C}, {}, {.A = 0x09, .P = U | D | C}, 2},
        {"SBC $EB is SBC #", {0xEB, 0x01}, {.A = 0x10, .P = U | D | C}, {}, {.A = 0x09, .P = U | D | C}, 2},
        {"CMP less", {0xC9, 0x41}, {.A = 0x40}, {}, {.A = 0x40, .P = U | N}, 2},
        {"CMP equal", {0xC9, 0x41}, {.A = 0x41}, {}, {.P = U | Z | C}, 2},
        {"CPX greater", {0xE0, 0x10}, {.X = 0x90}, {}, {.P = U | N | C}, 2},
        {"CPY", {0xC0, 0x80}, {.Y = 0x00}, {}, {.P = U | N}, 2},
        {"BIT", {0x24, 0x40}, {.A = 0x01}, {{0x40, 0xC0}}, {.A = 0x01, .P = U | N | V | Z}, 3},
        {"BIT keeps C", {0x2C, 0x00, 0x20}, {.A = 0x01, .P = U | C | N}, {{0x2000, 0x01}}, {.P = U | C}, 4},
        {"INC wraps", {0xE6, 0x40}, {.P = U | C}, {{0x40, 0xFF}}, {.P = U | Z | C}, 5, {{0x40, 0x00}}},
        {"DEC", {0xCE, 0x00, 0x20}, {}, {{0x2000, 0x00}}, {.P = U | N}, 6, {{0x2000, 0xFF}}},
        {"INX", {0xE8}, {.X = 0x7F}, {}, {.X = 0x80, .P = U | N}, 2},
        {"DEY", {0x88}, {.Y = 0x01}, {}, {.Y = 0x00, .P = U | Z}, 2},
    };
    for (const TCase& c : cases)
        RunCase(c);
}

TEST(Instructions, LogicShiftsLoadsAndTransfers) {
    // clang-format off
    const TCase cases[] = {
        {"ORA", {0x09, 0x80}, {.A = 0x01}, {}, {.A = 0x81, .P = U | N}, 2},
        {"AND", {0x29, 0x0F}, {.A = 0xF0}, {}, {.A = 0x00, .P = U | Z}, 2},
        {"EOR", {0x49, 0xFF}, {.A = 0x0F}, {}, {.A = 0xF0, .P = U | N}, 2},
        {"ASL A", {0x0A}, {.A = 0x81}, {}, {.A = 0x02, .P = U | C}, 2},
        {"LSR A", {0x4A}, {.A = 0x01}, {}, {.A = 0x00, .P = U | Z | C}, 2},
        {"ROL A with C", {0x2A}, {.A = 0x80, .P = U | C}, {}, {.A = 0x01, .P = U | C}, 2},
        {"ROR A with C", {0x6A}, {.A = 0x02, .P = U | C}, {}, {.A = 0x81, .P = U | N}, 2},
        {"ROL zp", {0x26, 0x40}, {}, {{0x40, 0x40}}, {.P = U | N}, 5, {{0x40, 0x80}}},
        {"LSR abs,X", {0x5E, 0x00, 0x20}, {.X = 2}, {{0x2002, 0x03}}, {.P = U | C}, 7, {{0x2002, 0x01}}},
        {"LDA #", {0xA9, 0x00}, {.A = 0x12}, {}, {.A = 0x00, .P = U | Z}, 2},
        {"LDX zp,Y wraps in page 0", {0xB6, 0xF0}, {.Y = 0x20}, {{0x0010, 0x99}}, {.X = 0x99, .P = U | N}, 4},
        {"LDY abs", {0xAC, 0x34, 0x12}, {}, {{0x1234, 0x7F}}, {.Y = 0x7F, .P = U}, 4},
        {"LDA (zp,X)", {0xA1, 0x3E}, {.X = 2}, {{0x40, 0x00}, {0x41, 0x22}, {0x2200, 0x42}}, {.A = 0x42}, 6},
        {"LDA (zp),Y", {0xB1, 0x40}, {.Y = 5}, {{0x40, 0x00}, {0x41, 0x22}, {0x2205, 0x43}}, {.A = 0x43}, 5},
        // The pointer's high byte comes from $00 (the port direction, 0 after reset), not $0100.
        {"LDA (zp,X) pointer wraps",
         {0xA1, 0xFF},
         {.X = 0},
         {{0xFF, 0x40}, {0x0100, 0x22}, {0x0040, 0x99}},
         {.A = 0x99},
         6},
        {"STA abs,Y", {0x99, 0x00, 0x20}, {.A = 0x5A, .Y = 3}, {}, {}, 5, {{0x2003, 0x5A}}},
        {"STX zp,Y", {0x96, 0x40}, {.X = 0x77, .Y = 1}, {}, {}, 4, {{0x41, 0x77}}},
        {"STY zp,X", {0x94, 0x40}, {.X = 2, .Y = 0x66}, {}, {}, 4, {{0x42, 0x66}}},
        {"TAX", {0xAA}, {.A = 0x80}, {}, {.X = 0x80, .P = U | N}, 2},
        {"TYA", {0x98}, {.A = 5, .Y = 0x00}, {}, {.A = 0x00, .P = U | Z}, 2},
        {"TSX", {0xBA}, {.S = 0x00}, {}, {.X = 0x00, .P = U | Z}, 2},
        {"TXS sets no flags", {0x9A}, {.X = 0x00}, {}, {.S = 0x00, .P = U}, 2},
        {"CLC", {0x18}, {.P = U | C | V}, {}, {.P = U | V}, 2},
        {"SED", {0xF8}, {}, {}, {.P = U | D}, 2},
        {"CLI", {0x58}, {.P = U | I}, {}, {.P = U}, 2},
        {"NOP zp skips its operand", {0x04, 0x40}, {}, {}, {.P = U}, 3, {}, 0x1002},
        {"NOP abs skips its operand", {0x0C, 0x00, 0x20}, {}, {}, {.P = U}, 4, {}, 0x1003},
    };
    for (const TCase& c : cases)
        RunCase(c);
}

TEST(Instructions, Undocumented) {
    // clang-format off
    const TCase cases[] = {
        {"SLO", {0x07, 0x40}, {.A = 0x02}, {{0x40, 0x81}}, {.A = 0x02, .P = U | C}, 5, {{0x40, 0x02}}},
        {"RLA", {0x27, 0x40}, {.A = 0xFF}, {{0x40, 0x81}}, {.A = 0x02, .P = U | C}, 5, {{0x40, 0x02}}},
        {"SRE", {0x47, 0x40}, {.A = 0x01}, {{0x40, 0x03}}, {.A = 0x00, .P = U | Z | C}, 5, {{0x40, 0x01}}},
        {"RRA",
         {0x67, 0x40},
         {.A = 0x10, .P = U | C},
         {{0x40, 0x02}},
         {.A = 0x91, .P = U | N},
         5,
         {{0x40, 0x81}}},
        {"RRA decimal", {0x67, 0x40}, {.A = 0x01, .P = U | D}, {{0x40, 0x12}}, {.A = 0x10, .P = U | D}, 5},
        {"DCP", {0xC7, 0x40}, {.A = 0x10}, {{0x40, 0x11}}, {.P = U | Z | C}, 5, {{0x40, 0x10}}},
        {"ISB",
         {0xE7, 0x40},
         {.A = 0x20, .P = U | C},
         {{0x40, 0x0F}},
         {.A = 0x10, .P = U | C},
         5,
         {{0x40, 0x10}}},
        {"LAX", {0xA7, 0x40}, {}, {{0x40, 0x80}}, {.A = 0x80, .X = 0x80, .P = U | N}, 3},
        {"SAX", {0x87, 0x40}, {.A = 0xF0, .X = 0x3C, .P = U | Z}, {}, {.P = U | Z}, 3, {{0x40, 0x30}}},
        {"ANC", {0x0B, 0xFF}, {.A = 0x80}, {}, {.A = 0x80, .P = U | N | C}, 2},
        {"ANC clears C", {0x2B, 0x7F}, {.A = 0x81, .P = U | C}, {}, {.A = 0x01, .P = U}, 2},
        {"ASR", {0x4B, 0xFF}, {.A = 0x03}, {}, {.A = 0x01, .P = U | C}, 2},
        {"ARR binary", {0x6B, 0xFF}, {.A = 0xFF, .P = U | C | I}, {}, {.A = 0xFF, .P = U | I | N | C}, 2},
        {"ARR binary V", {0x6B, 0x80}, {.A = 0x80}, {}, {.A = 0x40, .P = U | V | C}, 2},
        {"ARR decimal", {0x6B, 0xFF}, {.A = 0xFF, .P = U | D}, {}, {.A = 0xD5, .P = U | D | C}, 2},
        {"ARR decimal N from C, V",
         {0x6B, 0x40},
         {.A = 0x40, .P = U | D | C},
         {},
         {.A = 0xA0, .P = U | D | N | V},
         2},
        {"ANE", {0x8B, 0xFF}, {.A = 0x00, .X = 0xFF}, {}, {.A = 0xEE, .P = U | N}, 2},
        {"LXA", {0xAB, 0x0F}, {.A = 0x00}, {}, {.A = 0x0E, .X = 0x0E, .P = U}, 2},
        {"SBX borrow", {0xCB, 0x05}, {.A = 0x07, .X = 0x0B}, {}, {.X = 0xFE, .P = U | N}, 2},
        {"SBX", {0xCB, 0x05}, {.A = 0xFF, .X = 0x10}, {}, {.X = 0x0B, .P = U | C}, 2},
        {"LAS",
         {0xBB, 0x00, 0x20},
         {.Y = 1, .S = 0xF0},
         {{0x2001, 0x3C}},
         {.A = 0x30, .X = 0x30, .S = 0x30, .P = U},
         4},
        {"SHA abs,Y", {0x9F, 0x00, 0x12}, {.A = 0xFF, .X = 0xFF, .Y = 1}, {}, {}, 5, {{0x1201, 0x13}}},
        {"SHA (zp),Y",
         {0x93, 0x40},
         {.A = 0x0F, .X = 0xFF, .Y = 2},
         {{0x40, 0x00}, {0x41, 0x34}},
         {},
         6,
         {{0x3402, 0x05}}},
        {"SHS", {0x9B, 0x00, 0x12}, {.A = 0xF0, .X = 0x3F}, {}, {.S = 0x30}, 5, {{0x1200, 0x10}}},
        {"SHY", {0x9C, 0x00, 0x20}, {.X = 3, .Y = 0xFF}, {}, {}, 5, {{0x2003, 0x21}}},
        {"SHX", {0x9E, 0xF0, 0x20}, {.X = 0xFF, .Y = 0x20}, {}, {}, 5, {{0x2110, 0x21}}},
        // Crossing a page, the stored value becomes the address's high byte: $0F & $21 = $01.
        {"SHX page cross", {0x9E, 0xF0, 0x20}, {.X = 0x0F, .Y = 0x20}, {}, {}, 5, {{0x0110, 0x01}}},
        {"SHY page cross", {0x9C, 0x80, 0x30}, {.X = 0x90, .Y = 0x13}, {}, {}, 5, {{0x1110, 0x11}}},
    };
    for (const TCase& c : cases)
        RunCase(c);
}

TEST(Instructions, ControlFlowAndStack) {
    // clang-format off
    const TCase cases[] = {
        // JMP ($30FF) takes its high byte from $3000, not $3100.
        {"JMP (ind) page wrap",
         {0x6C, 0xFF, 0x30},
         {},
         {{0x30FF, 0x34}, {0x3000, 0x12}, {0x3100, 0x56}},
         {},
         5,
         {},
         0x1234},
        {"JMP abs", {0x4C, 0x34, 0x12}, {}, {}, {}, 3, {}, 0x1234},
        {"JSR", {0x20, 0x34, 0x12}, {}, {}, {.S = 0xFD}, 6, {{0x01FF, 0x10}, {0x01FE, 0x02}}, 0x1234},
        {"RTS", {0x60}, {.S = 0xFD}, {{0x01FE, 0x33}, {0x01FF, 0x12}}, {.S = 0xFF}, 6, {}, 0x1234},
        {"RTI pulls all of P",
         {0x40},
         {.S = 0xFC},
         {{0x01FD, 0xDF}, {0x01FE, 0x34}, {0x01FF, 0x12}},
         {.S = 0xFF, .P = 0xDF},
         6,
         {},
         0x1234},
        {"PHP sets B and bit 5", {0x08}, {.P = 0x00}, {}, {.S = 0xFE, .P = 0x00}, 3, {{0x01FF, 0x30}}},
        {"PLP of $00 clears bit 5", {0x28}, {.S = 0xFE}, {{0x01FF, 0x00}}, {.S = 0xFF, .P = 0x00}, 4},
        {"PHA", {0x48}, {.A = 0x5A}, {}, {.S = 0xFE}, 3, {{0x01FF, 0x5A}}},
        {"PLA sets NZ", {0x68}, {.S = 0xFE}, {{0x01FF, 0x80}}, {.A = 0x80, .P = U | N}, 4},
        {"stack wraps", {0x48}, {.A = 0x11, .S = 0x00}, {}, {.S = 0xFF}, 3, {{0x0100, 0x11}}},
        {"BNE taken backwards into the page below", {0xD0, 0xFC}, {}, {}, {}, 4, {}, 0x0FFE},
        {"BEQ not taken", {0xF0, 0x10}, {}, {}, {}, 2, {}, 0x1002},
        {"BMI taken to the far end of its page", {0x30, 0x7F}, {.P = U | N}, {}, {}, 3, {}, 0x1081},
        {"BCC", {0x90, 0x02}, {}, {}, {}, 3, {}, 0x1004},
        {"BVS", {0x70, 0x02}, {.P = U | V}, {}, {}, 3, {}, 0x1004},
    };
    for (const TCase& c : cases)
        RunCase(c);
}

// Every opcode with a memory operand must give the result of the same instruction on a zero-page
// operand holding the same value.
TEST(Instructions, EveryAddressingModeReachesItsOperand) {
    // Effective addresses with X = 4, Y = 6.
    struct TModeSetup {
        TAddressMode Mode;
        std::vector<uint8_t> Operand;
        uint16_t Effective;
    };
    const TModeSetup modes[] = {
        {TAddressMode::ZeroPage, {0x70}, 0x0070},        {TAddressMode::ZeroPageX, {0x70}, 0x0074},
        {TAddressMode::ZeroPageY, {0x70}, 0x0076},       {TAddressMode::Absolute, {0x00, 0x22}, 0x2200},
        {TAddressMode::AbsoluteX, {0x00, 0x22}, 0x2204}, {TAddressMode::AbsoluteY, {0x00, 0x22}, 0x2206},
        {TAddressMode::IndirectX, {0x50}, 0x2310},       {TAddressMode::IndirectY, {0x60}, 0x2406},
    };
    struct TResult {
        uint8_t A, X, Y, S, P, M;
    };
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    auto run = [&](uint8_t opcode, const TModeSetup& mode, uint8_t m, uint8_t a, uint8_t p) {
        cpu.Ram[0x54] = 0x10, cpu.Ram[0x55] = 0x23; // (zp,X) pointer
        cpu.Ram[0x60] = 0x00, cpu.Ram[0x61] = 0x24; // (zp),Y pointer
        cpu.Ram[kTestCode] = opcode;
        for (size_t i = 0; i < mode.Operand.size(); i++)
            cpu.Ram[kTestCode + 1 + i] = mode.Operand[i];
        cpu.Ram[mode.Effective] = m;
        cpu.A = a, cpu.X = 4, cpu.Y = 6, cpu.S = 0xFF, cpu.P = p, cpu.PC = kTestCode;
        t.Step();
        return TResult{cpu.A, cpu.X, cpu.Y, cpu.S, cpu.P, cpu.Ram[mode.Effective]};
    };
    for (int op = 0; op < 256; op++) {
        const TOpcodeInfo& info = OpcodeTable[op];
        using O = TOperation;
        if (info.Flow == TFlow::Jump || info.Flow == TFlow::Call || info.Operation == O::Sha ||
            info.Operation == O::Shs || info.Operation == O::Shx || info.Operation == O::Shy ||
            info.Operation == O::Las)
            continue;
        const TModeSetup* mode = nullptr;
        for (const auto& m : modes)
            if (m.Mode == info.Mode) mode = &m;
        if (!mode) continue;
        const int zp = FindOpcode(info.Operation, TAddressMode::ZeroPage);
        ASSERT_GE(zp, 0) << info.Name();
        for (uint8_t m : {0x00, 0x39, 0x7F, 0x80, 0xFF})
            for (uint8_t a : {0x00, 0x55, 0xC3})
                for (uint8_t p : {0x20, 0x21, 0x29, 0xE3}) {
                    const TResult got = run(uint8_t(op), *mode, m, a, p);
                    const TResult want = run(uint8_t(zp), modes[0], m, a, p);
                    ASSERT_EQ(got.A, want.A) << "opcode $" << std::hex << op;
                    ASSERT_EQ(got.X, want.X) << "opcode $" << std::hex << op;
                    ASSERT_EQ(got.Y, want.Y) << "opcode $" << std::hex << op;
                    ASSERT_EQ(got.P, want.P) << "opcode $" << std::hex << op;
                    ASSERT_EQ(got.M, want.M) << "opcode $" << std::hex << op;
                    ASSERT_EQ(cpu.Halted, 0);
                }
    }
}

} // namespace
