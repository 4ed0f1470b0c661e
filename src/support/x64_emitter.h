// x86-64 machine code emitter shared by the code generators (6510 recompiler, script compiler).
//
// Call sites read like assembly: e.mov(AL, byte_ptr(abs32(0x1234))). Operands are typed
// (8/16/32/64-bit registers, sized memory operands, immediates), so a mix of sizes does not compile.
// Rules of the encoding kept here:
//   - An absolute address is [disp32] through a SIB byte (mod=00 rm=100, SIB $25); mod=00 rm=101
//     would mean RIP-relative in 64-bit mode. Base and index registers are used at 64-bit width:
//     keep them holding zero-extended 32-bit values.
//   - AH, CH, DH and BH cannot be encoded with a REX prefix; SPL, BPL, SIL, DIL and R8B-R15B need one.
//     An instruction that asks for both is refused (the emitter's Invalid flag is set).
//   - Every instruction is encoded whole and then appended: when it does not fit into a fixed buffer
//     it is dropped and Overflowed is set, so a buffer never holds a partial instruction.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "support/huge_pages.h"

namespace x64 {

// Byte registers: Code 0-15; High marks AH..BH (no REX), NeedsRex marks SPL..DIL.
struct R8 {
    uint8_t Code;
    bool High = false;
    bool NeedsRex = false;
};
struct R16 {
    uint8_t Code;
};
struct R32 {
    uint8_t Code;
};
struct R64 {
    uint8_t Code;
};

inline constexpr R8 AL{0}, CL{1}, DL{2}, BL{3}, AH{4, true}, CH{5, true}, DH{6, true}, BH{7, true};
inline constexpr R8 SPL{4, false, true}, BPL{5, false, true}, SIL{6, false, true}, DIL{7, false, true};
inline constexpr R8 R8B{8}, R9B{9}, R10B{10}, R11B{11}, R12B{12}, R13B{13}, R14B{14}, R15B{15};
inline constexpr R16 AX{0}, CX{1}, DX{2}, BX{3}, SP{4}, BP{5}, SI{6}, DI{7};
inline constexpr R32 EAX{0}, ECX{1}, EDX{2}, EBX{3}, ESP{4}, EBP{5}, ESI{6}, EDI{7};
inline constexpr R32 R8D{8}, R9D{9}, R10D{10}, R11D{11}, R12D{12}, R13D{13}, R14D{14}, R15D{15};
inline constexpr R64 RAX{0}, RCX{1}, RDX{2}, RBX{3}, RSP{4}, RBP{5}, RSI{6}, RDI{7};
inline constexpr R64 R8Q{8}, R9Q{9}, R10Q{10}, R11Q{11}, R12Q{12}, R13Q{13}, R14Q{14}, R15Q{15};
// SSE registers: scalar single-precision floats on their way to and from host functions.
struct Xmm {
    uint8_t Code;
};
inline constexpr Xmm XMM0{0}, XMM1{1}, XMM2{2}, XMM3{3}, XMM4{4}, XMM5{5}, XMM6{6}, XMM7{7};
inline constexpr Xmm XMM8{8}, XMM9{9}, XMM10{10}, XMM11{11}, XMM12{12}, XMM13{13}, XMM14{14}, XMM15{15};

// An address: [base + index*scale + disp]; Base/Index -1 when absent.
struct Mem {
    int8_t Base = -1;
    int8_t Index = -1;
    uint8_t Scale = 1;
    int32_t Disp = 0;
    bool Disp32 = false; // always a 4-byte displacement (a field patched later, e.g. by a linker)
};

// [disp32] with no base: the absolute address must lie below 2 GiB.
inline Mem abs32(uint32_t address) {
    return Mem{-1, -1, 1, static_cast<int32_t>(address)};
}
inline Mem abs32(const void* p) {
    return abs32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
}
inline Mem mem(R64 base, int32_t disp = 0) {
    return Mem{static_cast<int8_t>(base.Code), -1, 1, disp};
}
inline Mem mem(R64 base, R64 index, uint8_t scale, int32_t disp = 0) {
    return Mem{static_cast<int8_t>(base.Code), static_cast<int8_t>(index.Code), scale, disp};
}
// [index*scale + disp32] with no base.
inline Mem mem_index(R64 index, uint8_t scale, int32_t disp) {
    return Mem{-1, static_cast<int8_t>(index.Code), scale, disp};
}
inline Mem mem_index(R64 index, uint8_t scale, const void* table) {
    return mem_index(index, scale, static_cast<int32_t>(reinterpret_cast<uintptr_t>(table)));
}
// [base + disp32] with the displacement always 4 bytes wide, for a field that is patched later.
inline Mem mem32(R64 base, int32_t disp = 0) {
    return Mem{static_cast<int8_t>(base.Code), -1, 1, disp, true};
}
inline Mem mem32(R64 base, R64 index, uint8_t scale, int32_t disp = 0) {
    return Mem{static_cast<int8_t>(base.Code), static_cast<int8_t>(index.Code), scale, disp, true};
}
// The 64-bit register that holds a 32-bit one (for addressing with a zero-extended value).
inline constexpr R64 wide(R32 r) {
    return R64{r.Code};
}

struct M8 {
    Mem A;
};
struct M16 {
    Mem A;
};
struct M32 {
    Mem A;
};
struct M64 {
    Mem A;
};
inline M8 byte_ptr(Mem a) {
    return {a};
}
inline M16 word_ptr(Mem a) {
    return {a};
}
inline M32 dword_ptr(Mem a) {
    return {a};
}
inline M64 qword_ptr(Mem a) {
    return {a};
}

enum class TCond : uint8_t { O, NO, B, AE, E, NE, BE, A, S, NS, P, NP, L, GE, LE, G };
inline constexpr TCond C = TCond::B, NC = TCond::AE, Z = TCond::E, NZ = TCond::NE;

// A forward or backward jump target inside one emitter's buffer.
struct Label {
    int Id = -1;
};

// Instruction families that share one encoding shape; each row is the family's opcode extension.
enum class TAlu : uint8_t { Add, Or, Adc, Sbb, And, Sub, Xor, Cmp };
enum class TShift : uint8_t { Rol, Ror, Rcl, Rcr, Shl, Shr, Sal, Sar };
enum class TUnary : uint8_t { Not = 2, Neg, Mul, Imul, Div, Idiv };
// Scalar single-precision SSE arithmetic (F3 0F op): the opcode byte of each.
enum class TSse : uint8_t { Sqrt = 0x51, Add = 0x58, Mul = 0x59, Sub = 0x5C, Div = 0x5E };
// x87 operations on a 32-bit memory operand (single-precision float, or integer for Fild/Fistp).
enum class TX87 : uint8_t { Fadd, Fmul, Fcom, Fcomp, Fsub, Fsubr, Fdiv, Fdivr, Fld, Fst, Fstp, Fild, Fistp };

// Sentinel of LastDispAt/LastImmAt: the last instruction had no such field.
inline constexpr size_t kNoField = ~size_t{0};

class Emitter {
  public:
    // Fixed buffer: instructions that do not fit are dropped. origin is the address the first byte
    // runs at (relative jumps and calls to absolute targets are computed from it).
    Emitter(uint8_t* buffer, size_t capacity, uint64_t origin);
    Emitter(uint8_t* buffer, size_t capacity)
        : Emitter(buffer, capacity, reinterpret_cast<uintptr_t>(buffer)) {}
    // Growable buffer owned by the emitter, run at origin (0 when it is copied elsewhere later).
    explicit Emitter(uint64_t origin = 0);

