// Expression shapes: binary operators on the accumulator machine (left operand on the stack, right
// operand in EAX), comparisons, float operations through the x87 unit, string literals and copies.
#include "script/codegen/code_gen.h"

using namespace x64;

static const Mem kScratch = mem(RSP, -4); // [rsp-4]: moves between EAX and the x87 unit

void TCodeGen::IntBinary(EOp op, bool isSigned) {
    switch (op) {
    case OpAdd:
        PopEbx();
        E.add(EAX, EBX);
        return;
    case OpMul:
        PopEbx();
        isSigned ? E.imul(EBX) : E.mul(EBX);
        return;
    default: break;
    }
    E.mov(EBX, EAX);
    PopEax();
    switch (op) {
    case OpSub: E.sub(EAX, EBX); break;
    case OpDiv:
    case OpMod:
        if (isSigned) {
            E.cdq();
            E.idiv(EBX);
        } else {
            E.xor_(EDX, EDX);
            E.div(EBX);
        }
        if (op == OpMod) E.mov(EAX, EDX);
        break;
    case OpAnd: E.and_(EAX, EBX); break;
    case OpOr: E.or_(EAX, EBX); break;
    case OpXor: E.xor_(EAX, EBX); break;
    case OpShl:
    case OpShr:
        E.push(RCX);
        E.mov(ECX, EBX);
        E.shift_cl(op == OpShl ? Shift::Shl : Shift::Shr, EAX);
        E.pop(RCX);
        break;
    default: break;
    }
}

void TCodeGen::Compare(Cond c) {
    E.mov(EBX, EAX);
    PopEax();
    E.cmp(EAX, EBX);
    E.setcc(c, AL);
    E.and_(EAX, 0xFF);
}

// !x: 1 when EAX is 0, else 0.
void TCodeGen::LogicalNot() {
    const std::string one = NewLabel(), done = NewLabel();
    E.test(EAX, EAX);
    Jz(one);
    E.xor_(EAX, EAX);
    Jmp(done);
    MarkLabel(one);
    E.xor_(EAX, EAX);
    E.inc(EAX);
    MarkLabel(done);
}

void TCodeGen::IntToFloat() {
    E.mov(dword_ptr(kScratch), EAX);
    E.fild(dword_ptr(kScratch));
    E.fstp(dword_ptr(kScratch));
    E.mov(EAX, dword_ptr(kScratch));
}

void TCodeGen::FloatToSt0() {
    E.mov(dword_ptr(kScratch), EAX);
    E.fld(dword_ptr(kScratch));
}

void TCodeGen::St0ToFloat() {
    E.fstp(dword_ptr(kScratch));
    E.mov(EAX, dword_ptr(kScratch));
}

// The integer left operand under a float right one becomes a float too.
void TCodeGen::ConvertLeftToFloat() {
    PopEbx();
    E.xchg(EAX, EBX);
    IntToFloat();
    PushEax();
    E.mov(EAX, EBX);
}

void TCodeGen::FloatBinary(EOp op) {
    PopEbx();
    if (op == OpAdd || op == OpMul) {
        FloatToSt0(); // right
    } else {
        E.xchg(EAX, EBX);
        FloatToSt0(); // left; right in EBX
    }
    E.push(RBX);
    const Mem top = mem(RSP);
    switch (op) {
    case OpAdd: E.fadd(dword_ptr(top)); break;
    case OpSub: E.fsub(dword_ptr(top)); break;
    case OpMul: E.fmul(dword_ptr(top)); break;
    default: E.fdiv(dword_ptr(top)); break;
    }
    PopEbx();
    St0ToFloat();
    E.fwait();
}

// Ordered comparisons through the x87 unit (unsigned condition codes after sahf); equality
// compares the patterns.
void TCodeGen::FloatCompare(Cond c) {
    if (c == Cond::E || c == Cond::NE) return Compare(c);
    E.mov(EBX, EAX);
    PopEax();
    FloatToSt0();
    E.push(RBX);
    E.xor_(EAX, EAX);
    E.fcomp(dword_ptr(mem(RSP)));
    E.fnstsw_ax();
    E.sahf();
    const Cond u = c == Cond::L ? Cond::B : c == Cond::LE ? Cond::BE : c == Cond::G ? Cond::A : Cond::AE;
    E.setcc(u, AL);
    E.and_(EAX, 0xFF);
    PopEbx();
    E.fwait();
}

void TCodeGen::FloatStep(bool up) {
    E.mov(dword_ptr(kScratch), EAX);
    E.fld1();
    if (up)
        E.fadd(dword_ptr(kScratch));
    else
        E.fsubr(dword_ptr(kScratch));
    St0ToFloat();
    E.fwait();
}

// jmp over: length, -1 (constant marker), length, the characters, 0; the reference points at the
// characters.
void TCodeGen::StringLiteral(const std::string& text) {
    const std::string after = NewLabel(), chars = NewLabel();
    Jmp(after);
    while (Here() % 4 != 0) // count and length fields on 4-byte boundaries
        E.db(0);
    const uint32_t n = static_cast<uint32_t>(text.size());
    E.dd(n);
    E.dd(0xFFFFFFFFu);
    E.dd(n);
    MarkLabel(chars);
    E.bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    E.db(0);
    MarkLabel(after);
    MovEaxLabel(chars);
}

void TCodeGen::CharPointerLiteral(const std::string& text) {
    StringLiteral(text);
}

// Copies size bytes from [RBX] to [RAX]; RSI, RDI and RCX are kept.
void TCodeGen::BlockCopy(int32_t size) {
    E.push(RSI);
    E.push(RDI);
    E.push(RCX);
    E.mov(ESI, EBX);
    E.mov(EDI, EAX);
    if (size % 4 == 0) {
        E.mov(ECX, static_cast<uint32_t>(size / 4));
        E.rep_movsd();
    } else if (size % 2 == 0) {
        E.mov(ECX, static_cast<uint32_t>(size / 2));
        E.rep_movsw();
    } else {
        E.mov(ECX, static_cast<uint32_t>(size));
        E.rep_movsb();
    }
    E.pop(RCX);
    E.pop(RDI);
    E.pop(RSI);
}
