#include "script/engine/script_entry.h"

#include "script/engine/script_faults.h"
#include "support/address_sanitizer.h"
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

// The resumption point of a run that ends early: the host stack pointer the run entry kept (first
// argument), the registers it saved popped, the direction flag and the x87 unit as the host expects
// them, and a return to the run entry's caller.
using TLeave = void (*)(uint64_t hostStackPointer);

TLeave MakeLeave() {
    const size_t capacity = 64;
    auto* code = static_cast<uint8_t*>(LowAllocExec(capacity));
    if (!code) return nullptr;
    Emitter e(code, capacity);
    e.mov(RSP, RDI);
    for (R64 r : {R15Q, R14Q, R13Q, R12Q, RBP, RBX})
        e.pop(r);
    e.cld();
    e.fninit();
    e.xor_(EAX, EAX);
    e.ret();
    if (!e.Ok()) return nullptr;
    return reinterpret_cast<TLeave>(code);
}

TLeave Leave() {
    static const TLeave leave = MakeLeave(); // lives as long as the process
    return leave;
}

// One script stack per thread, released when the thread ends: a kScriptStackSize block aligned to
// its size, whose lowest kStackGuardSize bytes are inaccessible so that a runaway recursion faults
// instead of writing into other low memory.
struct TScriptStack {
    uint8_t* Block = nullptr;
    TScriptStackRange Range;

    TScriptStack() {
        // Twice the size below 2 GiB (MAP_32BIT, else free places found by hints), then the aligned
        // half is kept.
        const size_t size = kScriptStackSize;
        const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
        void* p = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, flags | MAP_32BIT, -1, 0);
        for (uintptr_t hint = uintptr_t(256) << 20;
             (p == MAP_FAILED || !IsLowAddress(p, 2 * size)) && hint + 2 * size <= kLowMemoryLimit;
             hint += 2 * size) {
            if (p != MAP_FAILED) munmap(p, 2 * size);
            p = mmap(reinterpret_cast<void*>(hint), 2 * size, PROT_READ | PROT_WRITE,
                     flags | MAP_FIXED_NOREPLACE, -1, 0);
        }
        if (p == MAP_FAILED) return;
        const uintptr_t start = reinterpret_cast<uintptr_t>(p);
        const uintptr_t aligned = (start + size - 1) & ~uintptr_t(size - 1);
        if (aligned > start) munmap(p, aligned - start);
        if (start + 2 * size > aligned + size)
            munmap(reinterpret_cast<void*>(aligned + size), start + 2 * size - aligned - size);
        Block = reinterpret_cast<uint8_t*>(aligned);
        if (!IsLowAddress(Block, size) || mprotect(Block, kStackGuardSize, PROT_NONE) != 0) {
            munmap(Block, size);
            Block = nullptr;
            return;
        }
        Range.Base = Block + kStackGuardSize;
        Range.Size = size - kStackGuardSize;
        InstallScriptFaultHandlers();
    }
    ~TScriptStack() {
        if (Block) munmap(Block, kScriptStackSize);
    }
    TScriptStack(const TScriptStack&) = delete;
    TScriptStack& operator=(const TScriptStack&) = delete;
};

// Entries of script code active on this thread, and why the last run ended early.
thread_local int EntryDepth = 0;
thread_local TScriptStop Stop;

// Leaves the running script for its run entry (the caller runs on the script stack); does not
// return. Not declared noreturn: the sanitizer would prepare such a call by unpoisoning the stack it
// knows, which is not the script stack (the run entry unpoisons that one).
void LeaveToRunEntry() {
    Leave()(RunEntryStackPointer());
}

} // namespace

TScriptStackRange CurrentScriptStack() {
    thread_local TScriptStack stack;
    return stack.Range;
}

uint32_t CallScriptRoutine(const void* routine, const void* args, uint32_t argBytes, bool returnsFloat) {
    TTrampoline trampoline = Trampoline();
    TScriptStackRange stack = CurrentScriptStack();
    if (!trampoline || !Leave() || !stack.Base || !routine) return 0;
    if (argBytes > stack.Size / 2) return 0;
    const bool runEntry = EntryDepth == 0;
    if (runEntry) Stop = TScriptStop();
    ++EntryDepth;
    const uint32_t result =
        trampoline(routine, stack.Base, stack.Base + stack.Size, args, argBytes, returnsFloat ? 1 : 0);
    if (!runEntry) {
        --EntryDepth;
        return result;
    }
    EntryDepth = 0; // also when nested entries were left without returning
    if (Stop.End == TScriptEnd::Returned) return result;
#ifdef ZANTRIX_ASAN
    // Frames of natives dropped on the script stack leave their poisoned red zones behind.
    ASAN_UNPOISON_MEMORY_REGION(stack.Base, stack.Size);
#endif
    return 0;
}

bool InScript() {
    return EntryDepth > 0;
}

void StopScript(int32_t status) {
    if (!InScript()) return;
    Stop = TScriptStop{TScriptEnd::Stopped, status, nullptr, 0};
    LeaveToRunEntry();
}

void FailScript(const char* kind) {
    if (!InScript()) return;
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    Stop = TScriptStop{TScriptEnd::Faulted, 0, kind, ScriptCallerAbove(here)};
    LeaveToRunEntry();
}

TScriptStop TakeScriptStop() {
    TScriptStop s = Stop;
    Stop = TScriptStop();
    return s;
}

uint64_t RunEntryStackPointer() {
    if (EntryDepth == 0) return 0;
    const TScriptStackRange stack = CurrentScriptStack();
    // The run entry switched to the top of the script stack and pushed the host's stack pointer there.
    uint64_t sp;
    std::memcpy(&sp, stack.Base + stack.Size - 8, sizeof sp);
    return sp;
}

const void* LeaveRoutine() {
    return reinterpret_cast<const void*>(Leave());
}

void RecordScriptFault(const char* kind, uintptr_t address) {
    Stop = TScriptStop{TScriptEnd::Faulted, 0, kind, address};
}
