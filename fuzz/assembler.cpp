// The cross-assembler on arbitrary source text. INCLUDE and INCBIN resolve against an empty scratch
// folder. One assembler, cleared before each input. Loops get a smaller share of work than in a
// normal run (the same check, reached sooner), so inputs full of loops still run quickly.
#include "assembler/assembler.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TAssembler assembler;
    assembler.LoopWorkLimit = int64_t(1) << 18;
    assembler.Clear();
    assembler.BaseFolder = fuzz::ScratchFolder().string();
    assembler.SourceText.assign(reinterpret_cast<const char*>(data), size);
    bool ok = assembler.AssembleSource();
    if (ok != assembler.ErrorText.empty()) fuzz::Fail("the result and the messages disagree");
    return 0;
}
