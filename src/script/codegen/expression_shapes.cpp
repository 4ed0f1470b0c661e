// Expression shapes: binary operators on the accumulator machine (left operand on the stack, right
// operand in EAX), comparisons, float operations through the x87 unit, string literals and copies.
#include "script/codegen/code_gen.h"

using namespace x64;

static const Mem kScratch = mem(RSP, -4); // [rsp-4]: moves between EAX and the x87 unit

void TCodeGen::IntBinary(TOp op, bool isSigned) {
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
        Push(RCX);
        E.mov(ECX, EBX);
        E.shift_cl(op == OpShl ? TShift::Shl : TShift::Shr, EAX);
        Pop(RCX);
        break;
    default: break;
    }
}

void TCodeGen::Compare(TCond c) {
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

// ---- continuing float operations from the code just emitted

void TCodeGen::RecordLoad(const TLoadRecord& r) {
    Loads[1] = Loads[0];
    Loads[0] = r;
}

bool TCodeGen::CanTakeBack(uint32_t at) const {
    return at <= Here() && (T.Labels.empty() || T.Labels.back().Offset < at);
}

void TCodeGen::TakeBack(uint32_t at) {
    E.Truncate(at);
    while (!T.Fixups.empty() && T.Fixups.back().Position >= at)
        T.Fixups.pop_back();
    for (TLoadRecord& r : Loads)
        if (r.End > at) r = TLoadRecord{};
    if (St0End > at) St0Store = St0At = St0End = ~0u;
    if (PushAt != ~0u && PushAt >= at) { // the last push rax, nothing after it popped (one load follows)
        PushAt = ~0u;
        --Depth;
    }
}

void TCodeGen::LoadConstant(uint32_t bits) {
    TLoadRecord r;
    r.Start = Here();
    E.mov(EAX, bits);
    r.End = Here();
    r.Immediate = true;
    r.Bits = bits;
    RecordLoad(r);
}

Mem TCodeGen::FloatOperand(const TLoadRecord& r) {
    if (!r.Immediate) return Address(r.Place);
    E.mov(dword_ptr(mem(RSP, -8)), r.Bits);
    return mem(RSP, -8);
}

void TCodeGen::ResumeSt0() {
    TakeBack(St0At);
    E.fld(dword_ptr(kScratch)); // the rounded value
}

void TCodeGen::LeftIntoSt0() {
    if (St0AtEnd()) return ResumeSt0();
    for (const TLoadRecord& r : Loads) {
        if (r.Immediate || r.End != Here() || !CanTakeBack(r.Start)) continue;
        const TLoadRecord l = r;
        TakeBack(l.Start);
        E.fld(dword_ptr(Address(l.Place)));
        Fix(l.Place);
        return;
    }
    FloatToSt0();
}

void TCodeGen::FloatResult() {
    St0Store = Here();
    E.fstp(dword_ptr(kScratch));
    St0At = Here();
    E.mov(EAX, dword_ptr(kScratch));
    E.fwait();
    St0End = Here();
}

void TCodeGen::StoreFloat(const TPlace& p) {
    if (!St0AtEnd()) return Store(p, 4);
    TakeBack(St0Store);
    E.fstp(dword_ptr(Address(p)));
    Fix(p);
    E.fwait();
    Load(p, 4, false);
}

// Left operand pushed, right operand in EAX. When the right operand is one load right after the
// push, it becomes the x87 instruction's memory operand; when it is a result still in ST(0), the
// left one is taken from the stack by the reversed instruction.
void TCodeGen::FloatBinary(TOp op) {
    static const TX87 kDirect[] = {TX87::Fadd, TX87::Fsub, TX87::Fmul, TX87::Fdiv};
    static const TX87 kReversed[] = {TX87::Fadd, TX87::Fsubr, TX87::Fmul, TX87::Fdivr};
    if (LoadAtEnd(0) && PushAt != ~0u && Loads[0].Start == PushAt + 1 && CanTakeBack(PushAt)) {
        const TLoadRecord right = Loads[0];
        TakeBack(PushAt);
        LeftIntoSt0();
        E.x87(kDirect[op], dword_ptr(FloatOperand(right)));
        if (!right.Immediate) Fix(right.Place);
        return FloatResult();
    }
    if (St0AtEnd()) {
        ResumeSt0();
        E.x87(kReversed[op], dword_ptr(mem(RSP)));
        PopEbx();
        return FloatResult();
    }
    PopEbx();
    if (op == OpAdd || op == OpMul) {
        FloatToSt0(); // right
    } else {
        E.xchg(EAX, EBX);
        FloatToSt0(); // left; right in EBX
    }
    Push(RBX);
    const Mem top = mem(RSP);
    switch (op) {
    case OpAdd: E.fadd(dword_ptr(top)); break;
    case OpSub: E.fsub(dword_ptr(top)); break;
    case OpMul: E.fmul(dword_ptr(top)); break;
    default: E.fdiv(dword_ptr(top)); break;
    }
    PopEbx();
    FloatResult();
}

// Ordered comparisons through the x87 unit (unsigned condition codes after sahf); equality
// compares the patterns.
void TCodeGen::FloatCompare(TCond c) {
    if (c == TCond::E || c == TCond::NE) return Compare(c);
    const TCond u = c == TCond::L    ? TCond::B
                    : c == TCond::LE ? TCond::BE
                    : c == TCond::G  ? TCond::A
                                     : TCond::AE;
    if (LoadAtEnd(0) && PushAt != ~0u && Loads[0].Start == PushAt + 1 && CanTakeBack(PushAt)) {
        const TLoadRecord right = Loads[0];
        TakeBack(PushAt);
        LeftIntoSt0();
        const Mem m = FloatOperand(right);
        E.xor_(EAX, EAX);
        E.fcomp(dword_ptr(m));
        if (!right.Immediate) Fix(right.Place);
        E.fnstsw_ax();
        E.sahf();
        E.setcc(u, AL);
        E.and_(EAX, 0xFF);
        E.fwait();
        return;
    }
    E.mov(EBX, EAX);
    PopEax();
    FloatToSt0();
    Push(RBX);
    E.xor_(EAX, EAX);
    E.fcomp(dword_ptr(mem(RSP)));
    E.fnstsw_ax();
    E.sahf();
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
    Push(RSI);
    Push(RDI);
    Push(RCX);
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
    Pop(RCX);
    Pop(RDI);
    Pop(RSI);
}
