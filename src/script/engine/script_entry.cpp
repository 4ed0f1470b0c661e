#include "script/engine/script_entry.h"

#include "support/low_memory.h"
#include "support/x64_emitter.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace x64;

// uint32_t Trampoline(routine, stackBase, stackTop, args, argBytes, returnsFloat)
using TTrampoline = uint32_t (*)(const void*, void*, void*, const void*, uint64_t, uint64_t);

TTrampoline MakeTrampoline() {
    const size_t capacity = 256;
    auto* code = static_cast<uint8_t*>(LowAllocExec(capacity));
    if (!code) return nullptr;
    Emitter e(code, capacity);
    for (R64 r : {RBX, RBP, R12Q, R13Q, R14Q, R15Q})
        e.push(r);
    e.mov(RAX, RSP); // the host stack pointer, kept on the script stack: script code may use any register
    Label toTop = e.NewLabel(), stay = e.NewLabel(), done = e.NewLabel();
    e.cmp(RSP, RSI); // below the script stack?
    e.jcc(TCond::B, toTop);
    e.cmp(RSP, RDX); // inside it: a native calls back, keep going below the live frames
    e.jcc(TCond::B, stay);
    e.Bind(toTop);
    e.mov(RSP, RDX);
    e.Bind(stay);
    e.and_(RSP, -16);
    e.push(RAX);      // [rsp+8]: host stack pointer
    e.push(R9Q);      // [rsp]: float result wanted
    e.mov(R10Q, RDI); // routine
    e.sub(RSP, R8Q);  // argument slots right above the return address
    e.mov(RSI, RCX);
    e.mov(RDI, RSP);
    e.mov(RCX, R8Q);
    Label copied = e.NewLabel();
    e.test(RCX, RCX);
    e.jcc_short(TCond::E, copied);
    e.cld();
    e.rep_movsb();
    e.Bind(copied);
    e.call(R10Q); // removes its arguments with ret n
    e.cmp(qword_ptr(mem(RSP)), 0);
    e.jcc(TCond::E, done);
    e.fstp(dword_ptr(mem(RSP, -4))); // the float result through the scratch slot below RSP
    e.mov(EAX, dword_ptr(mem(RSP, -4)));
    e.Bind(done);
    e.mov(RSP, qword_ptr(mem(RSP, 8)));
    for (R64 r : {R15Q, R14Q, R13Q, R12Q, RBP, RBX})
        e.pop(r);
    e.ret();
    if (!e.Ok()) return nullptr;
    return reinterpret_cast<TTrampoline>(code);
}

TTrampoline Trampoline() {
    static const TTrampoline trampoline = MakeTrampoline(); // lives as long as the process
    return trampoline;
}

// One script stack per thread, released when the thread ends. The lowest page is made inaccessible
// so that a runaway recursion faults instead of writing into other low memory.
struct TScriptStack {
    uint8_t* Block = nullptr;
    uint8_t* Guard = nullptr;
    size_t PageSize = 0;
    TScriptStackRange Range;

    TScriptStack() {
        PageSize = size_t(sysconf(_SC_PAGESIZE));
        Block = static_cast<uint8_t*>(LowAlloc(kScriptStackSize + PageSize));
        if (!Block) return;
        Guard =
            reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(Block) + PageSize - 1) & ~(PageSize - 1));
        if (mprotect(Guard, PageSize, PROT_NONE) != 0) Guard = nullptr;
        uint8_t* base = Guard ? Guard + PageSize : Block;
        Range.Base = base;
        Range.Size = (Block + kScriptStackSize + PageSize - base) & ~size_t(15);
    }
    ~TScriptStack() {
        if (Guard) mprotect(Guard, PageSize, PROT_READ | PROT_WRITE);
        LowFree(Block);
    }
    TScriptStack(const TScriptStack&) = delete;
    TScriptStack& operator=(const TScriptStack&) = delete;
};

} // namespace

TScriptStackRange CurrentScriptStack() {
    thread_local TScriptStack stack;
    return stack.Range;
}

uint32_t CallScriptRoutine(const void* routine, const void* args, uint32_t argBytes, bool returnsFloat) {
    TTrampoline trampoline = Trampoline();
    TScriptStackRange stack = CurrentScriptStack();
    if (!trampoline || !stack.Base || !routine) return 0;
    if (argBytes > stack.Size / 2) return 0;
    return trampoline(routine, stack.Base, stack.Base + stack.Size, args, argBytes, returnsFloat ? 1 : 0);
}