    const uint8_t* Data() const { return Code; }
    size_t Size() const { return Length; }
    bool Overflowed() const { return Overflow; }
    bool Invalid() const { return Bad; }
    bool Ok() const { return !Overflow && !Bad && UnboundFixups() == 0; }
    // Room for n bytes in a growable emitter (nothing for a fixed buffer); from 1 MiB on the buffer
    // takes huge pages.
    void Reserve(size_t n);
    // Hands over a growable emitter's buffer (release with std::free; `capacity` bytes, Size() used)
    // and leaves the emitter empty without storage. nullptr for a fixed buffer or an empty one.
    uint8_t* TakeBuffer(size_t& capacity);
    // Starts over on the same buffer (keeps label storage, so reuse does not allocate).
    void Reset();
    void Reset(uint8_t* buffer, size_t capacity, uint64_t origin);

    // Raw bytes (data, or an encoding that has no helper).
    void db(uint8_t v);
    void dd(uint32_t v);
    void bytes(const uint8_t* p, size_t n);
    void fill(uint8_t v, size_t n); // n copies of one byte (a zero-filled data area)

    // Where the last instruction's 4-byte displacement or address field and its immediate begin
    // (kNoField when it had none): a code generator records these as relocation fields.
    size_t LastDispAt() const { return LastDisp; }
    size_t LastImmAt() const { return LastImm; }
    // Overwrites 4 bytes already emitted (a field whose value is known later).
    void Patch32(size_t at, uint32_t v);
    void Patch8(size_t at, uint8_t v);
    // Takes back the code from `length` on (a peephole that rewrites what it just emitted); the
    // caller keeps its own records of later positions right. Labels of the emitter are not touched.
    void Truncate(size_t length) {
        if (length >= Length) return;
        Length = length;
        LastDisp = LastImm = kNoField;
    }

