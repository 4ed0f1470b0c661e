// Frames of script functions and of the entry routines.
//
// A function's frame, from high to low addresses: its argument slots, the return address, the
// caller's RBP (RBP points here), the locals, then the registers it keeps for its caller and the
// temporaries. The function first checks that the frame fits the script stack (StackCheck):
//   lea r11,[rsp-L-room]; xor r11,rsp; shr r11,23; jz +4; ud1 eax,[rax+1]
//   push rbp; mov rbp,rsp; sub rsp,L; push rbx; push rcx; push rdx; push rdi; push rsi
//   jmp short over the fill                    ; xor eax,eax once the body shows locals
//   mov ecx,L; mov rdi,rbp; sub rdi,L; rep stosb ; the locals [RBP-L, RBP) filled with zeros
//   (a few bytes of locals: xor eax,eax and stores of RAX/EAX/AX/AL in the same 19 bytes instead)
//   ... body ...
//   lea rsp,[rbp-L-40]; pop rsi; pop rdi; pop rdx; pop rcx; pop rbx; mov rsp,rbp; pop rbp; ret n
// L is known only after the body: its four prologue fields take 4-byte values patched then.
#include "script/codegen/code_gen.h"
#include "script/engine/script_entry.h"
#include "script/engine/script_faults.h"

#include <algorithm>
#include <iterator>

using namespace x64;

namespace {

// Registers a script function keeps for its caller, pushed in this order below its locals.
constexpr R64 kSavedRegisters[] = {RBX, RCX, RDX, RDI, RSI};
constexpr int32_t kSavedRegisterBytes = 8 * int32_t(std::size(kSavedRegisters));

// The stack check's displacement for a frame of `bytes`: below it the guard and the reserve for
// natives and temporaries must still fit.
int32_t StackCheckDisplacement(uint32_t bytes) {
    const uint64_t room = uint64_t(bytes) + kStackGuardSize + kStackReserve;
    return -int32_t(std::min<uint64_t>(room, INT32_MAX));
}

} // namespace

// The script stack is a block aligned to its size (script_entry.h), so RSP - n lies in the same stack
// exactly when the two agree above the block's bits. Script code keeps nothing in R11 (native
// adapters use it only to reach their target), so the check needs no register saved.
size_t TCodeGen::StackCheck(uint32_t bytes) {
    E.lea(R11Q, mem32(RSP, StackCheckDisplacement(bytes)));
    const size_t field = E.LastDispAt();
    E.xor_(R11Q, RSP);
    E.shr(R11Q, uint8_t(kScriptStackShift));
    const size_t over = E.jcc_rel8(Z);
    Trap(kTrapStackOverflow);
    E.PatchRel8(over);
    return field;
}

// ud1 eax,[rax+kind]: an undefined instruction that carries its kind and disassembles whole
// (0F B9 40 kind: every kind, none is 0, takes the 1-byte displacement).
void TCodeGen::Trap(uint8_t kind) {
    E.ud1(EAX, dword_ptr(mem(RAX, int8_t(kind))));
}

void TCodeGen::TrapUnlessEaxBelow(uint32_t limit, uint8_t kind) {
    E.cmp(EAX, limit);
    E.db(0x72); // jb over the trap
    E.db(kTrapBytes);
    Trap(kind);
}

void TCodeGen::TrapIfEaxZero(uint8_t kind) {
    E.test(EAX, EAX);
    const size_t over = E.jcc_rel8(NZ);
    Trap(kind);
    E.PatchRel8(over);
}

TFunctionFrame TCodeGen::FunctionPrologue() {
    TFunctionFrame f;
    f.StackCheckField = StackCheck(0);
    Push(RBP);
    E.mov(RBP, RSP);
    E.sub_imm32(RSP, 0);
    f.LocalSizeFields[0] = E.LastImmAt();
    for (R64 r : kSavedRegisters)
        Push(r);
    f.FillJump = Here();
    const size_t distance = E.jmp_rel8();
    E.mov(ECX, 0u);
    f.LocalSizeFields[1] = E.LastImmAt();
    E.mov(RDI, RBP);
    E.sub_imm32(RDI, 0);
    f.LocalSizeFields[2] = E.LastImmAt();
    E.rep_stosb();
    E.PatchRel8(distance);
    return f;
}

void TCodeGen::FunctionEpilogue(const TFunctionFrame& f, uint32_t localSize, uint32_t paramSize,
                                bool returnsFloat) {
    // RSP from RBP: a return from inside a construct that holds temporaries is safe
    E.lea(RSP, mem32(RBP, -static_cast<int32_t>(localSize) - kSavedRegisterBytes));
    for (auto r = std::rbegin(kSavedRegisters); r != std::rend(kSavedRegisters); ++r)
        Pop(*r);
    E.mov(RSP, RBP);
    Pop(RBP);
    if (returnsFloat) FloatToSt0();
    if (paramSize > 0)
        E.ret(static_cast<uint16_t>(paramSize));
    else
        E.ret();
    for (size_t at : f.LocalSizeFields)
        E.Patch32(at, localSize);
    E.Patch32(f.StackCheckField,
              uint32_t(StackCheckDisplacement(localSize + kFirstParameterOffset + kSavedRegisterBytes)));
    if (localSize > 0 && !FillWithStores(f.FillJump, localSize))
        E.Rewrite(f.FillJump, 2, [](Emitter& e) { e.xor_(EAX, EAX); });
}

// The zero fill of a few bytes of locals as stores of a zeroed RAX, in place of the jump over the
// fill and the fill (kFillBytes); false when they do not fit.
bool TCodeGen::FillWithStores(size_t at, uint32_t localSize) {
    constexpr size_t kFillBytes = 19; // jmp short, mov ecx,L, mov rdi,rbp, sub rdi,L, rep stosb
    if (localSize > 32) return false;
    uint8_t piece[32];
    Emitter e(piece, sizeof piece);
    e.xor_(EAX, EAX);
    int32_t offset = -int32_t(localSize);
    for (uint32_t left = localSize; left > 0;) {
        const Mem m = mem(RBP, offset);
        const uint32_t width = left >= 8 ? 8 : left >= 4 ? 4 : left >= 2 ? 2 : 1;
        if (width == 8)
            e.mov(qword_ptr(m), RAX);
        else if (width == 4)
            e.mov(dword_ptr(m), EAX);
        else if (width == 2)
            e.mov(word_ptr(m), AX);
        else
            e.mov(byte_ptr(m), AL);
        offset += int32_t(width);
        left -= width;
    }
    if (!e.Ok() || e.Size() + 2 > kFillBytes) return false;
    const size_t skip = e.jmp_rel8();
    while (e.Size() < kFillBytes)
        e.int3();
    e.PatchRel8(skip);
    E.Rewrite(at, kFillBytes, [&](Emitter& out) { out.bytes(piece, kFillBytes); });
    return true;
}

void TCodeGen::EntryPrologue() {
    Push(RBP);
    E.mov(RBP, RSP);
}

void TCodeGen::EntryEpilogue() {
    E.mov(RSP, RBP);
    Pop(RBP);
    E.ret();
}
