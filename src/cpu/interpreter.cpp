// The interpreter: one 6510 instruction per call, the reference semantics of all 256 opcodes
// (decimal mode and the undocumented opcodes included). Cycles are charged from the opcode table
// before the instruction runs; the variable ones while it runs: the page-crossing cycle of the reads
// that pay it and the cycles of a taken branch. Armed with the video chip's BA (BAStart), an
// instruction that reaches BA's fall pays the wait there too.
#include "cpu/cpu.h"
#include "cpu/opcode_table.h"

namespace {

// The helpers are forced inline: the switch below is the interpreter's hot path.
#define HOT [[gnu::always_inline]] inline

// --- Operands ---

HOT uint8_t Fetch(TCPU& c) {
    return c.ReadByte(c.PC++);
}

HOT uint32_t AddrZeroPage(TCPU& c) {
    return Fetch(c);
}
HOT uint32_t AddrZeroPageX(TCPU& c) {
    return (Fetch(c) + c.X) & 0xFF;
}
HOT uint32_t AddrZeroPageY(TCPU& c) {
    return (Fetch(c) + c.Y) & 0xFF;
}
HOT uint32_t AddrAbsolute(TCPU& c) {
    const uint32_t lo = Fetch(c);
    return lo | (uint32_t(Fetch(c)) << 8);
}
HOT uint32_t Indexed(uint32_t base, uint8_t index, int32_t& budget, bool pageCost) {
    if (pageCost && (base & 0xFF) + index > 0xFF) budget--;
    return (base + index) & 0xFFFF;
}
HOT uint32_t AddrAbsoluteX(TCPU& c, int32_t& budget, bool pageCost) {
    return Indexed(AddrAbsolute(c), c.X, budget, pageCost);
}
HOT uint32_t AddrAbsoluteY(TCPU& c, int32_t& budget, bool pageCost) {
    return Indexed(AddrAbsolute(c), c.Y, budget, pageCost);
}
HOT uint32_t AddrIndirectX(TCPU& c) {
    return c.ReadWordZeroPage(Fetch(c) + c.X);
}
HOT uint32_t AddrIndirectY(TCPU& c, int32_t& budget, bool pageCost) {
    return Indexed(c.ReadWordZeroPage(Fetch(c)), c.Y, budget, pageCost);
}

// --- Flags ---

HOT void SetNZ(TCPU& c, uint8_t v) {
    c.P = uint8_t((c.P & ~(FlagN | FlagZ)) | (v & FlagN) | (v ? 0 : FlagZ));
}
HOT void SetFlag(TCPU& c, uint8_t flag, bool on) {
    c.P = on ? uint8_t(c.P | flag) : uint8_t(c.P & ~flag);
}
HOT uint8_t Carry(const TCPU& c) {
    return c.P & FlagC;
}

// --- Arithmetic and logic ---

HOT void Adc(TCPU& c, uint8_t m) {
    const uint32_t a = c.A, carry = Carry(c);
    if (c.P & FlagD) {
        uint32_t lo = (a & 0x0F) + (m & 0x0F) + carry;
        if (lo > 9) lo += 6;
        uint32_t hi = (a >> 4) + (m >> 4) + (lo > 15 ? 1 : 0);
        SetFlag(c, FlagZ, ((a + m + carry) & 0xFF) == 0);
        SetFlag(c, FlagN, hi & 0x08);
        SetFlag(c, FlagV, !((a ^ m) & 0x80) && (((hi << 4) ^ a) & 0x80));
        if (hi > 9) hi += 6;
        SetFlag(c, FlagC, hi >= 16);
        c.A = uint8_t((hi << 4) | (lo & 0x0F));
    } else {
        const uint32_t sum = a + m + carry;
        SetFlag(c, FlagC, sum > 0xFF);
        SetFlag(c, FlagV, !((a ^ m) & 0x80) && ((a ^ sum) & 0x80));
        c.A = uint8_t(sum);
        SetNZ(c, c.A);
    }
}

HOT void Sbc(TCPU& c, uint8_t m) {
    const int32_t a = c.A, borrow = 1 - Carry(c);
    const int32_t d = a - m - borrow;
    SetFlag(c, FlagC, d >= 0);
    SetFlag(c, FlagV, ((a ^ m) & (a ^ d)) & 0x80);
    SetFlag(c, FlagN, d & 0x80);
    SetFlag(c, FlagZ, (d & 0xFF) == 0);
    if (c.P & FlagD) {
        int32_t lo = (a & 0x0F) - (m & 0x0F) - borrow;
        int32_t hi = (a >> 4) - (m >> 4);
        if (lo & 0x10) {
            hi -= 1;
            lo -= 6;
        }
        if (hi & 0x10) hi -= 6;
        c.A = uint8_t((uint32_t(hi) << 4) | (uint32_t(lo) & 0x0F));
    } else {
        c.A = uint8_t(d);
    }
}

HOT void Compare(TCPU& c, uint8_t reg, uint8_t m) {
    SetFlag(c, FlagC, reg >= m);
    SetNZ(c, uint8_t(reg - m));
}

HOT void Ora(TCPU& c, uint8_t m) {
    SetNZ(c, c.A |= m);
}
HOT void And(TCPU& c, uint8_t m) {
    SetNZ(c, c.A &= m);
}
HOT void Eor(TCPU& c, uint8_t m) {
    SetNZ(c, c.A ^= m);
}
HOT void Cmp(TCPU& c, uint8_t m) {
    Compare(c, c.A, m);
}
HOT void Cpx(TCPU& c, uint8_t m) {
    Compare(c, c.X, m);
}
HOT void Cpy(TCPU& c, uint8_t m) {
    Compare(c, c.Y, m);
}
HOT void Lda(TCPU& c, uint8_t m) {
    SetNZ(c, c.A = m);
}
HOT void Ldx(TCPU& c, uint8_t m) {
    SetNZ(c, c.X = m);
}
HOT void Ldy(TCPU& c, uint8_t m) {
    SetNZ(c, c.Y = m);
}
HOT void Lax(TCPU& c, uint8_t m) {
    SetNZ(c, c.A = c.X = m);
}
HOT void Las(TCPU& c, uint8_t m) {
    SetNZ(c, c.A = c.X = c.S = uint8_t(m & c.S));
}
HOT void Bit(TCPU& c, uint8_t m) {
    c.P = uint8_t((c.P & ~(FlagN | FlagV | FlagZ)) | (m & (FlagN | FlagV)) | ((c.A & m) ? 0 : FlagZ));
}

// --- Read-modify-write (the result is written back by the caller) ---

HOT uint8_t Asl(TCPU& c, uint8_t v) {
    SetFlag(c, FlagC, v & 0x80);
    v = uint8_t(v << 1);
    SetNZ(c, v);
    return v;
}
HOT uint8_t Lsr(TCPU& c, uint8_t v) {
    SetFlag(c, FlagC, v & 0x01);
    v >>= 1;
    SetNZ(c, v);
    return v;
}
HOT uint8_t Rol(TCPU& c, uint8_t v) {
    const uint8_t r = uint8_t((v << 1) | Carry(c));
    SetFlag(c, FlagC, v & 0x80);
    SetNZ(c, r);
    return r;
}
HOT uint8_t Ror(TCPU& c, uint8_t v) {
    const uint8_t r = uint8_t((v >> 1) | (Carry(c) << 7));
    SetFlag(c, FlagC, v & 0x01);
    SetNZ(c, r);
    return r;
}
HOT uint8_t Inc(TCPU& c, uint8_t v) {
    SetNZ(c, ++v);
    return v;
}
HOT uint8_t Dec(TCPU& c, uint8_t v) {
    SetNZ(c, --v);
    return v;
}
HOT uint8_t Slo(TCPU& c, uint8_t v) {
    v = Asl(c, v);
    Ora(c, v);
    return v;
}
HOT uint8_t Rla(TCPU& c, uint8_t v) {
    v = Rol(c, v);
    And(c, v);
    return v;
}
HOT uint8_t Sre(TCPU& c, uint8_t v) {
    v = Lsr(c, v);
    Eor(c, v);
    return v;
}
HOT uint8_t Rra(TCPU& c, uint8_t v) {
    v = Ror(c, v);
    Adc(c, v);
    return v;
}
HOT uint8_t Dcp(TCPU& c, uint8_t v) {
    v--;
    Cmp(c, v);
    return v;
}
HOT uint8_t Isb(TCPU& c, uint8_t v) {
    v++;
    Sbc(c, v);
    return v;
}

template <class F>
HOT void Modify(TCPU& c, uint32_t address, F op) {
    const uint8_t v = op(c, c.ReadByte(address));
    c.WriteByte(address, v);
}

// --- Undocumented immediates ---

HOT void Anc(TCPU& c, uint8_t m) {
    And(c, m);
    SetFlag(c, FlagC, c.A & 0x80);
}
HOT void Asr(TCPU& c, uint8_t m) {
    const uint8_t t = c.A & m;
    SetFlag(c, FlagC, t & 0x01);
    SetNZ(c, c.A = uint8_t(t >> 1));
}
HOT void Arr(TCPU& c, uint8_t m) {
    const uint8_t t = c.A & m;
    const uint8_t oldCarry = Carry(c);
    c.A = uint8_t((t >> 1) | (oldCarry << 7));
    if (!(c.P & FlagD)) {
        c.P &= 0x3C;
        c.P |= c.A & FlagN;
        if (c.A == 0) c.P |= FlagZ;
        if (c.A & 0x40) c.P |= FlagC;
        if (((c.A >> 6) ^ (c.A >> 5)) & 1) c.P |= FlagV;
        return;
    }
    c.P &= ~(FlagN | FlagV | FlagZ | FlagC);
    if (oldCarry) c.P |= FlagN;
    if (c.A == 0) c.P |= FlagZ;
    if ((t ^ c.A) & 0x40) c.P |= FlagV;
    if ((t & 0x0F) + (t & 0x01) > 5) c.A = uint8_t((c.A & 0xF0) | ((c.A + 6) & 0x0F));
    if ((t & 0xF0) + (t & 0x10) >= 0x60) {
        c.A = uint8_t(c.A + 0x60);
        c.P |= FlagC;
    }
}
HOT void Ane(TCPU& c, uint8_t m) {
    SetNZ(c, c.A = uint8_t((c.A | 0xEE) & c.X & m));
}
HOT void Lxa(TCPU& c, uint8_t m) {
    SetNZ(c, c.A = c.X = uint8_t((c.A | 0xEE) & m));
}
HOT void Sbx(TCPU& c, uint8_t m) {
    const uint32_t t = (uint32_t(c.A & c.X) - m) & 0xFFFF;
    c.X = uint8_t(t);
    SetNZ(c, c.X);
    SetFlag(c, FlagC, t < 256);
}

// --- Control flow ---

HOT void Branch(TCPU& c, bool taken, int32_t& budget) {
    const int8_t offset = int8_t(Fetch(c));
    c.BranchStayed = false;
    if (!taken) return;
    const uint16_t target = uint16_t(c.PC + offset);
    const int32_t extra = TakenBranchCycles(c.PC, target);
    budget -= extra;
    c.BranchStayed = extra == 1;
    c.PC = target;
}

HOT void Jam(TCPU& c) {
    c.Halted = -1;
}

// SHA, SHS, SHX, SHY store a register ANDed with the high byte of the base address plus one (but
// not when BA stopped them in the cycle before the write). When the index crosses a page, that
// value also replaces the high byte of the address (the 6510 puts the stored byte on the address
// bus's high half as well).
HOT void StoreHigh(TCPU& c, uint32_t base, uint8_t index, uint8_t value) {
    const uint8_t stored = c.HighDropped ? value : uint8_t(value & ((base >> 8) + 1));
    c.HighDropped = false;
    uint32_t address = (base + index) & 0xFFFF;
    if ((address ^ base) & 0xFF00) address = (address & 0xFF) | uint32_t(stored) << 8;
    c.WriteByte(address, stored);
}

} // namespace

