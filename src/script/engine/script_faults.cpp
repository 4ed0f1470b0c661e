#include "script/engine/script_faults.h"

#include "script/engine/script_entry.h"
#include "support/low_memory.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <ucontext.h>

namespace {

// The registered programs. Read by the signal handler without a lock: an entry is written whole
// (start last) before it counts, and a program's code stays mapped while its engine runs it.
struct TCodeRange {
    std::atomic<const void*> Owner{nullptr};
    std::atomic<uintptr_t> Start{0};
    std::atomic<uintptr_t> CodeEnd{0}, DataEnd{0}, MappedEnd{0};
};
constexpr int kMaxPrograms = 64;
TCodeRange Programs[kMaxPrograms];
std::mutex ProgramsLock; // writers only

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction Previous[4];

int SignalIndex(int sig) {
    for (int i = 0; i < 4; ++i)
        if (kSignals[i] == sig) return i;
    return -1;
}

// The range whose mapping (code and adapters) holds the address, or nullptr.
const TCodeRange* MappingOf(uintptr_t address) {
    for (const TCodeRange& r : Programs) {
        const uintptr_t start = r.Start.load(std::memory_order_acquire);
        if (start && address >= start && address < r.MappedEnd.load(std::memory_order_relaxed)) return &r;
    }
    return nullptr;
}

bool InCode(uintptr_t address) {
    const TCodeRange* r = MappingOf(address);
    return r && address < r->CodeEnd.load(std::memory_order_relaxed);
}

bool InGuard(uintptr_t address) {
    const TScriptStackRange s = CurrentScriptStack();
    const uintptr_t base = reinterpret_cast<uintptr_t>(s.Base);
    return base && address < base && address >= base - kStackGuardSize;
}

bool OnScriptStack(uintptr_t address) {
    const TScriptStackRange s = CurrentScriptStack();
    const uintptr_t base = reinterpret_cast<uintptr_t>(s.Base);
    return address >= base && address < base + s.Size;
}

// What a division fault in script code was: the code generator divides EDX:EAX by a register.
const char* DivisionKind(const uint8_t* code, const greg_t* regs) {
    static const int kRegs[8] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI};
    if (code[0] == 0xF7 && (code[1] & 0xC0) == 0xC0) {
        const uint32_t divisor = uint32_t(regs[kRegs[code[1] & 7]]);
        if (divisor != 0) return "division overflow";
    }
    return "division by zero";
}

// Classifies a fault; nullptr when it is not the script's. `charged` receives the script instruction
// it is charged to (0 when unknown).
const char* Classify(int sig, const siginfo_t* info, const ucontext_t* uc, uintptr_t& charged) {
    const greg_t* regs = uc->uc_mcontext.gregs;
    const uintptr_t rip = uintptr_t(regs[REG_RIP]), rsp = uintptr_t(regs[REG_RSP]);
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    const bool inCode = InCode(rip), inMapping = MappingOf(rip) != nullptr;
    charged = inCode ? rip : 0;
    if ((sig == SIGSEGV || sig == SIGBUS) && InGuard(address)) {
        if (!inCode) charged = ScriptCallerAbove(rsp);
        return "stack overflow";
    }
    if (!inMapping) {
        // A call through a wild function pointer: the fetch at the target faults, and the return
        // address on the stack points into script code.
        if ((sig == SIGSEGV || sig == SIGBUS) && address == rip && OnScriptStack(rsp)) {
            uintptr_t back;
            std::memcpy(&back, reinterpret_cast<const void*>(rsp), sizeof back);
            if (InCode(back)) {
                charged = back - 1;
                return "invalid function address";
            }
        }
        return nullptr;
    }
    if (!inCode) charged = ScriptCallerAbove(rsp); // an adapter: charged to the call
    const uint8_t* code = reinterpret_cast<const uint8_t*>(rip);
    switch (sig) {
    case SIGFPE:
        return info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF ? DivisionKind(code, regs)
                                                                          : "floating-point fault";
    case SIGILL:
        if (code[0] == 0x0F && code[1] == 0xB9 && code[2] == 0x40) return TrapKindText(code[3]);
        return "invalid instruction";
    default:
        if (!OnScriptStack(rsp) && !InGuard(rsp)) return "stack overflow"; // RSP ran off the stack
        return "invalid memory access";
    }
}

void FaultHandler(int sig, siginfo_t* info, void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
    const uint64_t entry = RunEntryStackPointer();
    uintptr_t charged = 0;
    const char* kind = entry ? Classify(sig, info, uc, charged) : nullptr;
    if (kind) {
        RecordScriptFault(kind, charged);
        uc->uc_mcontext.gregs[REG_RDI] = greg_t(entry);
        uc->uc_mcontext.gregs[REG_RIP] = greg_t(reinterpret_cast<uintptr_t>(LeaveRoutine()));
        return;
    }
    // Not the script's: as without this handler. A fault repeats when the instruction runs again; a
    // signal sent by another process is sent again.
    const int i = SignalIndex(sig);
    if (i >= 0) sigaction(sig, &Previous[i], nullptr);
    if (info->si_code <= 0) raise(sig);
}

} // namespace