    Label NewLabel();
    void Bind(Label l);
    int UnboundFixups() const;

    // ---- data movement
    void mov(R8 d, R8 s);
    void mov(R16 d, R16 s);
    void mov(R32 d, R32 s);
    void mov(R64 d, R64 s);
    void mov(R8 d, M8 s);
    void mov(R16 d, M16 s);
    void mov(R32 d, M32 s);
    void mov(R64 d, M64 s);
    void mov(M8 d, R8 s);
    void mov(M16 d, R16 s);
    void mov(M32 d, R32 s);
    void mov(M64 d, R64 s);
    void mov(R8 d, int32_t imm);
    void mov(R32 d, uint32_t imm);
    void mov(R64 d,
             uint64_t imm); // shortest form: mov r32 when it zero-extends, imm32 sign-extended, else imm64
    void mov(M8 d, int32_t imm);
    void mov(M16 d, int32_t imm);
    void mov(M32 d, int32_t imm);
    void mov(M64 d, int32_t imm); // sign-extended
    void movzx(R32 d, R8 s);
    void movzx(R32 d, M8 s);
    void movzx(R32 d, R16 s);
    void movzx(R32 d, M16 s);
    void movsx(R32 d, R8 s);
    void movsx(R32 d, M8 s);
    void movsx(R32 d, R16 s);
    void movsx(R32 d, M16 s);
    void movsxd(R64 d, R32 s);
    void lea(R32 d, Mem s);
    void lea(R64 d, Mem s);
    void xchg(R8 a, R8 b);
    void xchg(R32 a, R32 b);
    void xchg(R64 a, R64 b);
    void push(R64 r);
    void push(M64 m);
    void push(int32_t imm);
    void pop(R64 r);
    void pop(M64 m);

    // ---- arithmetic and logic: one encoder per shape, mnemonics forward to it
    void alu(TAlu op, R8 d, R8 s);
    void alu(TAlu op, R16 d, R16 s);
    void alu(TAlu op, R32 d, R32 s);
    void alu(TAlu op, R64 d, R64 s);
    void alu(TAlu op, R8 d, M8 s);
    void alu(TAlu op, R32 d, M32 s);
    void alu(TAlu op, R64 d, M64 s);
    void alu(TAlu op, M8 d, R8 s);
    void alu(TAlu op, M32 d, R32 s);
    void alu(TAlu op, M64 d, R64 s);
    void alu(TAlu op, R8 d, int32_t imm);
    void alu(TAlu op, R16 d, int32_t imm);
    void alu(TAlu op, R32 d, int32_t imm);
    void alu(TAlu op, R64 d, int32_t imm);
    void alu(TAlu op, M8 d, int32_t imm);
    void alu(TAlu op, M16 d, int32_t imm);
    void alu(TAlu op, M32 d, int32_t imm);
    void alu(TAlu op, M64 d, int32_t imm);
    // clang-format off
    void add(auto d, auto s) { alu(TAlu::Add, d, s); }
    void or_(auto d, auto s) { alu(TAlu::Or, d, s); }
    void adc(auto d, auto s) { alu(TAlu::Adc, d, s); }
    void sbb(auto d, auto s) { alu(TAlu::Sbb, d, s); }
    void and_(auto d, auto s) { alu(TAlu::And, d, s); }
    void sub(auto d, auto s) { alu(TAlu::Sub, d, s); }
    void xor_(auto d, auto s) { alu(TAlu::Xor, d, s); }
    void cmp(auto d, auto s) { alu(TAlu::Cmp, d, s); }
    // clang-format on

    void test(R8 a, R8 b);
    void test(R32 a, R32 b);
    void test(R64 a, R64 b);
    void test(R8 a, int32_t imm);
    void test(R32 a, uint32_t imm);
    void test(M8 a, int32_t imm);
    void test(M32 a, uint32_t imm);

    void inc(R8 r);
    void inc(R16 r);
    void inc(R32 r);
    void inc(R64 r);
    void inc(M8 m);
    void inc(M32 m);
    void dec(R8 r);
    void dec(R16 r);
    void dec(R32 r);
    void dec(R64 r);
    void dec(M8 m);
    void dec(M32 m);

