// Entering compiled script code from C++.
//
// Script code runs on its own stack in low memory (its frames hold 32-bit stack addresses) and uses
// RBX, RBP and the other registers freely. Every call from C++ goes through one generated trampoline:
//   - it saves the callee-saved registers of the host ABI (RBX, RBP, R12-R15);
//   - it switches RSP to the top of the calling thread's script stack, unless RSP already lies inside
//     that stack (a native that the script called is calling back into script code: the new frames
//     go below the running ones);
//   - it copies the argument slots onto the script stack just above the return address, calls the
//     routine (which removes its arguments with `ret n`), takes a float result from ST(0) if asked,
//     and restores RSP and the saved registers.
// There is one script stack per thread, shared by every engine: script A -> native -> script B ->
// native -> script A nests on one stack without overwriting live frames. Natives called by the
// script run on that stack too, so it is as large as an ordinary thread stack. Its lowest page is a
// guard region.
//
// Leaving script code early: the outermost entry of a thread (the run entry) keeps the host stack
// pointer at the top of the script stack. A native that ends the run (StopScript, FailScript) or the
// fault handler (script_faults.h) records why in the thread's stop record and resumes at the run
// entry's end with that stack pointer: the script frames and the frames of natives between are
// dropped without unwinding (no C++ exception crosses generated code). The run entry then returns 0,
// and the engine takes the record (TakeScriptStop).
#pragma once
#include <cstddef>
#include <cstdint>

// Calls the script routine at `routine` with `argBytes` bytes of argument slots taken from `args`
// (lowest address first, as the routine finds them above its return address). Returns EAX, or the
// bit pattern of the float left in ST(0) when `returnsFloat` is set.
uint32_t CallScriptRoutine(const void* routine, const void* args = nullptr, uint32_t argBytes = 0,
                           bool returnsFloat = false);

// The calling thread's script stack (allocated on first use); [Base, Base + Size). The stack and its
// guard region below Base fill one kScriptStackSize block aligned to its size, so generated code
// finds the block's start from RSP alone (RSP AND -kScriptStackSize): a frame may grow RSP down to
// that start + kStackGuardSize + kStackReserve (see TCodeGen::StackCheck).
struct TScriptStackRange {
    uint8_t* Base = nullptr;
    size_t Size = 0;
};
TScriptStackRange CurrentScriptStack();

inline constexpr size_t kScriptStackSize = size_t(8) << 20;
inline constexpr int kScriptStackShift = 23; // log2(kScriptStackSize)
inline constexpr size_t kStackGuardSize = size_t(64) << 10;
// Room a script frame leaves below itself for the natives it calls and its temporaries.
inline constexpr size_t kStackReserve = size_t(64) << 10;

// Why the run entry ended early.
enum class TScriptEnd : uint8_t { Returned, Stopped, Faulted };
struct TScriptStop {
    TScriptEnd End = TScriptEnd::Returned;
    int32_t Status = 0;         // Stopped: the status asked for
    const char* Kind = nullptr; // Faulted: what went wrong ("division by zero", ...)
    uintptr_t Address = 0;      // Faulted: the script instruction it is charged to, 0 if unknown
};

// True while script code runs on this thread (a native called by it is running).
bool InScript();
// Ends the run at once: the run entry returns and the stop record says Stopped with `status`.
// Returns only when no script runs on this thread.
void StopScript(int32_t status);
// Ends the run with a run-time error charged to the script code that called the native; `kind` must
// stay valid until the engine has taken the record. Returns only when no script runs on this thread.
void FailScript(const char* kind);
// The record of the last run entry that ended early (Returned when none did); clears it.
TScriptStop TakeScriptStop();

// For the fault handler (signal context). The host stack pointer the run entry keeps, 0 when no
// script runs; the routine that resumes there (takes that pointer as its first argument); records
// a fault.
uint64_t RunEntryStackPointer();
const void* LeaveRoutine();
void RecordScriptFault(const char* kind, uintptr_t address);
