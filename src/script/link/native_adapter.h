// Adapters between the script's calling convention and the host ABI (System V AMD64).
//
// Script code calls a native or an imported routine like one of its own functions: the arguments lie
// in slots on its stack above the return address (4 bytes each, or their exact size when
// AlignVariables is off; a stdcall routine finds its first argument at the lowest address, any other
// its last one), the callee removes them with `ret n`, an integer result comes back in EAX and a float
// result in ST(0). As with the 32-bit design's natives, RBX, RBP, RSI and RDI come back unchanged and
// RCX and RDX may change: script code keeps nothing in them across a call.
//
// An adapter, generated at link time from the routine's declaration, turns that into a plain C call:
//   mov r12,rsi / mov r13,rdi / mov r14,rsp   ; kept in registers the callee must keep (the script
//                                             ; entry saves R12-R15); R14 finds the slots
//   and rsp,-16 / sub rsp,k                   ; aligned frame with room for stack arguments
//   integer and pointer slots -> RDI, RSI, RDX, RCX, R8, R9, then 8-byte stack slots
//       (4-byte slots sign-extended, so a negative int reaches a `long` parameter intact and a pointer,
//       below 2 GiB, is unchanged; 1- and 2-byte slots zero-extended)
//   float slots -> XMM0-XMM7 as single precision, then stack slots
//   a slot larger than 4 bytes (an aggregate copied onto the stack) -> its address, as a pointer
//   mov eax,<vector registers used> / mov r11,target / call r11   ; AL also serves variadic callees
//   float result: XMM0 -> ST(0) through memory
//   an import's pointer result: RAX >= 2 GiB -> through the check routine (TPointerResultCheck)
//   mov rsp,r14 / mov rsi,r12 / mov rdi,r13 / ret n
// A host native is therefore an ordinary function such as `int32_t Peek(int32_t address)`; it returns
// its integer result in the full EAX (declare results as 32-bit types). Adapters contain no
// position-dependent code, so they are emitted into a buffer and copied into executable memory.
#pragma once
#include "script/engine/script_tables.h"
#include "support/x64_emitter.h"

#include <cstdint>

// An import's pointer result of 2 GiB or more (beyond a 32-bit script pointer's reach) goes through
// `Routine` before the script sees it: called in the host ABI with the result and `Site`, its 32-bit
// result replaces the routine's (import_results.h).
struct TPointerResultCheck {
    const void* Routine = nullptr;
    const void* Site = nullptr;
};

// Total bytes of the routine's argument slots (what its `ret n` removes).
uint32_t ArgumentAreaSize(const TRoutineSignature& signature, bool alignVariables);

// Appends the adapter for `target` to `e`. False when the argument area cannot be removed by
// `ret n` (over 65,535 bytes); nothing is emitted then.
bool EmitNativeAdapter(x64::Emitter& e, const void* target, const TRoutineSignature& signature,
                       bool alignVariables, const TPointerResultCheck* pointerCheck = nullptr);