int32_t TCPU::Interpret(int32_t startBudget) {
    if (startBudget < 0) return startBudget;
    int32_t& budget = RunBudget; // handlers see the cycles paid so far and may cut the rest
    budget = startBudget;
    TCPU& c = *this;
    const uint16_t opcodeAddress = PC;
    const uint8_t opcode = ReadByte(PC);
    LastPC = opcodeAddress;
    LastOpcode = opcode;
    const TOpcodeInfo& info = OpcodeTable[opcode];
    budget -= info.Cycles;
    if (budget < BAStart) [[unlikely]]
        WaitForBA(budget, opcode, true);
    const bool cross = info.PageCrossCost; // for the indexed modes below
    PC++;

    switch (opcode) {
    case 0x01: Ora(c, c.ReadByte(AddrIndirectX(c))); break;
    case 0x03: Modify(c, AddrIndirectX(c), Slo); break;
    case 0x04: c.PC++; break;
    case 0x05: Ora(c, c.ReadZeroPage(AddrZeroPage(c))); break;
    case 0x06: Modify(c, AddrZeroPage(c), Asl); break;
    case 0x07: Modify(c, AddrZeroPage(c), Slo); break;
    case 0x09: Ora(c, Fetch(c)); break;
    case 0x0A: c.A = Asl(c, c.A); break;
    case 0x0B: Anc(c, Fetch(c)); break;
    case 0x0C: c.PC += 2; break;
    case 0x0D: Ora(c, c.ReadByte(AddrAbsolute(c))); break;
    case 0x0E: Modify(c, AddrAbsolute(c), Asl); break;
    case 0x0F: Modify(c, AddrAbsolute(c), Slo); break;
    case 0x11: Ora(c, c.ReadByte(AddrIndirectY(c, budget, cross))); break;
    case 0x12: Jam(c); break;
    case 0x13: Modify(c, AddrIndirectY(c, budget, cross), Slo); break;
    case 0x14: c.PC++; break;
    case 0x15: Ora(c, c.ReadZeroPage(AddrZeroPageX(c))); break;
    case 0x16: Modify(c, AddrZeroPageX(c), Asl); break;
    case 0x17: Modify(c, AddrZeroPageX(c), Slo); break;
    case 0x19: Ora(c, c.ReadByte(AddrAbsoluteY(c, budget, cross))); break;
    case 0x1A: break;
    case 0x1B: Modify(c, AddrAbsoluteY(c, budget, cross), Slo); break;
    case 0x1C: c.ReadByte(AddrAbsoluteX(c, budget, cross)); break;
    case 0x1D: Ora(c, c.ReadByte(AddrAbsoluteX(c, budget, cross))); break;
    case 0x1E: Modify(c, AddrAbsoluteX(c, budget, cross), Asl); break;
    case 0x1F: Modify(c, AddrAbsoluteX(c, budget, cross), Slo); break;
    case 0x21: And(c, c.ReadByte(AddrIndirectX(c))); break;
    case 0x22: Jam(c); break;
    case 0x23: Modify(c, AddrIndirectX(c), Rla); break;
    case 0x24: Bit(c, c.ReadZeroPage(AddrZeroPage(c))); break;
    case 0x25: And(c, c.ReadZeroPage(AddrZeroPage(c))); break;
    case 0x26: Modify(c, AddrZeroPage(c), Rol); break;
    case 0x27: Modify(c, AddrZeroPage(c), Rla); break;
    case 0x29: And(c, Fetch(c)); break;
    case 0x2A: c.A = Rol(c, c.A); break;
    case 0x2B: Anc(c, Fetch(c)); break;
    case 0x2C: Bit(c, c.ReadByte(AddrAbsolute(c))); break;
    case 0x2D: And(c, c.ReadByte(AddrAbsolute(c))); break;
    case 0x2E: Modify(c, AddrAbsolute(c), Rol); break;
    case 0x2F: Modify(c, AddrAbsolute(c), Rla); break;
    case 0x31: And(c, c.ReadByte(AddrIndirectY(c, budget, cross))); break;
    case 0x32: Jam(c); break;
    case 0x33: Modify(c, AddrIndirectY(c, budget, cross), Rla); break;
    case 0x34: c.PC++; break;
    case 0x35: And(c, c.ReadZeroPage(AddrZeroPageX(c))); break;
    case 0x36: Modify(c, AddrZeroPageX(c), Rol); break;
    case 0x37: Modify(c, AddrZeroPageX(c), Rla); break;
    case 0x39: And(c, c.ReadByte(AddrAbsoluteY(c, budget, cross))); break;
    case 0x3A: break;
    case 0x3B: Modify(c, AddrAbsoluteY(c, budget, cross), Rla); break;
    case 0x3C: c.ReadByte(AddrAbsoluteX(c, budget, cross)); break;
    case 0x3D: And(c, c.ReadByte(AddrAbsoluteX(c, budget, cross))); break;
    case 0x3E: Modify(c, AddrAbsoluteX(c, budget, cross), Rol); break;
    case 0x3F: Modify(c, AddrAbsoluteX(c, budget, cross), Rla); break;
    case 0x41: Eor(c, c.ReadByte(AddrIndirectX(c))); break;
    case 0x42: Jam(c); break;
    case 0x43: Modify(c, AddrIndirectX(c), Sre); break;
    case 0x44: c.PC++; break;
    case 0x45: Eor(c, c.ReadZeroPage(AddrZeroPage(c))); break;
    case 0x46: Modify(c, AddrZeroPage(c), Lsr); break;
    case 0x47: Modify(c, AddrZeroPage(c), Sre); break;
    case 0x49: Eor(c, Fetch(c)); break;
    case 0x4A: c.A = Lsr(c, c.A); break;
    case 0x4B: Asr(c, Fetch(c)); break;
    case 0x4D: Eor(c, c.ReadByte(AddrAbsolute(c))); break;
    case 0x4E: Modify(c, AddrAbsolute(c), Lsr); break;
    case 0x4F: Modify(c, AddrAbsolute(c), Sre); break;
    case 0x51: Eor(c, c.ReadByte(AddrIndirectY(c, budget, cross))); break;
    case 0x52: Jam(c); break;
    case 0x53: Modify(c, AddrIndirectY(c, budget, cross), Sre); break;
    case 0x54: c.PC++; break;
    case 0x55: Eor(c, c.ReadZeroPage(AddrZeroPageX(c))); break;
    case 0x56: Modify(c, AddrZeroPageX(c), Lsr); break;
    case 0x57: Modify(c, AddrZeroPageX(c), Sre); break;
    case 0x59: Eor(c, c.ReadByte(AddrAbsoluteY(c, budget, cross))); break;
    case 0x5A: break;
    case 0x5B: Modify(c, AddrAbsoluteY(c, budget, cross), Sre); break;
    case 0x5C: c.ReadByte(AddrAbsoluteX(c, budget, cross)); break;
    case 0x5D: Eor(c, c.ReadByte(AddrAbsoluteX(c, budget, cross))); break;
    case 0x5E: Modify(c, AddrAbsoluteX(c, budget, cross), Lsr); break;
    case 0x5F: Modify(c, AddrAbsoluteX(c, budget, cross), Sre); break;
    case 0x61: Adc(c, c.ReadByte(AddrIndirectX(c))); break;
    case 0x62: Jam(c); break;
    case 0x63: Modify(c, AddrIndirectX(c), Rra); break;
    case 0x64: c.PC++; break;
    case 0x65: Adc(c, c.ReadZeroPage(AddrZeroPage(c))); break;
    case 0x66: Modify(c, AddrZeroPage(c), Ror); break;
    case 0x67: Modify(c, AddrZeroPage(c), Rra); break;
    case 0x69: Adc(c, Fetch(c)); break;
    case 0x6A: c.A = Ror(c, c.A); break;
    case 0x6B: Arr(c, Fetch(c)); break;
    case 0x6D: Adc(c, c.ReadByte(AddrAbsolute(c))); break;
    case 0x6E: Modify(c, AddrAbsolute(c), Ror); break;
    case 0x6F: Modify(c, AddrAbsolute(c), Rra); break;
    case 0x71: Adc(c, c.ReadByte(AddrIndirectY(c, budget, cross))); break;
    case 0x72: Jam(c); break;
    case 0x73: Modify(c, AddrIndirectY(c, budget, cross), Rra); break;
    case 0x74: c.PC++; break;
    case 0x75: Adc(c, c.ReadZeroPage(AddrZeroPageX(c))); break;
    case 0x76: Modify(c, AddrZeroPageX(c), Ror); break;
    case 0x77: Modify(c, AddrZeroPageX(c), Rra); break;
    case 0x79: Adc(c, c.ReadByte(AddrAbsoluteY(c, budget, cross))); break;
    case 0x7A: break;
    case 0x7B: Modify(c, AddrAbsoluteY(c, budget, cross), Rra); break;
    case 0x7C: c.ReadByte(AddrAbsoluteX(c, budget, cross)); break;
    case 0x7D: Adc(c, c.ReadByte(AddrAbsoluteX(c, budget, cross))); break;
    case 0x7E: Modify(c, AddrAbsoluteX(c, budget, cross), Ror); break;
    case 0x7F: Modify(c, AddrAbsoluteX(c, budget, cross), Rra); break;
    case 0x80: c.PC++; break;
    case 0x81: c.WriteByte(AddrIndirectX(c), c.A); break;
    case 0x82: c.PC++; break;
    case 0x83: c.WriteByte(AddrIndirectX(c), uint8_t(c.A & c.X)); break;
    case 0x84: c.WriteZeroPage(AddrZeroPage(c), c.Y); break;
    case 0x85: c.WriteZeroPage(AddrZeroPage(c), c.A); break;
    case 0x86: c.WriteZeroPage(AddrZeroPage(c), c.X); break;
    case 0x87: c.WriteZeroPage(AddrZeroPage(c), uint8_t(c.A & c.X)); break;
    case 0x89: c.PC++; break;
    case 0x8B: Ane(c, Fetch(c)); break;
    case 0x8C: c.WriteByte(AddrAbsolute(c), c.Y); break;
    case 0x8D: c.WriteByte(AddrAbsolute(c), c.A); break;
    case 0x8E: c.WriteByte(AddrAbsolute(c), c.X); break;
    case 0x8F: c.WriteByte(AddrAbsolute(c), uint8_t(c.A & c.X)); break;
    case 0x91: c.WriteByte(AddrIndirectY(c, budget, cross), c.A); break;
    case 0x92: Jam(c); break;
    case 0x94: c.WriteZeroPage(AddrZeroPageX(c), c.Y); break;
    case 0x95: c.WriteZeroPage(AddrZeroPageX(c), c.A); break;
    case 0x96: c.WriteZeroPage(AddrZeroPageY(c), c.X); break;
    case 0x97: c.WriteZeroPage(AddrZeroPageY(c), uint8_t(c.A & c.X)); break;
    case 0x99: c.WriteByte(AddrAbsoluteY(c, budget, cross), c.A); break;
    case 0x9D: c.WriteByte(AddrAbsoluteX(c, budget, cross), c.A); break;
    case 0xA0: Ldy(c, Fetch(c)); break;
    case 0xA1: Lda(c, c.ReadByte(AddrIndirectX(c))); break;
    case 0xA2: Ldx(c, Fetch(c)); break;
    case 0xA3: Lax(c, c.ReadByte(AddrIndirectX(c))); break;
    case 0xA4: Ldy(c, c.ReadZeroPage(AddrZeroPage(c))); break;
    case 0xA5: Lda(c, c.ReadZeroPage(AddrZeroPage(c))); break;
    case 0xA6: Ldx(c, c.ReadZeroPage(AddrZeroPage(c))); break;
    case 0xA7: Lax(c, c.ReadZeroPage(AddrZeroPage(c))); break;
    case 0xA9: Lda(c, Fetch(c)); break;
    case 0xAB: Lxa(c, Fetch(c)); break;
    case 0xAC: Ldy(c, c.ReadByte(AddrAbsolute(c))); break;
    case 0xAD: Lda(c, c.ReadByte(AddrAbsolute(c))); break;
    case 0xAE: Ldx(c, c.ReadByte(AddrAbsolute(c))); break;
    case 0xAF: Lax(c, c.ReadByte(AddrAbsolute(c))); break;
    case 0xB1: Lda(c, c.ReadByte(AddrIndirectY(c, budget, cross))); break;
    case 0xB2: Jam(c); break;
    case 0xB3: Lax(c, c.ReadByte(AddrIndirectY(c, budget, cross))); break;
    case 0xB4: Ldy(c, c.ReadZeroPage(AddrZeroPageX(c))); break;
    case 0xB5: Lda(c, c.ReadZeroPage(AddrZeroPageX(c))); break;
    case 0xB6: Ldx(c, c.ReadZeroPage(AddrZeroPageY(c))); break;
    case 0xB7: Lax(c, c.ReadZeroPage(AddrZeroPageY(c))); break;
    case 0xB9: Lda(c, c.ReadByte(AddrAbsoluteY(c, budget, cross))); break;
    case 0xBB: Las(c, c.ReadByte(AddrAbsoluteY(c, budget, cross))); break;
    case 0xBC: Ldy(c, c.ReadByte(AddrAbsoluteX(c, budget, cross))); break;
    case 0xBD: Lda(c, c.ReadByte(AddrAbsoluteX(c, budget, cross))); break;
    case 0xBE: Ldx(c, c.ReadByte(AddrAbsoluteY(c, budget, cross))); break;
    case 0xBF: Lax(c, c.ReadByte(AddrAbsoluteY(c, budget, cross))); break;
    case 0xC0: Cpy(c, Fetch(c)); break;
    case 0xC1: Cmp(c, c.ReadByte(AddrIndirectX(c))); break;
    case 0xC2: c.PC++; break;
    case 0xC3: Modify(c, AddrIndirectX(c), Dcp); break;
    case 0xC4: Cpy(c, c.ReadZeroPage(AddrZeroPage(c))); break;
    case 0xC5: Cmp(c, c.ReadZeroPage(AddrZeroPage(c))); break;
    case 0xC6: Modify(c, AddrZeroPage(c), Dec); break;
    case 0xC7: Modify(c, AddrZeroPage(c), Dcp); break;
    case 0xC9: Cmp(c, Fetch(c)); break;
    case 0xCB: Sbx(c, Fetch(c)); break;
    case 0xCC: Cpy(c, c.ReadByte(AddrAbsolute(c))); break;
    case 0xCD: Cmp(c, c.ReadByte(AddrAbsolute(c))); break;
    case 0xCE: Modify(c, AddrAbsolute(c), Dec); break;
    case 0xCF: Modify(c, AddrAbsolute(c), Dcp); break;
    case 0xD1: Cmp(c, c.ReadByte(AddrIndirectY(c, budget, cross))); break;
    case 0xD2: Jam(c); break;
    case 0xD3: Modify(c, AddrIndirectY(c, budget, cross), Dcp); break;
    case 0xD4: c.PC++; break;
    case 0xD5: Cmp(c, c.ReadZeroPage(AddrZeroPageX(c))); break;
    case 0xD6: Modify(c, AddrZeroPageX(c), Dec); break;
    case 0xD7: Modify(c, AddrZeroPageX(c), Dcp); break;
    case 0xD9: Cmp(c, c.ReadByte(AddrAbsoluteY(c, budget, cross))); break;
    case 0xDA: break;
    case 0xDB: Modify(c, AddrAbsoluteY(c, budget, cross), Dcp); break;
    case 0xDC: c.ReadByte(AddrAbsoluteX(c, budget, cross)); break;
    case 0xDD: Cmp(c, c.ReadByte(AddrAbsoluteX(c, budget, cross))); break;
    case 0xDE: Modify(c, AddrAbsoluteX(c, budget, cross), Dec); break;
    case 0xDF: Modify(c, AddrAbsoluteX(c, budget, cross), Dcp); break;
    case 0xE0: Cpx(c, Fetch(c)); break;
    case 0xE1: Sbc(c, c.ReadByte(AddrIndirectX(c))); break;
    case 0xE2: c.PC++; break;
    case 0xE3: Modify(c, AddrIndirectX(c), Isb); break;
    case 0xE4: Cpx(c, c.ReadZeroPage(AddrZeroPage(c))); break;
    case 0xE5: Sbc(c, c.ReadZeroPage(AddrZeroPage(c))); break;
    case 0xE6: Modify(c, AddrZeroPage(c), Inc); break;
    case 0xE7: Modify(c, AddrZeroPage(c), Isb); break;
    case 0xE9: Sbc(c, Fetch(c)); break;
    case 0xEA: break;
    case 0xEB: Sbc(c, Fetch(c)); break;
    case 0xEC: Cpx(c, c.ReadByte(AddrAbsolute(c))); break;
    case 0xED: Sbc(c, c.ReadByte(AddrAbsolute(c))); break;
    case 0xEE: Modify(c, AddrAbsolute(c), Inc); break;
    case 0xEF: Modify(c, AddrAbsolute(c), Isb); break;
    case 0xF1: Sbc(c, c.ReadByte(AddrIndirectY(c, budget, cross))); break;
    case 0xF3: Modify(c, AddrIndirectY(c, budget, cross), Isb); break;
    case 0xF4: c.PC++; break;
    case 0xF5: Sbc(c, c.ReadZeroPage(AddrZeroPageX(c))); break;
    case 0xF6: Modify(c, AddrZeroPageX(c), Inc); break;
    case 0xF7: Modify(c, AddrZeroPageX(c), Isb); break;
    case 0xF9: Sbc(c, c.ReadByte(AddrAbsoluteY(c, budget, cross))); break;
    case 0xFA: break;
    case 0xFB: Modify(c, AddrAbsoluteY(c, budget, cross), Isb); break;
    case 0xFC: c.ReadByte(AddrAbsoluteX(c, budget, cross)); break;
    case 0xFD: Sbc(c, c.ReadByte(AddrAbsoluteX(c, budget, cross))); break;
    case 0xFE: Modify(c, AddrAbsoluteX(c, budget, cross), Inc); break;
    case 0xFF: Modify(c, AddrAbsoluteX(c, budget, cross), Isb); break;

    // Stack and flags
    case 0x00: // BRK
        PushWord(uint16_t(PC + 1));
        Push(P | FlagB | Flag5);
        P |= FlagI;
        PC = ReadWord(0xFFFE);
        break;
    case 0x08: Push(P | FlagB | Flag5); break;
    case 0x28: { // PLP
        const uint8_t before = P;
        P = Pop();
        if ((before & ~P & FlagI) && IrqLineActive()) HoldForIrq(false);
        break;
    }
    case 0x48: Push(A); break;
    case 0x68: SetNZ(c, A = Pop()); break;
    case 0x40: { // RTI
        const uint8_t before = P;
        P = Pop();
        PC = PopWord();
        if ((before & ~P & FlagI) && IrqLineActive()) HoldForIrq(true);
        break;
    }
    case 0x60: PC = uint16_t(PopWord() + 1); break;
    case 0x20: { // JSR
        const uint16_t target = uint16_t(AddrAbsolute(c));
        PushWord(uint16_t(PC - 1));
        PC = target;
        break;
    }
    case 0x4C: PC = uint16_t(AddrAbsolute(c)); break;
    case 0x6C: PC = ReadWordPageWrap(AddrAbsolute(c)); break;

    case 0x10: Branch(c, !(P & FlagN), budget); break;
    case 0x30: Branch(c, P & FlagN, budget); break;
    case 0x50: Branch(c, !(P & FlagV), budget); break;
    case 0x70: Branch(c, P & FlagV, budget); break;
    case 0x90: Branch(c, !(P & FlagC), budget); break;
    case 0xB0: Branch(c, P & FlagC, budget); break;
    case 0xD0: Branch(c, !(P & FlagZ), budget); break;
    case 0xF0: Branch(c, P & FlagZ, budget); break;

    case 0x18: P &= ~FlagC; break;
    case 0x38: P |= FlagC; break;
    case 0x58: // CLI
        if ((P & FlagI) && IrqLineActive()) HoldForIrq(false);
        P &= ~FlagI;
        break;
    case 0x78: P |= FlagI; break;
    case 0xB8: P &= ~FlagV; break;
    case 0xD8: P &= ~FlagD; break;
    case 0xF8: P |= FlagD; break;

    // Transfers and index arithmetic
    case 0x88: SetNZ(c, --Y); break;
    case 0xC8: SetNZ(c, ++Y); break;
    case 0xCA: SetNZ(c, --X); break;
    case 0xE8: SetNZ(c, ++X); break;
    case 0x8A: SetNZ(c, A = X); break;
    case 0x98: SetNZ(c, A = Y); break;
    case 0xA8: SetNZ(c, Y = A); break;
    case 0xAA: SetNZ(c, X = A); break;
    case 0xBA: SetNZ(c, X = S); break;
    case 0x9A: S = X; break;

    // Stores of a register ANDed with the address's high byte + 1
    case 0x93: { // SHA (zp),Y: the high byte is the pointer's
        const uint32_t pointer = ReadWordZeroPage(Fetch(c));
        StoreHigh(c, pointer, Y, A & X);
        break;
    }
    case 0x9F: StoreHigh(c, AddrAbsolute(c), Y, A & X); break;
    case 0x9B: { // SHS abs,Y
        const uint32_t base = AddrAbsolute(c);
        S = A & X;
        StoreHigh(c, base, Y, A & X);
        break;
    }
    case 0x9C: StoreHigh(c, AddrAbsolute(c), X, Y); break;
    case 0x9E: StoreHigh(c, AddrAbsolute(c), Y, X); break;

    case 0x02: Jam(c); break;
    case 0xF2: // EMU: the emulator's trap in ROM, a jam anywhere below
        if (opcodeAddress >= 0xDFFF)
            Trap(Fetch(c));
        else
            Jam(c);
        break;
    }
    // Writes the 6510 made while BA was low, or a page crossing or taken branch that reached it.
    if (budget < BAStart) [[unlikely]]
        WaitForBA(budget, opcode, false);
    return budget;
}
