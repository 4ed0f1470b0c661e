// libFuzzer target: the whole preprocessor on arbitrary bytes. The main text names a scratch folder
// holding a few headers (one that includes itself, one with macros, a UTF-8 one with a byte-order
// mark) that is also the include directory, so #include paths are reached too. Limits are lowered
// so that runaway inputs end quickly.
#include "script/preprocessor/preprocessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string folder;

void WriteFile(const char* name, const std::string& text) {
    if (std::FILE* f = std::fopen((folder + name).c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

bool PrepareFolder() {
    char name[] = "/tmp/zantrix_fuzz_pp_XXXXXX";
    if (!mkdtemp(name)) std::abort();
    folder = std::string(name) + "/";
    WriteFile("self.h", "x\n#include \"self.h\"\n");
    WriteFile("a.h", "#define A(x, ...) [x __VA_ARGS__]\n#define B A(1, 2)\n#if defined A\nB\n#endif\n");
    WriteFile("u.h", "\xEF\xBB\xBF#define U \"\xC3\xA9\\u00e9\"\nU\n");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = PrepareFolder();
    (void)prepared;
    TPreprocessor run;
    run.InputText.assign(reinterpret_cast<const char*>(data), size);
    run.MainSourceName = BytesToUcs4(folder + "fuzz.qs");
    run.IncludeDirectories.push_back(folder);
    run.WarningsToStandardOutput = false;
    run.MaxIncludeDepth = 20;
    run.MaxMacroDepth = 2000;
    run.MaxOutputLength = 1 << 16;
    const bool ok = Preprocess(run);
    // Invariants: the map covers the output in order; a failed run says why.
    uint32_t next = 0;
    for (const TPreprocessorOutputInfoItem& e : run.OutputMap) {
        if (e.OutputStart != next || e.OutputEnd < e.OutputStart || e.SourceIndex >= run.Sources.size())
            std::abort();
        next = e.OutputEnd + 1;
    }
    if (next != run.OutputText.size()) std::abort();
    if (!ok && run.ErrorText.empty() && run.WarningText.empty()) std::abort();
    (void)TakeLineMap(run);
    return 0;
}
