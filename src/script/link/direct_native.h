// Direct natives: natives the script enters by a plain jump instead of through an adapter (see
// native_adapter.h), for natives called very often (the main loop's EmulateLine, once per raster
// line). Such a native takes no parameters and returns nothing or an integer in EAX. The Microsoft
// x64 convention keeps RSI and RDI (and RBX, RBP) for the caller, force_align_arg_pointer aligns the
// frame from whatever RSP the script has, and without vector registers there are no XMM registers
// to save (script code keeps none; callees of the native may change them). Without parameters the
// callee has nothing to store in its caller's home area. What is saved is the adapter's call level
// and its register moves. C++ code must not call a direct native: as an ms_abi caller it would count
// on XMM6-XMM15 surviving, which they need not; keep a host-ABI entry for C++ callers.
#pragma once
#include <string>

#define DIRECT_NATIVE __attribute__((ms_abi, force_align_arg_pointer, target("general-regs-only")))

// The code linked for a direct native (TQivaScript::AddNativeCode): mov r11,target / jmp r11.
std::string DirectNativeJump(const void* target);
