// Frames of script functions and of the entry routines.
//
// A function's frame, from high to low addresses: its argument slots, the return address, the
// caller's RBP (RBP points here), the locals, then the registers it keeps for its caller and the
// temporaries:
//   push rbp; mov rbp,rsp; sub rsp,L; push rbx; push rcx; push rdx; push rdi; push rsi
//   jmp short over the fill                    ; xor eax,eax once the body shows locals
//   mov ecx,L; mov rdi,rbp; sub rdi,L; rep stosb ; the locals [RBP-L, RBP) filled with zeros
//   ... body ...
//   lea rsp,[rbp-L-40]; pop rsi; pop rdi; pop rdx; pop rcx; pop rbx; mov rsp,rbp; pop rbp; ret n
// L is known only after the body: its three prologue fields take 4-byte immediates patched then.
#include "script/codegen/code_gen.h"

#include <iterator>

using namespace x64;

namespace {

// Registers a script function keeps for its caller, pushed in this order below its locals.
constexpr R64 kSavedRegisters[] = {RBX, RCX, RDX, RDI, RSI};
constexpr int32_t kSavedRegisterBytes = 8 * int32_t(std::size(kSavedRegisters));

} // namespace

TFunctionFrame TCodeGen::FunctionPrologue() {
    TFunctionFrame f;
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
    E.Patch8(distance, static_cast<uint8_t>(Here() - (distance + 1)));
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
    if (localSize > 0) E.Rewrite(f.FillJump, 2, [](Emitter& e) { e.xor_(EAX, EAX); });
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
