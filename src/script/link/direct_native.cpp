#include "script/link/direct_native.h"

#include "support/x64_emitter.h"

std::string DirectNativeJump(const void* target) {
    x64::Emitter e(0);
    e.mov(x64::R11Q, uint64_t(reinterpret_cast<uintptr_t>(target)));
    e.jmp(x64::R11Q);
    return std::string(reinterpret_cast<const char*>(e.Data()), e.Size());
}
