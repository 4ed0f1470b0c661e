// Expression shapes: binary operators on the accumulator machine (left operand on the stack, right
// operand in EAX), comparisons, float operations in SSE registers, string literals and copies.
#include "script/codegen/code_gen.h"

using namespace x64;

static const Mem kScratch = mem(RSP, -4);  // [rsp-4]: moves between EAX and the x87 unit
static const Mem kConstant = mem(RSP, -8); // [rsp-8]: a float constant as a memory operand

// The right operand as one load right after the push of the left one (a variable or a constant):
// the push and the load are taken back and the load becomes the instruction's operand.
bool TCodeGen::RightIsOneLoad() const {
    return LoadAtEnd(LastLoad) && PushAt != ~0u && Loads[LastLoad].Start == PushEnd && CanTakeBack(PushAt);
}

// op eax, right: the operand forms of add/sub/and/or/xor/cmp/imul and shifts by a constant. The
// two-operand imul gives the same low 32 bits as mul and imul ebx (EDX, the high half, is not read).
bool TCodeGen::IntBinaryWithOperand(TOp op) {
    if (!RightIsOneLoad()) return false;
    const TLoadRecord right = Loads[LastLoad];
    const bool shift = op == OpShl || op == OpShr;
    if (op == OpDiv || op == OpMod || (shift && !right.Immediate)) return false;
    TakeBack(PushAt);
    static const TAlu kAlu[] = {TAlu::Add, TAlu::Sub, TAlu::Add, TAlu::Add, TAlu::Add,
                                TAlu::And, TAlu::Or,  TAlu::Xor, TAlu::Add, TAlu::Add};
    if (right.Immediate) {
        const int32_t v = static_cast<int32_t>(right.Bits);
        if (op == OpMul)
            E.imul(EAX, EAX, v);
        else if (shift)
            E.shift(op == OpShl ? TShift::Shl : TShift::Shr, EAX, uint8_t(right.Bits & 31));
        else
            E.alu(kAlu[op], EAX, v);
        return true;
    }
    const Mem m = Address(right.Place);
    if (op == OpMul)
        E.imul(EAX, dword_ptr(m));
    else
        E.alu(kAlu[op], EAX, dword_ptr(m));
    Fix(right.Place);
    return true;
}

void TCodeGen::IntBinary(TOp op, bool isSigned) {
    if (IntBinaryWithOperand(op)) return;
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
    if (RightIsOneLoad()) {
        const TLoadRecord right = Loads[LastLoad];
        TakeBack(PushAt);
        if (right.Immediate) {
            E.cmp(EAX, static_cast<int32_t>(right.Bits));
        } else {
            E.cmp(EAX, dword_ptr(Address(right.Place)));
            Fix(right.Place);
        }
    } else {
        E.mov(EBX, EAX);
        PopEax();
        E.cmp(EAX, EBX);
    }
    CompareResult(c);
}

// setcc al; movzx eax,al: the 0/1 value of the condition in the flags; recorded, so that a
// conditional jump on the value can test the flags instead.
void TCodeGen::CompareResult(TCond c) {
    CompareAt = Here();
    E.setcc(c, AL);
    E.movzx(EAX, AL);
    CompareEnd = Here();
    CompareCond = c;
}