    void unary(TUnary op, R8 r);
    void unary(TUnary op, R32 r);
    void unary(TUnary op, R64 r);
    void unary(TUnary op, M8 m);
    void unary(TUnary op, M32 m);
    // clang-format off
    void not_(auto r) { unary(TUnary::Not, r); }
    void neg(auto r) { unary(TUnary::Neg, r); }
    void mul(auto r) { unary(TUnary::Mul, r); }
    void imul(auto r) { unary(TUnary::Imul, r); }
    void div(auto r) { unary(TUnary::Div, r); }
    void idiv(auto r) { unary(TUnary::Idiv, r); }
    // clang-format on
    void imul(R32 d, R32 s);
    void imul(R32 d, M32 s);
    void imul(R32 d, R32 s, int32_t imm);

    // Shifts by an immediate count (1 uses the short form) or by CL (count omitted).
    void shift(TShift op, R8 r, uint8_t count);
    void shift(TShift op, R32 r, uint8_t count);
    void shift(TShift op, R64 r, uint8_t count);
    void shift(TShift op, M8 m, uint8_t count);
    void shift(TShift op, M32 m, uint8_t count);
    void shift_cl(TShift op, R8 r);
    void shift_cl(TShift op, R32 r);
    void shift_cl(TShift op, M32 m);
    // clang-format off
    void rol(auto r, uint8_t n) { shift(TShift::Rol, r, n); }
    void ror(auto r, uint8_t n) { shift(TShift::Ror, r, n); }
    void rcl(auto r, uint8_t n) { shift(TShift::Rcl, r, n); }
    void rcr(auto r, uint8_t n) { shift(TShift::Rcr, r, n); }
    void shl(auto r, uint8_t n) { shift(TShift::Shl, r, n); }
    void shr(auto r, uint8_t n) { shift(TShift::Shr, r, n); }
    void sar(auto r, uint8_t n) { shift(TShift::Sar, r, n); }
    // clang-format on

    void setcc(TCond c, R8 r);
    void setcc(TCond c, M8 m);
    void cmovcc(TCond c, R32 d, R32 s);
    void cmovcc(TCond c, R32 d, M32 s);

    // ---- one-byte instructions
    void lahf() { db(0x9F); }
    void sahf() { db(0x9E); }
    void cmc() { db(0xF5); }
    void clc() { db(0xF8); }
    void stc() { db(0xF9); }
    void cld() { db(0xFC); }
    void cdq() { db(0x99); }
    void nop() { db(0x90); }
    void int3() { db(0xCC); }
    void ret() { db(0xC3); }
    void ret(uint16_t n);
    void cqo();
    void ud2();

    // ---- x87 and string instructions
    void x87(TX87 op, M32 m);
    // clang-format off
    void fld(M32 m) { x87(TX87::Fld, m); }
    void fstp(M32 m) { x87(TX87::Fstp, m); }
    void fild(M32 m) { x87(TX87::Fild, m); }
    void fistp(M32 m) { x87(TX87::Fistp, m); }
    void fadd(M32 m) { x87(TX87::Fadd, m); }
    void fsub(M32 m) { x87(TX87::Fsub, m); }
    void fsubr(M32 m) { x87(TX87::Fsubr, m); }
    void fdivr(M32 m) { x87(TX87::Fdivr, m); }
    void fmul(M32 m) { x87(TX87::Fmul, m); }
    void fdiv(M32 m) { x87(TX87::Fdiv, m); }
    void fcomp(M32 m) { x87(TX87::Fcomp, m); }
    void fld1() { db(0xD9); db(0xE8); }
    void fldz() { db(0xD9); db(0xEE); }
    void fnstsw_ax() { db(0xDF); db(0xE0); }
    void fninit() { db(0xDB); db(0xE3); } // x87 reset to the state the host ABI expects
    void fwait() { db(0x9B); }
    void rep_movsb() { db(0xF3); db(0xA4); }
    void rep_movsw() { db(0x66); db(0xF3); db(0xA5); }
    void rep_movsd() { db(0xF3); db(0xA5); }
    void rep_stosb() { db(0xF3); db(0xAA); }
    // clang-format on

    // Relative jumps and calls whose 4-byte field is left 0 for a linker; the field's offset is returned.
    size_t jmp_rel32();
    size_t jcc_rel32(TCond c);
    size_t call_rel32();

    // ---- control flow
    void jmp(Label l);       // rel32
    void jmp_short(Label l); // rel8; the target must be within reach
    void jcc(TCond c, Label l);
    void jcc_short(TCond c, Label l);
    void jmp(const void* target); // rel32 to an absolute address (within +-2 GiB of the code)
    void jcc(TCond c, const void* target);
    void call(const void* target);
    void jmp(R64 r);
    void jmp(M64 m);
    void call(R64 r);
    void call(M64 m);