void InstallScriptFaultHandlers() {
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        // One per thread for the thread's life (a thread's exit leaves it behind, as it is small).
        static thread_local char altStack[64 * 1024];
        stack_t s{};
        s.ss_sp = altStack;
        s.ss_size = sizeof altStack;
        sigaltstack(&s, nullptr);
    }
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction a {};
        a.sa_sigaction = FaultHandler;
        a.sa_flags = SA_SIGINFO | SA_ONSTACK; // a fault inside the handler itself ends the process
        sigemptyset(&a.sa_mask);
        for (int i = 0; i < 4; ++i)
            sigaction(kSignals[i], &a, &Previous[i]);
    });
}

void RegisterScriptCode(const void* owner, const uint8_t* start, size_t codeSize, size_t blockSize,
                        size_t mappedSize) {
    std::lock_guard lock(ProgramsLock);
    TCodeRange* free = nullptr;
    for (TCodeRange& r : Programs) {
        if (r.Owner.load() == owner) r.Start.store(0, std::memory_order_release), free = &r;
        if (!free && !r.Owner.load()) free = &r;
    }
    if (!free || !start) return;
    free->Owner.store(owner);
    free->CodeEnd.store(reinterpret_cast<uintptr_t>(start) + codeSize);
    free->DataEnd.store(reinterpret_cast<uintptr_t>(start) + blockSize);
    free->MappedEnd.store(reinterpret_cast<uintptr_t>(start) + mappedSize);
    free->Start.store(reinterpret_cast<uintptr_t>(start), std::memory_order_release);
}

void UnregisterScriptCode(const void* owner) {
    std::lock_guard lock(ProgramsLock);
    for (TCodeRange& r : Programs)
        if (r.Owner.load() == owner) {
            r.Start.store(0, std::memory_order_release);
            r.Owner.store(nullptr);
        }
}

const void* ScriptCodeOwner(uintptr_t address, uintptr_t* start) {
    const TCodeRange* r = MappingOf(address);
    if (!r || address >= r->CodeEnd.load()) return nullptr;
    if (start) *start = r->Start.load();
    return r->Owner.load();
}

// The target of the call rel32 that `value` returns from, when `value` is a return address into
// script code; 0 otherwise.
uintptr_t CallTargetBefore(uintptr_t value) {
    const TCodeRange* r = MappingOf(value);
    if (!r || value >= r->CodeEnd.load(std::memory_order_relaxed)) return 0;
    if (value < r->Start.load(std::memory_order_relaxed) + 5) return 0;
    const auto* call = reinterpret_cast<const uint8_t*>(value - 5);
    if (call[0] != 0xE8) return 0;
    int32_t rel;
    std::memcpy(&rel, call + 1, sizeof rel);
    return value + uintptr_t(intptr_t(rel));
}

uintptr_t StackWord(uintptr_t p) {
    uintptr_t value;
    std::memcpy(&value, reinterpret_cast<const void*>(p), sizeof value);
    return value;
}

// Script code reaches a native with call rel32, to its adapter (or to linked native code). Going up
// from `sp`: natives' frames, then the return address into the adapter, then (within the adapter's
// alignment) the return address into script code. Argument slots are 4 bytes wide, so return
// addresses lie at any 4-byte boundary; a stale value in padding is told apart by its call, which
// must lead to the adapter that was returned into.
uintptr_t ScriptCallerAbove(uintptr_t sp) {
    const TScriptStackRange s = CurrentScriptStack();
    const uintptr_t base = reinterpret_cast<uintptr_t>(s.Base), top = base + s.Size;
    uintptr_t adapterReturn = 0;
    for (uintptr_t p = (sp < base ? base : sp) & ~uintptr_t(3); p + 8 <= top; p += 4) {
        const uintptr_t value = StackWord(p);
        if (!adapterReturn && MappingOf(value) && !InCode(value)) adapterReturn = value;
        const uintptr_t target = CallTargetBefore(value);
        if (!target) continue;
        if (adapterReturn && (adapterReturn < target || adapterReturn - target >= 4096)) continue;
        return value - 1; // inside the call instruction
    }
    return 0;
}

// A script frame from high to low: return address, saved RBP, locals. The first return address into
// script code above a local buffer is its frame's.
bool ScriptMayWrite(uintptr_t address, size_t size) {
    if (!IsLowAddress(reinterpret_cast<const void*>(address), size)) return false;
    const uintptr_t end = address + size;
    if (const TCodeRange* r = MappingOf(address)) {
        const uintptr_t dataEnd = r->DataEnd.load(std::memory_order_relaxed);
        return address >= r->CodeEnd.load(std::memory_order_relaxed) && end <= dataEnd;
    }
    if (!OnScriptStack(address)) return true;
    const TScriptStackRange s = CurrentScriptStack();
    const uintptr_t top = reinterpret_cast<uintptr_t>(s.Base) + s.Size;
    if (end > top) return false;
    for (uintptr_t p = address & ~uintptr_t(3); p + 8 <= top; p += 4)
        if (CallTargetBefore(StackWord(p))) return end <= p - 8;
    return true;
}

const char* TrapKindText(uint8_t kind) {
    switch (kind) {
    case kTrapStackOverflow: return "stack overflow";
    case kTrapStringIndex: return "string index out of range";
    case kTrapIndex: return "index out of range";
    default: return "invalid instruction";
    }
}
