// Encoding of the x86-64 instructions the code generators use. Every helper funnels into Encode
// (ModRM forms) or OpReg (register in the opcode byte), which apply the REX and addressing rules once.
#include "support/x64_emitter.h"

#include "support/huge_pages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace x64 {

struct Emitter::Operand {
    bool IsReg = false;
    uint8_t Code = 0;
    bool High = false;
    bool NeedsRex = false;
    Mem M{};
};

namespace {

using Operand = Emitter::Operand;

Operand Op(R8 r) {
    return Operand{true, r.Code, r.High, r.NeedsRex, {}};
}
Operand Op(R16 r) {
    return Operand{true, r.Code, false, false, {}};
}
Operand Op(R32 r) {
    return Operand{true, r.Code, false, false, {}};
}
Operand Op(R64 r) {
    return Operand{true, r.Code, false, false, {}};
}
Operand Op(Mem m) {
    return Operand{false, 0, false, false, m};
}
Operand Op(M8 m) {
    return Op(m.A);
}
Operand Op(M16 m) {
    return Op(m.A);
}
Operand Op(M32 m) {
    return Op(m.A);
}
Operand Op(M64 m) {
    return Op(m.A);
}

bool FitsInt8(int64_t v) {
    return v >= -128 && v <= 127;
}

uint8_t ScaleBits(uint8_t scale) {
    switch (scale) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 0;
    }
}