    // ---- fields patched in place (the recompiler's slot stamps)
    // An ALU operation on a 32-bit register with its immediate always in the 4-byte form (81 /n id),
    // whatever the value, so the field has a fixed size and place; LastImmAt() gives where it lies.
    void alu_imm32(TAlu op, R32 d, uint32_t imm);
    void cmp_imm32(R32 d, uint32_t imm) { alu_imm32(TAlu::Cmp, d, imm); }

    // ---- script code: frames whose size is known after the body, floats of the native adapters
    // The same with REX.W on a 64-bit register (48 81 /n id): a frame's size, patched after the body.
    void alu_imm32(TAlu op, R64 d, uint32_t imm);
    void sub_imm32(R64 d, uint32_t imm) { alu_imm32(TAlu::Sub, d, imm); }
    // Short jumps whose 1-byte distance is left 0 until PatchRel8 (forward over code of a size known
    // once it is emitted); the field's offset is returned.
    size_t jmp_rel8();
    size_t jcc_rel8(TCond c);
    // Points the 1-byte distance at `field` to the end of the code (Invalid when out of reach).
    void PatchRel8(size_t field);
    // ud1 r32, m32 (0F B9 /r): an undefined instruction whose operands carry a value, for traps.
    void ud1(R32 r, M32 m);
    // Re-encodes `length` bytes already emitted at `at` with what `emit` writes into a scratch
    // emitter (a jump that becomes another instruction of the same size once a later figure is
    // known). Code that does not have exactly that length is refused: nothing changes and the
    // Invalid flag is set.
    template <class F>
    void Rewrite(size_t at, size_t length, F&& emit) {
        uint8_t piece[32];
        Emitter e(piece, sizeof piece, Origin + at);
        emit(e);
        if (!e.Ok() || e.Size() != length || at + length > Length) {
            Bad = true;
            return;
        }
        bytes_at(at, piece, length);
    }
    // movss: scalar single-precision moves between an XMM register and memory (F3 [REX] 0F 10/11).
    void movss(Xmm d, M32 s);
    void movss(M32 d, Xmm s);
    // Scalar single-precision arithmetic, comparison (flags as an unsigned compare; unordered sets
    // ZF, PF and CF) and conversions (cvt* round as MXCSR says), moves of the bit pattern.
    void sse(TSse op, Xmm d, M32 s);
    void sse(TSse op, Xmm d, Xmm s);
    void ucomiss(Xmm a, M32 b);
    void ucomiss(Xmm a, Xmm b);
    void movaps(Xmm d, Xmm s);
    void movd(Xmm d, R32 s);
    void movd(R32 d, Xmm s);
    void cvtsi2ss(Xmm d, R32 s);
    void cvtss2si(R32 d, Xmm s);

    struct Operand; // register or memory r/m operand (encoder internal)

  private:
    struct Fixup {
        int Label;
        size_t At;     // offset of the displacement field
        uint8_t Width; // 1 or 4
    };
    void Append(const uint8_t* p, size_t n);
    // Encodes [66] [F3] [REX] opcode ModRM [SIB] [disp] [imm] and appends it.
    // A mandatory prefix (F3 of movss) goes in front of the REX prefix.
    void Encode(int size, const uint8_t* opcode, int opLen, uint8_t reg, bool regHigh, bool regNeedsRex,
                const Operand& rm, int immBytes, int64_t imm, uint8_t mandatoryPrefix = 0);
    void bytes_at(size_t at, const uint8_t* p, size_t n); // overwrites code already emitted
    void Rm(int size, std::initializer_list<uint8_t> opcode, uint8_t reg, const Operand& rm, int immBytes = 0,
            int64_t imm = 0);
    void RelJump(std::initializer_list<uint8_t> opcode, uint64_t target);
    void LabelJump(std::initializer_list<uint8_t> opcode, Label l, uint8_t width);
    template <class D>
    void AluImm(TAlu op, int size, const D& d, int32_t imm);

    uint8_t* Code = nullptr;
    size_t Capacity = 0;
    size_t Length = 0;
    uint64_t Origin = 0;
    bool Overflow = false;
    bool Bad = false;
    bool Grows = false;
    size_t LastDisp = kNoField, LastImm = kNoField;
    std::unique_ptr<uint8_t[], THugeFree> Owned; // storage of a growable emitter: Capacity bytes, Length used
    void Grow(size_t needed);
    std::vector<int64_t> LabelPos; // -1 while unbound
    std::vector<Fixup> Fixups;
};

} // namespace x64
