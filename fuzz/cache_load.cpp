// Loads arbitrary bytes as a compiled-code cache file; whatever is accepted must keep every offset
// inside the code buffer. The first byte picks the mode: odd, the rest gets its right checksum
// appended, so the decoder behind the checksum is reached; even, the rest is taken as it is (the
// checksum must refuse it unless it happens to hold).
#include "script/cache/compiled_cache.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TScriptTables tables;
    for (const char* name : {"Peek", "Poke", "EmulateLine"})
        tables.Natives.push_back({name, "", nullptr, {}});
    std::string code;
    uint32_t dataSize = 0;
    std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) file = SealCompiledCache(std::move(file));
    if (!DecodeCompiledCache(file, 0x5EED5EED, tables, code, dataSize)) return 0;
    if (dataSize > code.size()) std::abort();
    for (const TFixupEntry& f : tables.Fixups)
        if (f.Position + uint64_t(4) > code.size() || f.Kind > kFixupEngine || f.Target.size() > 255)
            std::abort();
    for (const TLabelEntry& l : tables.Labels)
        if (l.Offset > code.size()) std::abort();
    for (const auto* list : {&tables.Exports, &tables.Variables})
        for (const TSymbolAddress& s : *list)
            if (s.Address > code.size() || s.Name.size() > 255) std::abort();
    return 0;
}
