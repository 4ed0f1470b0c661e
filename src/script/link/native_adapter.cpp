#include "script/link/native_adapter.h"

#include <vector>

namespace {

using namespace x64;

// What a call leaves to the script, as with the 32-bit design's natives: RBX, RBP, RSI and RDI
// come back, RAX holds the result, RCX and RDX may change. RBX and RBP are callee-saved in the
// host ABI; RSI and RDI are kept in R12 and R13, and R14 holds the script's RSP. Generated script
// code never uses R8-R15, and the script entry saves R12-R15 for its own caller.
constexpr struct { R64 Script, Keeper; } kKept[] = {{RSI, R12Q}, {RDI, R13Q}};
constexpr R64 kBase = R14Q;       // the script's RSP at entry: the return address, then the slots
constexpr int32_t kFirstSlot = 8; // past the return address
constexpr R64 kIntegerRegisters[] = {RDI, RSI, RDX, RCX, R8Q, R9Q};
constexpr int kFloatRegisters = 8;

uint64_t SlotSize(const TRoutineParameter& p, bool alignVariables) {
    return alignVariables ? (uint64_t(p.Size) + 3) & ~uint64_t(3) : p.Size;
}

enum class TPass { Integer, Float, Address };

TPass PassingOf(const TRoutineParameter& p) {
    if (p.Size == 3 || p.Size > 4) return TPass::Address; // an aggregate copied onto the stack
    return p.IsFloat ? TPass::Float : TPass::Integer;
}

// movss dword [rsp+disp32], xmm0 / fld dword [rsp+disp32]: a float result on its way to ST(0).
void FloatResultToX87(Emitter& e, int32_t disp) {
    e.movss(dword_ptr(mem32(RSP, disp)), XMM0);
    e.fld(dword_ptr(mem32(RSP, disp)));
}

// Load of a slot into a register: a 4-byte slot is sign-extended to 64 bits (a negative int reaches
// a `long` parameter intact; pointers lie below 2 GiB and are unchanged), 1- and 2-byte slots are
// zero-extended.
void LoadSlot(Emitter& e, R64 r, uint32_t size, int32_t disp) {
    const Mem m = mem(kBase, disp);
    const R32 r32{r.Code};
    if (size == 0) {
        e.xor_(r32, r32);
    } else if (size == 1) {
        e.movzx(r32, byte_ptr(m));
    } else if (size == 2) {
        e.movzx(r32, word_ptr(m));
    } else {
        e.mov(r32, dword_ptr(m));
        e.movsxd(r, r32);
    }
}

} // namespace

uint32_t ArgumentAreaSize(const TRoutineSignature& signature, bool alignVariables) {
    uint64_t total = 0;
    for (const TRoutineParameter& p : signature.Parameters)
        total += SlotSize(p, alignVariables);
    return total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
}

bool EmitNativeAdapter(Emitter& e, const void* target, const TRoutineSignature& signature,
                       bool alignVariables, const TPointerResultCheck* pointerCheck) {
    const size_t count = signature.Parameters.size();
    const uint32_t total = ArgumentAreaSize(signature, alignVariables);
    if (total > 0xFFFF) return false;

    // Slot offsets: stdcall puts the first parameter at the lowest address, the default order the last.
    std::vector<uint32_t> offset(count);
    uint32_t at = 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t i = signature.StdCall ? k : count - 1 - k;
        offset[i] = at;
        at += uint32_t(SlotSize(signature.Parameters[i], alignVariables));
    }

    // Host placement in declaration order: registers first, the rest in 8-byte stack slots.
    struct TPlace {
        int Register = -1; // integer or vector register number, or -1 for the stack
        int StackIndex = -1;
    };
    std::vector<TPlace> place(count);
    int integers = 0, floats = 0, stacked = 0;
    for (size_t i = 0; i < count; ++i) {
        if (PassingOf(signature.Parameters[i]) == TPass::Float) {
            if (floats < kFloatRegisters)
                place[i].Register = floats++;
            else
                place[i].StackIndex = stacked++;
        } else if (integers < int(std::size(kIntegerRegisters))) {
            place[i].Register = integers++;
        } else {
            place[i].StackIndex = stacked++;
        }
    }

    for (const auto& k : kKept)
        e.mov(k.Keeper, k.Script);
    e.mov(kBase, RSP);
    e.and_(RSP, -16);
    // Stack arguments, and 16 bytes on top for a float result on its way to ST(0).
    const int32_t stackArea = (8 * stacked + 15) & ~15;
    const int32_t frame = stackArea + (signature.ReturnsFloat ? 16 : 0);
    if (frame) e.sub(RSP, frame);

    for (size_t i = 0; i < count; ++i) { // stack arguments first: they go through EAX
        if (place[i].StackIndex < 0) continue;
        const TRoutineParameter& p = signature.Parameters[i];
        const int32_t disp = kFirstSlot + int32_t(offset[i]);
        if (PassingOf(p) == TPass::Address)
            e.lea(RAX, mem(kBase, disp));
        else
            LoadSlot(e, RAX, uint32_t(SlotSize(p, alignVariables)), disp);
        e.mov(qword_ptr(mem(RSP, 8 * place[i].StackIndex)), RAX);
    }
    for (size_t i = 0; i < count; ++i) {
        if (place[i].Register < 0) continue;
        const TRoutineParameter& p = signature.Parameters[i];
        const int32_t disp = kFirstSlot + int32_t(offset[i]);
        switch (PassingOf(p)) {
        case TPass::Float: e.movss(Xmm{uint8_t(place[i].Register)}, dword_ptr(mem32(kBase, disp))); break;
        case TPass::Address: e.lea(kIntegerRegisters[place[i].Register], mem(kBase, disp)); break;
        case TPass::Integer:
            LoadSlot(e, kIntegerRegisters[place[i].Register], uint32_t(SlotSize(p, alignVariables)), disp);
            break;
        }
    }

    if (floats) // vector registers used, for variadic callees
        e.mov(EAX, uint32_t(floats));
    else
        e.xor_(EAX, EAX);
    e.mov(R11Q, uint64_t(reinterpret_cast<uintptr_t>(target)));
    e.call(R11Q);
    if (signature.ReturnsFloat) FloatResultToX87(e, stackArea);
    if (pointerCheck) { // RSP is still aligned for the second call
        const Label inReach = e.NewLabel();
        e.mov(RCX, RAX);
        e.shr(RCX, 31);
        e.jcc(Z, inReach);
        e.mov(RDI, RAX);
        e.mov(RSI, uint64_t(reinterpret_cast<uintptr_t>(pointerCheck->Site)));
        e.mov(R11Q, uint64_t(reinterpret_cast<uintptr_t>(pointerCheck->Routine)));
        e.call(R11Q);
        e.mov(EAX, EAX); // zero-extended, as a base register must be
        e.Bind(inReach);
    }
    e.mov(RSP, kBase);
    for (const auto& k : kKept)
        e.mov(k.Script, k.Keeper);
    if (total)
        e.ret(uint16_t(total));
    else
        e.ret();
    return true;
}