void PutLE(uint8_t* p, int& n, int64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[n++] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

Emitter::Emitter(uint8_t* buffer, size_t capacity, uint64_t origin)
    : Code(buffer), Capacity(capacity), Origin(origin) {
    LabelPos.reserve(16);
    Fixups.reserve(16);
}

Emitter::Emitter(uint64_t origin) : Origin(origin), Grows(true) {
    Grow(256);
    LabelPos.reserve(16);
    Fixups.reserve(16);
}

void Emitter::Reset() {
    Length = 0;
    Overflow = Bad = false;
    LabelPos.clear();
    Fixups.clear();
}

void Emitter::Reset(uint8_t* buffer, size_t capacity, uint64_t origin) {
    Reset();
    Grows = false; // the caller's buffer from now on
    Owned.reset();
    Code = buffer;
    Capacity = capacity;
    Origin = origin;
}

void Emitter::Reserve(size_t n) {
    if (Grows && n > Capacity) Grow(n);
}

// Room for `needed` bytes in a growable emitter; the buffer at least doubles (large ones in huge
// pages).
void Emitter::Grow(size_t needed) {
    const size_t capacity = std::max(needed, 2 * Capacity);
    std::unique_ptr<uint8_t[], THugeFree> grown(static_cast<uint8_t*>(AllocateHuge(capacity)));
    if (!grown) throw std::bad_alloc();
    if (Length) std::memcpy(grown.get(), Code, Length);
    Owned = std::move(grown);
    Code = Owned.get();
    Capacity = capacity;
}

uint8_t* Emitter::TakeBuffer(size_t& capacity) {
    capacity = 0;
    if (!Grows || !Owned) return nullptr;
    capacity = Capacity;
    uint8_t* buffer = Owned.release();
    Code = nullptr;
    Capacity = Length = 0;
    LastDisp = LastImm = kNoField;
    return buffer;
}

void Emitter::Append(const uint8_t* p, size_t n) {
    if (Length + n > Capacity) {
        if (!Grows) {
            Overflow = true;
            return;
        }
        Grow(Length + n);
    }
    // Instructions are a few bytes: two overlapping fixed-size copies instead of a library call.
    uint8_t* to = Code + Length;
    if (n >= 8 && n <= 16) {
        std::memcpy(to, p, 8);
        std::memcpy(to + n - 8, p + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, p, 4);
        std::memcpy(to + n - 4, p + n - 4, 4);
    } else if (n > 16) {
        std::memcpy(to, p, n);
    } else {
        for (size_t i = 0; i < n; ++i)
            to[i] = p[i];
    }
    Length += n;
}

void Emitter::db(uint8_t v) {
    Append(&v, 1);
}
void Emitter::dd(uint32_t v) {
    uint8_t b[4];
    int n = 0;
    PutLE(b, n, v, 4);
    Append(b, 4);
}
void Emitter::bytes(const uint8_t* p, size_t n) {
    Append(p, n);
}
void Emitter::fill(uint8_t v, size_t n) {
    if (Length + n > Capacity) {
        if (!Grows) {
            Overflow = true;
            return;
        }
        Grow(Length + n);
    }
    std::memset(Code + Length, v, n);
    Length += n;
}

void Emitter::Encode(int size, const uint8_t* opcode, int opLen, uint8_t reg, bool regHigh, bool regNeedsRex,
                     const Operand& rm, int immBytes, int64_t imm, uint8_t mandatoryPrefix) {
    uint8_t b[16];
    int n = 0, disp = -1;
    if (size == 2) b[n++] = 0x66;
    if (mandatoryPrefix) b[n++] = mandatoryPrefix;
    uint8_t rex = 0;
    bool high = regHigh, needsRex = regNeedsRex;
    if (size == 8) rex |= 8;
    if (reg & 8) rex |= 4;
    if (rm.IsReg) {
        if (rm.Code & 8) rex |= 1;
        high |= rm.High;
        needsRex |= rm.NeedsRex;
    } else {
        if (rm.M.Index >= 0 && (rm.M.Index & 8)) rex |= 2;
        if (rm.M.Base >= 0 && (rm.M.Base & 8)) rex |= 1;
        if (rm.M.Index == 4) { // RSP cannot be an index
            Bad = true;
            return;
        }
    }
    if (rex || needsRex) {
        if (high) { // AH..BH are not encodable once a REX prefix is present
            Bad = true;
            return;
        }
        b[n++] = 0x40 | rex;
    }
    for (int i = 0; i < opLen; ++i)
        b[n++] = opcode[i];
    const uint8_t r = (reg & 7) << 3;
    if (rm.IsReg) {
        b[n++] = 0xC0 | r | (rm.Code & 7);
    } else {
        const Mem& m = rm.M;
        const uint8_t index = m.Index < 0 ? 4 : (m.Index & 7);
        const uint8_t scale = ScaleBits(m.Scale) << 6;
        if (m.Base < 0) { // [index*s + disp32] or absolute [disp32]: SIB with no base
            b[n++] = 0x04 | r;
            b[n++] = scale | (index << 3) | 5;
            disp = n;
            PutLE(b, n, m.Disp, 4);
        } else {
            const uint8_t base = m.Base & 7;
            const uint8_t mod = m.Disp32 ? 2 : (m.Disp == 0 && base != 5) ? 0 : FitsInt8(m.Disp) ? 1 : 2;
            if (m.Index < 0 && base != 4) {
                b[n++] = (mod << 6) | r | base;
            } else {
                b[n++] = (mod << 6) | r | 4;
                b[n++] = scale | (index << 3) | base;
            }
            if (mod == 1) PutLE(b, n, m.Disp, 1);
            if (mod == 2) {
                disp = n;
                PutLE(b, n, m.Disp, 4);
            }
        }
    }
    const int immAt = n;
    PutLE(b, n, imm, immBytes);
    const size_t start = Length;
    Append(b, n);
    LastDisp = disp >= 0 ? start + disp : kNoField;
    LastImm = immBytes ? start + immAt : kNoField;
}

void Emitter::Rm(int size, std::initializer_list<uint8_t> opcode, uint8_t reg, const Operand& rm,
                 int immBytes, int64_t imm) {
    Encode(size, opcode.begin(), static_cast<int>(opcode.size()), reg, false, false, rm, immBytes, imm);
}

// [66] [REX] (opcode + low bits of the register) [imm]
static int OpRegBytes(uint8_t* b, int size, uint8_t opcode, uint8_t code, bool needsRex) {
    int n = 0;
    if (size == 2) b[n++] = 0x66;
    uint8_t rex = (size == 8 ? 8 : 0) | ((code & 8) ? 1 : 0);
    if (rex || needsRex) b[n++] = 0x40 | rex;
    b[n++] = opcode + (code & 7);
    return n;
}

// ---------------------------------------------------------------- data movement

void Emitter::mov(R8 d, R8 s) {
    const uint8_t op = 0x88;
    Encode(1, &op, 1, s.Code, s.High, s.NeedsRex, Op(d), 0, 0);
}
void Emitter::mov(R16 d, R16 s) {
    Rm(2, {0x89}, s.Code, Op(d));
}
void Emitter::mov(R32 d, R32 s) {
    Rm(4, {0x89}, s.Code, Op(d));
}
void Emitter::mov(R64 d, R64 s) {
    Rm(8, {0x89}, s.Code, Op(d));
}
void Emitter::mov(R8 d, M8 s) {
    const uint8_t op = 0x8A;
    Encode(1, &op, 1, d.Code, d.High, d.NeedsRex, Op(s), 0, 0);
}
void Emitter::mov(R16 d, M16 s) {
    Rm(2, {0x8B}, d.Code, Op(s));
}
void Emitter::mov(R32 d, M32 s) {
    Rm(4, {0x8B}, d.Code, Op(s));
}
void Emitter::mov(R64 d, M64 s) {
    Rm(8, {0x8B}, d.Code, Op(s));
}
void Emitter::mov(M8 d, R8 s) {
    const uint8_t op = 0x88;
    Encode(1, &op, 1, s.Code, s.High, s.NeedsRex, Op(d), 0, 0);
}
void Emitter::mov(M16 d, R16 s) {
    Rm(2, {0x89}, s.Code, Op(d));
}
void Emitter::mov(M32 d, R32 s) {
    Rm(4, {0x89}, s.Code, Op(d));
}
void Emitter::mov(M64 d, R64 s) {
    Rm(8, {0x89}, s.Code, Op(d));
}
void Emitter::mov(R8 d, int32_t imm) {
    uint8_t b[4];
    int n = OpRegBytes(b, 1, 0xB0, d.Code, d.NeedsRex);
    b[n++] = static_cast<uint8_t>(imm);
    Append(b, n);
}
void Emitter::mov(R32 d, uint32_t imm) {
    uint8_t b[8];
    int n = OpRegBytes(b, 4, 0xB8, d.Code, false);
    PutLE(b, n, imm, 4);
    Append(b, n);
    LastDisp = kNoField;
    LastImm = Length - 4;
}
void Emitter::mov(R64 d, uint64_t imm) {
    if (imm <= 0xFFFFFFFFu) return mov(R32{d.Code}, static_cast<uint32_t>(imm));
    const int64_t s = static_cast<int64_t>(imm);
    if (s >= INT32_MIN && s <= INT32_MAX) return Rm(8, {0xC7}, 0, Op(d), 4, s);
    uint8_t b[12];
    int n = OpRegBytes(b, 8, 0xB8, d.Code, false);
    PutLE(b, n, s, 8);
    Append(b, n);
}
void Emitter::mov(M8 d, int32_t imm) {
    Rm(1, {0xC6}, 0, Op(d), 1, imm);
}
void Emitter::mov(M16 d, int32_t imm) {
    Rm(2, {0xC7}, 0, Op(d), 2, imm);
}
void Emitter::mov(M32 d, int32_t imm) {
    Rm(4, {0xC7}, 0, Op(d), 4, imm);
}
void Emitter::mov(M64 d, int32_t imm) {
    Rm(8, {0xC7}, 0, Op(d), 4, imm);
}

static const uint8_t kMovzx8[] = {0x0F, 0xB6}, kMovzx16[] = {0x0F, 0xB7};
static const uint8_t kMovsx8[] = {0x0F, 0xBE}, kMovsx16[] = {0x0F, 0xBF};
void Emitter::movzx(R32 d, R8 s) {
    Encode(4, kMovzx8, 2, d.Code, false, false, Op(s), 0, 0);
}
void Emitter::movzx(R32 d, M8 s) {
    Encode(4, kMovzx8, 2, d.Code, false, false, Op(s), 0, 0);
}
void Emitter::movzx(R32 d, R16 s) {
    Encode(4, kMovzx16, 2, d.Code, false, false, Op(s), 0, 0);
}
void Emitter::movzx(R32 d, M16 s) {
    Encode(4, kMovzx16, 2, d.Code, false, false, Op(s), 0, 0);
}
void Emitter::movsx(R32 d, R8 s) {
    Encode(4, kMovsx8, 2, d.Code, false, false, Op(s), 0, 0);
}
void Emitter::movsx(R32 d, M8 s) {
    Encode(4, kMovsx8, 2, d.Code, false, false, Op(s), 0, 0);
}
void Emitter::movsx(R32 d, R16 s) {
    Encode(4, kMovsx16, 2, d.Code, false, false, Op(s), 0, 0);
}
void Emitter::movsx(R32 d, M16 s) {
    Encode(4, kMovsx16, 2, d.Code, false, false, Op(s), 0, 0);
}
void Emitter::movsxd(R64 d, R32 s) {
    Rm(8, {0x63}, d.Code, Op(s));
}
void Emitter::lea(R32 d, Mem s) {
    Rm(4, {0x8D}, d.Code, Op(s));
}
void Emitter::lea(R64 d, Mem s) {
    Rm(8, {0x8D}, d.Code, Op(s));
}
void Emitter::xchg(R8 a, R8 b) {
    const uint8_t op = 0x86;
    Encode(1, &op, 1, b.Code, b.High, b.NeedsRex, Op(a), 0, 0);
}
void Emitter::xchg(R32 a, R32 b) {
    Rm(4, {0x87}, b.Code, Op(a));
}
void Emitter::xchg(R64 a, R64 b) {
    Rm(8, {0x87}, b.Code, Op(a));
}

void Emitter::push(R64 r) {
    uint8_t b[2];
    int n = OpRegBytes(b, 4, 0x50, r.Code, false);
    Append(b, n);
}
void Emitter::pop(R64 r) {
    uint8_t b[2];
    int n = OpRegBytes(b, 4, 0x58, r.Code, false);
    Append(b, n);
}
void Emitter::push(M64 m) {
    Rm(4, {0xFF}, 6, Op(m));
}
void Emitter::pop(M64 m) {
    Rm(4, {0x8F}, 0, Op(m));
}
void Emitter::push(int32_t imm) {
    uint8_t b[5];
    int n = 0;
    if (FitsInt8(imm)) {
        b[n++] = 0x6A;
        PutLE(b, n, imm, 1);
    } else {
        b[n++] = 0x68;
        PutLE(b, n, imm, 4);
    }
    Append(b, n);
}

// ---------------------------------------------------------------- arithmetic and logic

// The eight classic operations: op*8 + 0 (r/m8, r8), +1 (r/m, r), +2 (r8, r/m8), +3 (r, r/m);
// immediates through group 1 ($80 byte, $83 sign-extended byte, $81 full width) with /op.
static uint8_t AluBase(TAlu op) {
    return static_cast<uint8_t>(op) * 8;
}

void Emitter::alu(TAlu op, R8 d, R8 s) {
    const uint8_t o = AluBase(op);
    Encode(1, &o, 1, s.Code, s.High, s.NeedsRex, Op(d), 0, 0);
}
void Emitter::alu(TAlu op, R16 d, R16 s) {
    Rm(2, {static_cast<uint8_t>(AluBase(op) + 1)}, s.Code, Op(d));
}
void Emitter::alu(TAlu op, R32 d, R32 s) {
    Rm(4, {static_cast<uint8_t>(AluBase(op) + 1)}, s.Code, Op(d));
}
void Emitter::alu(TAlu op, R64 d, R64 s) {
    Rm(8, {static_cast<uint8_t>(AluBase(op) + 1)}, s.Code, Op(d));
}
void Emitter::alu(TAlu op, R8 d, M8 s) {
    const uint8_t o = AluBase(op) + 2;
    Encode(1, &o, 1, d.Code, d.High, d.NeedsRex, Op(s), 0, 0);
}
void Emitter::alu(TAlu op, R32 d, M32 s) {
    Rm(4, {static_cast<uint8_t>(AluBase(op) + 3)}, d.Code, Op(s));
}
void Emitter::alu(TAlu op, R64 d, M64 s) {
    Rm(8, {static_cast<uint8_t>(AluBase(op) + 3)}, d.Code, Op(s));
}
void Emitter::alu(TAlu op, M8 d, R8 s) {
    const uint8_t o = AluBase(op);
    Encode(1, &o, 1, s.Code, s.High, s.NeedsRex, Op(d), 0, 0);
}
void Emitter::alu(TAlu op, M32 d, R32 s) {
    Rm(4, {static_cast<uint8_t>(AluBase(op) + 1)}, s.Code, Op(d));
}
void Emitter::alu(TAlu op, M64 d, R64 s) {
    Rm(8, {static_cast<uint8_t>(AluBase(op) + 1)}, s.Code, Op(d));
}

template <class D>
void Emitter::AluImm(TAlu op, int size, const D& d, int32_t imm) {
    const uint8_t ext = static_cast<uint8_t>(op);
    const Operand o = Op(d);
    if (size == 1) {
        const uint8_t code = 0x80;
        return Encode(1, &code, 1, ext, false, false, o, 1, imm);
    }
    if (FitsInt8(imm)) return Rm(size, {0x83}, ext, o, 1, imm);
    Rm(size, {0x81}, ext, o, size == 2 ? 2 : 4, imm);
}
void Emitter::alu(TAlu op, R8 d, int32_t imm) {
    const uint8_t code = 0x80;
    Encode(1, &code, 1, static_cast<uint8_t>(op), false, false, Op(d), 1, imm);
}
void Emitter::alu(TAlu op, R16 d, int32_t imm) {
    AluImm(op, 2, d, imm);
}
void Emitter::alu(TAlu op, R32 d, int32_t imm) {
    AluImm(op, 4, d, imm);
}
void Emitter::alu(TAlu op, R64 d, int32_t imm) {
    AluImm(op, 8, d, imm);
}
void Emitter::alu(TAlu op, M8 d, int32_t imm) {
    AluImm(op, 1, d, imm);
}
void Emitter::alu(TAlu op, M16 d, int32_t imm) {
    AluImm(op, 2, d, imm);
}
void Emitter::alu(TAlu op, M32 d, int32_t imm) {
    AluImm(op, 4, d, imm);
}
void Emitter::alu(TAlu op, M64 d, int32_t imm) {
    AluImm(op, 8, d, imm);
}

void Emitter::test(R8 a, R8 b) {
    const uint8_t o = 0x84;
    Encode(1, &o, 1, b.Code, b.High, b.NeedsRex, Op(a), 0, 0);
}
void Emitter::test(R32 a, R32 b) {
    Rm(4, {0x85}, b.Code, Op(a));
}
void Emitter::test(R64 a, R64 b) {
    Rm(8, {0x85}, b.Code, Op(a));
}
void Emitter::test(R8 a, int32_t imm) {
    const uint8_t o = 0xF6;
    Encode(1, &o, 1, 0, false, false, Op(a), 1, imm);
}
void Emitter::test(R32 a, uint32_t imm) {
    Rm(4, {0xF7}, 0, Op(a), 4, imm);
}
void Emitter::test(M8 a, int32_t imm) {
    Rm(1, {0xF6}, 0, Op(a), 1, imm);
}
void Emitter::test(M32 a, uint32_t imm) {
    Rm(4, {0xF7}, 0, Op(a), 4, imm);
}

// inc and dec are group 4/5 (/0, /1): the one-byte $40-$4F forms are REX prefixes in 64-bit mode.
void Emitter::inc(R8 r) {
    const uint8_t o = 0xFE;
    Encode(1, &o, 1, 0, false, false, Op(r), 0, 0);
}
void Emitter::inc(R16 r) {
    Rm(2, {0xFF}, 0, Op(r));
}
void Emitter::inc(R32 r) {
    Rm(4, {0xFF}, 0, Op(r));
}
void Emitter::inc(R64 r) {
    Rm(8, {0xFF}, 0, Op(r));
}
void Emitter::inc(M8 m) {
    Rm(1, {0xFE}, 0, Op(m));
}
void Emitter::inc(M32 m) {
    Rm(4, {0xFF}, 0, Op(m));
}
void Emitter::dec(R8 r) {
    const uint8_t o = 0xFE;
    Encode(1, &o, 1, 1, false, false, Op(r), 0, 0);
}
void Emitter::dec(R16 r) {
    Rm(2, {0xFF}, 1, Op(r));
}
void Emitter::dec(R32 r) {
    Rm(4, {0xFF}, 1, Op(r));
}
void Emitter::dec(R64 r) {
    Rm(8, {0xFF}, 1, Op(r));
}
void Emitter::dec(M8 m) {
    Rm(1, {0xFE}, 1, Op(m));
}
void Emitter::dec(M32 m) {
    Rm(4, {0xFF}, 1, Op(m));
}

void Emitter::unary(TUnary op, R8 r) {
    const uint8_t o = 0xF6;
    Encode(1, &o, 1, static_cast<uint8_t>(op), false, false, Op(r), 0, 0);
}
void Emitter::unary(TUnary op, R32 r) {
    Rm(4, {0xF7}, static_cast<uint8_t>(op), Op(r));
}
void Emitter::unary(TUnary op, R64 r) {
    Rm(8, {0xF7}, static_cast<uint8_t>(op), Op(r));
}
void Emitter::unary(TUnary op, M8 m) {
    Rm(1, {0xF6}, static_cast<uint8_t>(op), Op(m));
}
void Emitter::unary(TUnary op, M32 m) {
    Rm(4, {0xF7}, static_cast<uint8_t>(op), Op(m));
}
void Emitter::imul(R32 d, R32 s) {
    Rm(4, {0x0F, 0xAF}, d.Code, Op(s));
}
void Emitter::imul(R32 d, M32 s) {
    Rm(4, {0x0F, 0xAF}, d.Code, Op(s));
}
void Emitter::imul(R32 d, R32 s, int32_t imm) {
    if (FitsInt8(imm)) return Rm(4, {0x6B}, d.Code, Op(s), 1, imm);
    Rm(4, {0x69}, d.Code, Op(s), 4, imm);
}

// Group 2: $D0/$D1 shift by one, $C0/$C1 by an immediate, $D2/$D3 by CL; /op selects the shift.
void Emitter::shift(TShift op, R8 r, uint8_t count) {
    const uint8_t o = count == 1 ? 0xD0 : 0xC0;
    Encode(1, &o, 1, static_cast<uint8_t>(op), false, false, Op(r), count == 1 ? 0 : 1, count);
}
void Emitter::shift(TShift op, R32 r, uint8_t count) {
    Rm(4, {static_cast<uint8_t>(count == 1 ? 0xD1 : 0xC1)}, static_cast<uint8_t>(op), Op(r),
       count == 1 ? 0 : 1, count);
}
void Emitter::shift(TShift op, R64 r, uint8_t count) {
    Rm(8, {static_cast<uint8_t>(count == 1 ? 0xD1 : 0xC1)}, static_cast<uint8_t>(op), Op(r),
       count == 1 ? 0 : 1, count);
}
void Emitter::shift(TShift op, M8 m, uint8_t count) {
    Rm(1, {static_cast<uint8_t>(count == 1 ? 0xD0 : 0xC0)}, static_cast<uint8_t>(op), Op(m),
       count == 1 ? 0 : 1, count);
}
void Emitter::shift(TShift op, M32 m, uint8_t count) {
    Rm(4, {static_cast<uint8_t>(count == 1 ? 0xD1 : 0xC1)}, static_cast<uint8_t>(op), Op(m),
       count == 1 ? 0 : 1, count);
}
void Emitter::shift_cl(TShift op, R8 r) {
    const uint8_t o = 0xD2;
    Encode(1, &o, 1, static_cast<uint8_t>(op), false, false, Op(r), 0, 0);
}
void Emitter::shift_cl(TShift op, R32 r) {
    Rm(4, {0xD3}, static_cast<uint8_t>(op), Op(r));
}
void Emitter::shift_cl(TShift op, M32 m) {
    Rm(4, {0xD3}, static_cast<uint8_t>(op), Op(m));
}

void Emitter::setcc(TCond c, R8 r) {
    const uint8_t o[2] = {0x0F, static_cast<uint8_t>(0x90 + static_cast<uint8_t>(c))};
    Encode(1, o, 2, 0, false, false, Op(r), 0, 0);
}
void Emitter::setcc(TCond c, M8 m) {
    Rm(1, {0x0F, static_cast<uint8_t>(0x90 + static_cast<uint8_t>(c))}, 0, Op(m));
}
void Emitter::cmovcc(TCond c, R32 d, R32 s) {
    Rm(4, {0x0F, static_cast<uint8_t>(0x40 + static_cast<uint8_t>(c))}, d.Code, Op(s));
}
void Emitter::cmovcc(TCond c, R32 d, M32 s) {
    Rm(4, {0x0F, static_cast<uint8_t>(0x40 + static_cast<uint8_t>(c))}, d.Code, Op(s));
}

void Emitter::ret(uint16_t n) {
    const uint8_t b[3] = {0xC2, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    Append(b, 3);
}
void Emitter::cqo() {
    const uint8_t b[2] = {0x48, 0x99};
    Append(b, 2);
}
void Emitter::ud2() {
    const uint8_t b[2] = {0x0F, 0x0B};
    Append(b, 2);
}

// ---------------------------------------------------------------- x87

// One row per operation: opcode byte and ModRM extension of the m32 form.
static const uint8_t kX87[][2] = {
    {0xD8, 0}, {0xD8, 1}, {0xD8, 2}, {0xD8, 3}, {0xD8, 4}, {0xD8, 5}, {0xD8, 6}, // fadd..fdiv
    {0xD8, 7}, {0xD9, 0}, {0xD9, 2}, {0xD9, 3}, {0xDB, 0}, {0xDB, 3},            // fdivr..fistp
};
void Emitter::x87(TX87 op, M32 m) {
    const uint8_t* row = kX87[static_cast<uint8_t>(op)];
    Encode(4, row, 1, row[1], false, false, Op(m), 0, 0);
}

// ---------------------------------------------------------------- control flow

void Emitter::Patch32(size_t at, uint32_t v) {
    if (at + 4 > Length) {
        Bad = true;
        return;
    }
    int n = 0;
    PutLE(Code + at, n, v, 4);
}

void Emitter::Patch8(size_t at, uint8_t v) {
    if (at >= Length) {
        Bad = true;
        return;
    }
    Code[at] = v;
}

size_t Emitter::jmp_rel32() {
    db(0xE9);
    dd(0);
    return Length - 4;
}
size_t Emitter::jcc_rel32(TCond c) {
    db(0x0F);
    db(static_cast<uint8_t>(0x80 + static_cast<uint8_t>(c)));
    dd(0);
    return Length - 4;
}
size_t Emitter::call_rel32() {
    db(0xE8);
    dd(0);
    return Length - 4;
}

Label Emitter::NewLabel() {
    LabelPos.push_back(-1);
    return Label{static_cast<int>(LabelPos.size()) - 1};
}

void Emitter::Bind(Label l) {
    if (l.Id < 0 || l.Id >= static_cast<int>(LabelPos.size())) {
        Bad = true;
        return;
    }
    LabelPos[l.Id] = static_cast<int64_t>(Length);
    for (Fixup& f : Fixups) {
        if (f.Label != l.Id) continue;
        const int64_t rel = static_cast<int64_t>(Length) - static_cast<int64_t>(f.At + f.Width);
        if (f.Width == 1) {
            if (!FitsInt8(rel)) Bad = true;
            Code[f.At] = static_cast<uint8_t>(rel);
        } else {
            int n = 0;
            PutLE(Code + f.At, n, rel, 4);
        }
        f.Label = -1;
    }
}

int Emitter::UnboundFixups() const {
    int n = 0;
    for (const Fixup& f : Fixups)
        n += f.Label >= 0;
    return n;
}

void Emitter::LabelJump(std::initializer_list<uint8_t> opcode, Label l, uint8_t width) {
    if (l.Id < 0 || l.Id >= static_cast<int>(LabelPos.size())) {
        Bad = true;
        return;
    }
    uint8_t b[8];
    int n = 0;
    for (uint8_t o : opcode)
        b[n++] = o;
    const size_t at = Length + n;
    int64_t rel = 0;
    const bool bound = LabelPos[l.Id] >= 0;
    if (bound) {
        rel = LabelPos[l.Id] - static_cast<int64_t>(at + width);
        if (width == 1 && !FitsInt8(rel)) {
            Bad = true;
            return;
        }
    }
    PutLE(b, n, rel, width);
    const size_t before = Length;
    Append(b, n);
    if (!bound && Length != before) Fixups.push_back(Fixup{l.Id, at, width});
}

void Emitter::jmp(Label l) {
    LabelJump({0xE9}, l, 4);
}
void Emitter::jmp_short(Label l) {
    LabelJump({0xEB}, l, 1);
}
void Emitter::jcc(TCond c, Label l) {
    LabelJump({0x0F, static_cast<uint8_t>(0x80 + static_cast<uint8_t>(c))}, l, 4);
}
void Emitter::jcc_short(TCond c, Label l) {
    LabelJump({static_cast<uint8_t>(0x70 + static_cast<uint8_t>(c))}, l, 1);
}

void Emitter::RelJump(std::initializer_list<uint8_t> opcode, uint64_t target) {
    uint8_t b[8];
    int n = 0;
    for (uint8_t o : opcode)
        b[n++] = o;
    const int64_t rel = static_cast<int64_t>(target - (Origin + Length + n + 4));
    if (rel < INT32_MIN || rel > INT32_MAX) {
        Bad = true;
        return;
    }
    PutLE(b, n, rel, 4);
    Append(b, n);
}

void Emitter::jmp(const void* target) {
    RelJump({0xE9}, reinterpret_cast<uintptr_t>(target));
}
void Emitter::jcc(TCond c, const void* target) {
    RelJump({0x0F, static_cast<uint8_t>(0x80 + static_cast<uint8_t>(c))},
            reinterpret_cast<uintptr_t>(target));
}
void Emitter::call(const void* target) {
    RelJump({0xE8}, reinterpret_cast<uintptr_t>(target));
}
// Indirect jumps and calls take a 64-bit target without REX.W.
void Emitter::jmp(R64 r) {
    Rm(4, {0xFF}, 4, Op(r));
}
void Emitter::jmp(M64 m) {
    Rm(4, {0xFF}, 4, Op(m));
}
void Emitter::call(R64 r) {
    Rm(4, {0xFF}, 2, Op(r));
}
void Emitter::call(M64 m) {
    Rm(4, {0xFF}, 2, Op(m));
}

// ---------------------------------------------------------------- fields patched in place

void Emitter::alu_imm32(TAlu op, R32 d, uint32_t imm) {
    Rm(4, {0x81}, static_cast<uint8_t>(op), Op(d), 4, static_cast<int32_t>(imm));
}

// ---------------------------------------------------------------- script frames and adapter floats

void Emitter::alu_imm32(TAlu op, R64 d, uint32_t imm) {
    Rm(8, {0x81}, static_cast<uint8_t>(op), Op(d), 4, static_cast<int32_t>(imm));
}

size_t Emitter::jmp_rel8() {
    const uint8_t b[] = {0xEB, 0};
    Append(b, sizeof b);
    return Length - 1;
}
size_t Emitter::jcc_rel8(TCond c) {
    const uint8_t b[] = {static_cast<uint8_t>(0x70 + static_cast<uint8_t>(c)), 0};
    Append(b, sizeof b);
    return Length - 1;
}

void Emitter::PatchRel8(size_t field) {
    const int64_t distance = static_cast<int64_t>(Length) - static_cast<int64_t>(field + 1);
    if (field >= Length || !FitsInt8(distance)) {
        Bad = true;
        return;
    }
    Code[field] = static_cast<uint8_t>(distance);
}

void Emitter::ud1(R32 r, M32 m) {
    Rm(4, {0x0F, 0xB9}, r.Code, Op(m));
}

void Emitter::bytes_at(size_t at, const uint8_t* p, size_t n) {
    std::memcpy(Code + at, p, n);
}

void Emitter::movss(Xmm d, M32 s) {
    const uint8_t op[] = {0x0F, 0x10};
    Encode(4, op, 2, d.Code, false, false, Op(s), 0, 0, 0xF3);
}
void Emitter::movss(M32 d, Xmm s) {
    const uint8_t op[] = {0x0F, 0x11};
    Encode(4, op, 2, s.Code, false, false, Op(d), 0, 0, 0xF3);
}

namespace {
Operand Op(Xmm r) {
    return Operand{true, r.Code, false, false, {}};
}
} // namespace

void Emitter::sse(TSse op, Xmm d, M32 s) {
    const uint8_t code[] = {0x0F, static_cast<uint8_t>(op)};
    Encode(4, code, 2, d.Code, false, false, Op(s), 0, 0, 0xF3);
}
void Emitter::sse(TSse op, Xmm d, Xmm s) {
    const uint8_t code[] = {0x0F, static_cast<uint8_t>(op)};
    Encode(4, code, 2, d.Code, false, false, Op(s), 0, 0, 0xF3);
}
void Emitter::ucomiss(Xmm a, M32 b) {
    const uint8_t code[] = {0x0F, 0x2E};
    Encode(4, code, 2, a.Code, false, false, Op(b), 0, 0);
}
void Emitter::ucomiss(Xmm a, Xmm b) {
    const uint8_t code[] = {0x0F, 0x2E};
    Encode(4, code, 2, a.Code, false, false, Op(b), 0, 0);
}
void Emitter::movaps(Xmm d, Xmm s) {
    const uint8_t code[] = {0x0F, 0x28};
    Encode(4, code, 2, d.Code, false, false, Op(s), 0, 0);
}
void Emitter::movd(Xmm d, R32 s) {
    const uint8_t code[] = {0x0F, 0x6E};
    Encode(4, code, 2, d.Code, false, false, Op(s), 0, 0, 0x66);
}
void Emitter::movd(R32 d, Xmm s) {
    const uint8_t code[] = {0x0F, 0x7E};
    Encode(4, code, 2, s.Code, false, false, Op(d), 0, 0, 0x66);
}
void Emitter::cvtsi2ss(Xmm d, R32 s) {
    const uint8_t code[] = {0x0F, 0x2A};
    Encode(4, code, 2, d.Code, false, false, Op(s), 0, 0, 0xF3);
}
void Emitter::cvtss2si(R32 d, Xmm s) {
    const uint8_t code[] = {0x0F, 0x2D};
    Encode(4, code, 2, d.Code, false, false, Op(s), 0, 0, 0xF3);
}

} // namespace x64
