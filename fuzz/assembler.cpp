// The cross-assembler on arbitrary source text. INCLUDE and INCBIN resolve against an empty scratch
// folder. One assembler, cleared before each input.
#include "assembler/assembler.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TAssembler assembler;
    assembler.Clear();
    assembler.BaseFolder = fuzz::ScratchFolder().string();
    assembler.SourceText.assign(reinterpret_cast<const char*>(data), size);
    bool ok = assembler.AssembleSource();
    if (ok != assembler.ErrorText.empty()) fuzz::Fail("the result and the messages disagree");
    return 0;
}
