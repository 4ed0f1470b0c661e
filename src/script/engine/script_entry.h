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
// guard page.
#pragma once
#include <cstddef>
#include <cstdint>

// Calls the script routine at `routine` with `argBytes` bytes of argument slots taken from `args`
// (lowest address first, as the routine finds them above its return address). Returns EAX, or the
// bit pattern of the float left in ST(0) when `returnsFloat` is set.
uint32_t CallScriptRoutine(const void* routine, const void* args = nullptr, uint32_t argBytes = 0,
                           bool returnsFloat = false);

// The calling thread's script stack (allocated on first use); [Base, Base + Size).
struct TScriptStackRange {
    uint8_t* Base = nullptr;
    size_t Size = 0;
};
TScriptStackRange CurrentScriptStack();

inline constexpr size_t kScriptStackSize = size_t(8) << 20;
