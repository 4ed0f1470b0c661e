// Pointer results of imported routines, brought within the script's reach.
//
// Script pointers are 32 bits and every block a script can address lies below 2 GiB; a host
// library's pointers (its heap, its data, the environment, thread-local storage) usually lie far
// above. The adapter of an import declared to return a pointer or a string tests the result and,
// when it is 2 GiB or more, calls TakeImportPointerResult:
//   - a `char *` result (char or unsigned char) is copied, with its zero byte, into a string block
//     in low memory, and the copy's address is the result. Copies live as long as the linked
//     program; the same host text at the same address comes back as the same copy, so a loop over
//     getenv does not grow memory.
//   - any other pointer (and a `string`) cannot be used by the script: the run ends with a
//     run-time error naming the import, charged to the script line that called it.
// A result below 2 GiB (also 0) is passed through unchanged, as an ordinary 32-bit value.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

class TImportResults;

// What the adapter of one import hands to TakeImportPointerResult.
struct TImportResultSite {
    TImportResults* Owner = nullptr;
    std::string Refusal; // the run-time error's text, naming the import
    bool Text = false;   // a char * result: copied, not refused
};

class TImportResults {
  public:
    TImportResults() = default;
    TImportResults(const TImportResults&) = delete;
    TImportResults& operator=(const TImportResults&) = delete;
    ~TImportResults(); // releases every copy

    // A site record for one import's adapter; its address stays valid for this object's life.
    const TImportResultSite* AddSite(const std::string& name, bool text);
    // The low-memory copy of the zero-terminated `text` (one string block per distinct address and
    // content).
    uint32_t CopyText(const char* text);

  private:
    std::deque<TImportResultSite> Sites;
    std::unordered_map<uintptr_t, std::vector<uint32_t>> Copies; // host address -> its copies
};

// Called by an import's adapter (host ABI) with a result of 2 GiB or more and the site record;
// returns the 32-bit result the script receives, or ends the run (FailScript).
uint32_t TakeImportPointerResult(uint64_t result, const TImportResultSite* site);