// A jump when EAX is 0. Right after a comparison it is the comparison's opposite condition (the value
// in EAX is not made: every caller only branches on it).
void TCodeGen::JumpIfFalse(const std::string& label) {
    if (CompareEnd == Here() && CanTakeBack(CompareAt)) {
        const TCond c = CompareCond;
        TakeBack(CompareAt);
        return Jcc(static_cast<TCond>(static_cast<uint8_t>(c) ^ 1), label);
    }
    E.test(EAX, EAX);
    Jz(label);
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

// Floats are computed with scalar SSE instructions: for addition, subtraction, multiplication and
// division the single-precision result equals the x87's (extended precision has more than twice the
// bits, so rounding twice gives the same value; denormals, infinities and signed zeros too), and
// cvtsi2ss/cvtss2si round as fild/fistp do. Only NaN results can differ: with two NaN operands SSE
// keeps the first, the x87 the one with the larger significand. A NaN result is therefore computed
// again by the x87 form of the operation (out of the way of the common path, behind a jnp).

void TCodeGen::IntToFloat() {
    E.cvtsi2ss(XMM0, EAX);
    FloatResult();
}

void TCodeGen::FloatToInt() {
    LeftIntoXmm0();
    E.cvtss2si(EAX, XMM0);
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
    LastLoad ^= 1; // the one before stays where it is
    Loads[LastLoad] = r;
}

bool TCodeGen::CanTakeBack(uint32_t at) const {
    // no label inside the code, and no jump whose distance was patched or waits for its label
    return at <= Here() && (LastLabelAt == kNone || LastLabelAt < at) &&
           (LastJumpField == kNone || LastJumpField < at);
}

void TCodeGen::TakeBack(uint32_t at) {
    E.Truncate(at);
    while (!T.Fixups.empty() && T.Fixups.back().Position >= at)
        T.Fixups.pop_back();
    for (TLoadRecord& r : Loads)
        if (r.End > at && r.End != ~0u) r.Start = r.End = ~0u; // no longer a load at the end
    if (ResultEnd > at) ResultAt = ResultEnd = ~0u;
    if (CompareEnd > at) CompareAt = CompareEnd = ~0u;
    if (PushAt != ~0u && PushAt >= at) { // the last push rax, nothing after it popped (one load follows)
        PushAt = PushEnd = ~0u;
        --Depth;
        ForgetFloatTemps();
    }
}

void TCodeGen::PushEax() {
    const bool floatResult = ResultAtEnd();
    PushAt = Here();
    Push(RAX);
    if (floatResult && FloatTemps.size() < 6) {
        const Xmm r{uint8_t(2 + FloatTemps.size())};
        E.movaps(r, XMM0);
        FloatTemps.push_back(TFloatTemp{Depth, r.Code, CallsEmitted});
    }
    PushEnd = Here();
}

void TCodeGen::StackTopFloatInto(Xmm to) {
    if (FloatTemps.empty() || FloatTemps.back().Depth != Depth || FloatTemps.back().Calls != CallsEmitted)
        return E.movss(to, dword_ptr(mem(RSP)));
    E.movaps(to, Xmm{FloatTemps.back().Register});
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
    E.mov(dword_ptr(kConstant), r.Bits);
    return kConstant;
}

void TCodeGen::LeftIntoXmm0() {
    if (ResultAtEnd()) return TakeBack(ResultAt);
    for (const TLoadRecord& r : Loads) {
        if (r.Immediate || r.End != Here() || !CanTakeBack(r.Start)) continue;
        const TLoadRecord l = r;
        TakeBack(l.Start);
        E.movss(XMM0, dword_ptr(Address(l.Place)));
        Fix(l.Place);
        return;
    }
    E.movd(XMM0, EAX);
}

void TCodeGen::FloatResult() {
    ResultAt = Here();
    E.movd(EAX, XMM0);
    ResultEnd = Here();
}

size_t TCodeGen::NanCheck() {
    E.ucomiss(XMM0, XMM0);
    return E.jcc_rel8(TCond::NP);
}

// The x87 result (in ST(0)) replaces the NaN in XMM0; the common path joins here.
void TCodeGen::NanRecomputed(size_t skip) {
    E.fstp(dword_ptr(kScratch));
    E.movss(XMM0, dword_ptr(kScratch));
    E.PatchRel8(skip);
}

void TCodeGen::StoreFloat(const TPlace& p) {
    Store(p, 4);
}

// Left operand pushed, right operand in EAX. When the right operand is one load right after the
// push, it becomes the instruction's memory operand; when it is a result still in XMM0, the left
// one is taken from the stack. The x87 form of each shape is the one the operation had before SSE:
// the operand in ST(0) and the memory operand are kept as they were.
void TCodeGen::FloatBinary(TOp op) {
    static const TX87 kDirect[] = {TX87::Fadd, TX87::Fsub, TX87::Fmul, TX87::Fdiv};
    static const TX87 kReversed[] = {TX87::Fadd, TX87::Fsubr, TX87::Fmul, TX87::Fdivr};
    static const TSse kSse[] = {TSse::Add, TSse::Sub, TSse::Mul, TSse::Div};
    if (RightIsOneLoad()) {
        const TLoadRecord right = Loads[LastLoad];
        TakeBack(PushAt);
        LeftIntoXmm0();
        const Mem m = FloatOperand(right);
        E.movaps(XMM1, XMM0);
        E.sse(kSse[op], XMM0, dword_ptr(m));
        if (!right.Immediate) Fix(right.Place);
        const size_t skip = NanCheck();
        E.movss(dword_ptr(kScratch), XMM1);
        E.fld(dword_ptr(kScratch));
        E.x87(kDirect[op], dword_ptr(m));
        if (!right.Immediate) Fix(right.Place);
        NanRecomputed(skip);
        return FloatResult();
    }
    const Mem top = mem(RSP);
    if (ResultAtEnd()) { // right in XMM0, left on the stack
        TakeBack(ResultAt);
        E.movaps(XMM1, XMM0);
        StackTopFloatInto(XMM0);
        E.sse(kSse[op], XMM0, XMM1);
        const size_t skip = NanCheck();
        E.movss(dword_ptr(kScratch), XMM1);
        E.fld(dword_ptr(kScratch));
        E.x87(kReversed[op], dword_ptr(top));
        NanRecomputed(skip);
        PopEbx();
        return FloatResult();
    }
    E.movd(XMM1, EAX);
    StackTopFloatInto(XMM0);
    E.sse(kSse[op], XMM0, XMM1);
    const size_t skip = NanCheck();
    E.mov(dword_ptr(kScratch), EAX);
    if (op == OpAdd || op == OpMul) { // right in ST(0), left the memory operand
        E.fld(dword_ptr(kScratch));
        E.x87(kDirect[op], dword_ptr(top));
    } else {
        E.fld(dword_ptr(top));
        E.x87(kDirect[op], dword_ptr(kScratch));
    }
    NanRecomputed(skip);
    PopEbx();
    FloatResult();
}

// Ordered comparisons set the flags as the x87 compare did after sahf (unordered: ZF, PF and CF), so
// the unsigned condition codes give the same answers; equality compares the patterns.
void TCodeGen::FloatCompare(TCond c) {
    if (c == TCond::E || c == TCond::NE) return Compare(c);
    const TCond u = c == TCond::L    ? TCond::B
                    : c == TCond::LE ? TCond::BE
                    : c == TCond::G  ? TCond::A
                                     : TCond::AE;
    if (RightIsOneLoad()) {
        const TLoadRecord right = Loads[LastLoad];
        TakeBack(PushAt);
        LeftIntoXmm0();
        const Mem m = FloatOperand(right);
        E.xor_(EAX, EAX);
        E.ucomiss(XMM0, dword_ptr(m));
        if (!right.Immediate) Fix(right.Place);
        return CompareResult(u);
    }
    if (ResultAtEnd())
        TakeBack(ResultAt);
    else
        E.movd(XMM0, EAX);
    StackTopFloatInto(XMM1);
    E.xor_(EAX, EAX);
    PopEbx();
    E.ucomiss(XMM1, XMM0);
    CompareResult(u);
}

// EAX +- 1.0; the x87 form is fld1 with the value as the memory operand.
void TCodeGen::FloatStep(bool up) {
    E.movd(XMM0, EAX);
    E.mov(dword_ptr(kConstant), 0x3F800000u);
    E.sse(up ? TSse::Add : TSse::Sub, XMM0, dword_ptr(kConstant));
    const size_t skip = NanCheck();
    E.mov(dword_ptr(kScratch), EAX);
    E.fld1();
    if (up)
        E.fadd(dword_ptr(kScratch));
    else
        E.fsubr(dword_ptr(kScratch));
    NanRecomputed(skip);
    E.movd(EAX, XMM0);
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
    LiteralEnd = Here();
    LiteralLabels = LabelsMarked;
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
