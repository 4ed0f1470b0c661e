#include "script/link/import_results.h"

#include "script/engine/script_entry.h"
#include "script/runtime/script_strings.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Ends the run with a run-time error charged to the call of the import. Outside a run (nothing to
// return to) the process ends as the host ends a faulted run: the output so far flushed, the message
// on standard error, exit status 70.
[[noreturn]] void EndScriptWithRuntimeError(const std::string& message, uint64_t returnAddress) {
    FailScript(message, returnAddress ? uintptr_t(returnAddress - 1) : 0);
    std::fflush(stdout);
    std::fprintf(stderr, "Run-time error: %s\n", message.c_str());
    std::fflush(stderr);
    _exit(70);
}

} // namespace

TImportResults::~TImportResults() {
    for (auto& [address, copies] : Copies)
        for (uint32_t s : copies)
            RTL_STRING_DECREASE(s);
}

const TImportResultSite* TImportResults::AddSite(const std::string& name, bool text) {
    Sites.push_back({this, name, text});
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

uint32_t TakeImportPointerResult(uint64_t result, const TImportResultSite* site, uint64_t returnAddress) {
    if (site->Text) return site->Owner->CopyText(reinterpret_cast<const char*>(uintptr_t(result)));
    EndScriptWithRuntimeError("import " + site->Name + " returned a pointer beyond the script's reach",
                              returnAddress);
}
