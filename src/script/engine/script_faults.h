// Faults of script code become run-time errors instead of signals.
//
// Handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL run on an alternate stack. A fault is the script's
// when a script runs on the thread and
//   - the faulting instruction lies in a linked program's code (or its adapters): a division by zero
//     or overflow, a wild pointer, a check's trap (ud1 eax,[rax+kind], emitted by the code
//     generator), or
//   - it hits the guard region of the script stack, wherever it runs (a native called by a runaway
//     recursion), or
//   - an instruction fetch from a wild address that a call in script code jumped to.
// The handler records the kind and the script instruction it is charged to and resumes at the run
// entry (script_entry.h). Any other fault is not the script's: the handler puts back the action that
// was there before it (the default, or a sanitizer's) and returns, so the fault repeats and ends the
// process as it would have without these handlers.
#pragma once
#include <cstddef>
#include <cstdint>

// Kinds of the traps generated code raises with ud1 eax,[rax+kind] (0F B9 40 kind).
inline constexpr uint8_t kTrapBytes = 4;
enum : uint8_t {
    kTrapStackOverflow = 1,
    kTrapStringIndex = 2,
    kTrapIndex = 3, // *p[i] of a `T *p[N]` with i not below N
};

// Installs the handlers once per process, and an alternate signal stack on the calling thread unless
// it has one (the sanitizer runtime installs its own).
void InstallScriptFaultHandlers();

// The code of a linked program: [start, start + codeSize) is its code, the data area follows up to
// start + blockSize, and [start, start + mappedSize) is its mapping with the adapters behind. One
// range per owner; registering again replaces it.
void RegisterScriptCode(const void* owner, const uint8_t* start, size_t codeSize, size_t blockSize,
                        size_t mappedSize);
void UnregisterScriptCode(const void* owner);
// The owner whose code (not adapters) holds `address`, and the code's start; nullptr when none.
const void* ScriptCodeOwner(uintptr_t address, uintptr_t* start = nullptr);

// The return address into script code nearest above `sp` on the script stack (the script call that
// led to a native), or 0.
uintptr_t ScriptCallerAbove(uintptr_t sp);

// Whether a native may write [address, address + size) for the script: low memory, within the
// data area when it starts in one, and below the saved frame pointer of the script frame that holds
// it when it starts on the script stack (a local buffer).
bool ScriptMayWrite(uintptr_t address, size_t size);

// The text of a trap kind byte.
const char* TrapKindText(uint8_t kind);
