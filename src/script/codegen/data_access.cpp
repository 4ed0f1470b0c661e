// Data access: operands of globals, frame slots and members, loads with widening, stores with the
// target's width, in-place increments and address loads.
#include "script/codegen/code_gen.h"

using namespace x64;

Mem TCodeGen::Address(const TPlace& p) {
    switch (p.Base) {
    case TPlace::Global: return p.IndexInEcx ? mem32(RCX, 0) : abs32(0u); // [label] / [rcx + label]
    case TPlace::Frame: return p.IndexInEcx ? mem(RBP, RCX, 1, p.Offset) : mem(RBP, p.Offset);
    case TPlace::Rbx: break;
    }
    return p.IndexInEcx ? mem(RBX, RCX, 1, p.Offset) : mem(RBX, p.Offset);
}

void TCodeGen::Fix(const TPlace& p) {
    if (p.Base == TPlace::Global) AddFixup(kFixupAbsoluteLabel, p.Label, E.LastDispAt(), p.Offset);
}

void TCodeGen::Load(const TPlace& p, int width, bool isSigned) {
    TLoadRecord r;
    r.Start = Here();
    const Mem m = Address(p);
    if (width == 1)
        isSigned ? E.movsx(EAX, byte_ptr(m)) : E.movzx(EAX, byte_ptr(m));
    else if (width == 2)
        isSigned ? E.movsx(EAX, word_ptr(m)) : E.movzx(EAX, word_ptr(m));
    else
        E.mov(EAX, dword_ptr(m));
    Fix(p);
    if (width != 4 || p.IndexInEcx || p.Base == TPlace::Rbx) return;
    r.End = Here();
    r.Place = p;
    RecordLoad(r);
}

void TCodeGen::Store(const TPlace& p, int width) {
    const Mem m = Address(p);
    if (width == 1)
        E.mov(byte_ptr(m), AL);
    else if (width == 2)
        E.mov(word_ptr(m), AX);
    else
        E.mov(dword_ptr(m), EAX);
    Fix(p);
}

void TCodeGen::LoadEbx(const TPlace& p) {
    E.mov(EBX, dword_ptr(Address(p)));
    Fix(p);
}

void TCodeGen::LoadAddress(const TPlace& p) {
    if (p.Base == TPlace::Global && !p.IndexInEcx) return MovEaxLabel(p.Label, p.Offset);
    E.lea(EAX, Address(p));
    Fix(p);
}

void TCodeGen::ToRbx(TPlace& p) {
    if (p.Base == TPlace::Rbx && !p.IndexInEcx) return;
    if (p.Base == TPlace::Global && !p.IndexInEcx) {
        MovEbxLabel(p.Label, p.Offset);
    } else {
        E.lea(EBX, Address(p));
        Fix(p);
    }
    p = TPlace{TPlace::Rbx, {}, 0, false};
}

// inc/dec for steps of one, else add/sub of an immediate (8-bit form when it fits).
void TCodeGen::AddToPlace(const TPlace& p, int width, int32_t delta) {
    const Mem m = Address(p);
    if (delta == 1 || delta == -1) {
        if (width == 1)
            delta > 0 ? E.inc(byte_ptr(m)) : E.dec(byte_ptr(m));
        else if (width == 2)
            delta > 0 ? E.add(word_ptr(m), 1) : E.sub(word_ptr(m), 1);
        else
            delta > 0 ? E.inc(dword_ptr(m)) : E.dec(dword_ptr(m));
    } else if (width == 1) {
        E.add(byte_ptr(m), delta);
    } else if (width == 2) {
        E.add(word_ptr(m), delta);
    } else {
        E.add(dword_ptr(m), delta);
    }
    Fix(p);
}

// add/sub [place], imm: the sign-extended 8-bit form when the value fits it.
void TCodeGen::AddImmediate(const TPlace& p, int width, int32_t value, bool subtract) {
    const Mem m = Address(p);
    const TAlu op = subtract ? TAlu::Sub : TAlu::Add;
    if (width == 1)
        E.alu(op, byte_ptr(m), static_cast<int8_t>(value));
    else if (width == 2)
        E.alu(op, word_ptr(m), static_cast<int16_t>(value));
    else
        E.alu(op, dword_ptr(m), value);
    Fix(p);
}

// Index in EAX times an element size: nothing, a shift, or an immediate multiply.
void TCodeGen::ScaleEax(int32_t size) {
    if (size == 1) return;
    if (size == 0) {
        E.xor_(EAX, EAX);
        return;
    }
    if ((size & (size - 1)) == 0) {
        uint8_t k = 0;
        while ((1 << k) != size)
            ++k;
        E.shl(EAX, k);
        return;
    }
    E.imul(EAX, EAX, size);
}
