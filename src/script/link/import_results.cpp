#include "script/link/import_results.h"

#include "script/engine/script_entry.h"
#include "script/runtime/script_strings.h"

#include <cstring>

TImportResults::~TImportResults() {
    for (auto& [address, copies] : Copies)
        for (uint32_t s : copies)
            RTL_STRING_DECREASE(s);
}

const TImportResultSite* TImportResults::AddSite(const std::string& name, bool text) {
    Sites.push_back({this, "import " + name + " returned a pointer beyond the script's reach", text});
    return &Sites.back();
}

uint32_t TImportResults::CopyText(const char* text) {
    const size_t length = std::strlen(text);
    std::vector<uint32_t>& copies = Copies[reinterpret_cast<uintptr_t>(text)];
    for (uint32_t s : copies)
        if (size_t(StringLength(s)) == length && std::memcmp(StringChars(s), text, length) == 0) return s;
    if (length > size_t(kMaxStringLength)) return 0;
    const uint32_t s = RTL_STRING_NEW(int32_t(length)); // a block also for the empty text
    if (!s) return 0;
    std::memcpy(StringChars(s), text, length);
    copies.push_back(s);
    return s;
}

uint32_t TakeImportPointerResult(uint64_t result, const TImportResultSite* site) {
    if (site->Text) return site->Owner->CopyText(reinterpret_cast<const char*>(uintptr_t(result)));
    FailScript(site->Refusal.c_str()); // charged to the script's call of the import
    return 0;
}
