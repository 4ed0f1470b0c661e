// Linking: a compiled program's code buffer and tables become running code in executable memory.
//
// One read/write/execute mapping below 2 GiB holds the code (code, then the zero-filled data area on
// a page of its own) and, on the next page behind it, the host-ABI adapters of every native and imported
// routine the code reaches (native_adapter.h). Fix-ups are resolved in table order; each writes the 4-byte
// field at its position in the block (B = block address, P = field position, A = addend):
//   kind 6     the engine's output record's address
//   kind 3, 4  native by name: its adapter's address (3) or adapter - (B + P) - 4 (4)
//   kind 5     import by name: its library is found among the loaded ones or loaded, the routine looked
//              up, and the field receives adapter - (B + P) - 4 (an import's pointer result beyond the
//              script's reach is copied down or refused by its adapter: import_results.h)
//   kind 0-2   by label: an import's label, then a native's label (both give an adapter address T,
//              used as the offset T - B), then the label table (offset O): kind 1 writes O + A + B,
//              kind 2 O + A - P - 4, kind 0 O + A - P
// Every failing fix-up adds one message, and processing goes on; messages are "Code fix up error"
// (unknown name, library or routine, a field outside the code, a value that does not fit) and
// "Native function/procedure is a null pointer" (a native registered with address 0). Afterwards the
// export and variable addresses are made absolute. When any fix-up failed, no block is kept.
#pragma once
#include "script/engine/script_tables.h"
#include "script/link/dynamic_link_library.h"
#include "script/link/import_results.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TQivaStream;

inline constexpr const char* kCodeFixUpError = "Code fix up error";
inline constexpr const char* kNativeNullPointerError = "Native function/procedure is a null pointer";

// Reads the named file (a library missing from disk) from a script archive into the stream.
using TArchiveReader = std::function<bool(const std::string& fileName, TQivaStream& into)>;

// The executable memory of one linked program.
class TCodeBlock {
  public:
    TCodeBlock() = default;
    ~TCodeBlock() { Release(); }
    TCodeBlock(const TCodeBlock&) = delete;
    TCodeBlock& operator=(const TCodeBlock&) = delete;

    uint8_t* Address() const { return Block; }
    uint32_t Size() const { return CodeSize; } // code and data area
    uint32_t DataSize() const { return DataAreaSize; }
    // The adapters behind the code.
    const uint8_t* Adapters() const { return Block ? Block + AdapterOffset : nullptr; }
    size_t MappedSize() const { return Mapped; } // code, data area and adapters
    void Release();
    // Takes over the copies of imports' pointer results that the adapters hand out (the linker's part).
    void AdoptImportResults(std::unique_ptr<TImportResults> results) { ImportResults = std::move(results); }
    // Takes over a mapping from LowAllocExec of `mapped` bytes (the linker's part).
    void Adopt(uint8_t* block, size_t mapped, uint32_t codeSize, uint32_t dataSize, uint32_t adapterOffset) {
        Release();
        Block = block;
        Mapped = mapped;
        CodeSize = codeSize;
        DataAreaSize = dataSize;
        AdapterOffset = adapterOffset;
    }

  private:
    uint8_t* Block = nullptr;
    size_t Mapped = 0;
    uint32_t CodeSize = 0, DataAreaSize = 0, AdapterOffset = 0;
    std::unique_ptr<TImportResults> ImportResults;
};

struct TLinkRequest {
    const uint8_t* Code = nullptr; // the code buffer: code, then the data area
    uint32_t Size = 0;
    uint32_t DataSize = 0;
    TScriptTables* Tables = nullptr;
    TDynamicLinkLibrarys* Libraries = nullptr; // loaded import libraries; new ones are appended
    const TArchiveReader* Archive = nullptr;   // may be null
    uint64_t EngineAddress = 0;                // what kind-6 fields receive (must lie below 2 GiB)
    bool AlignVariables = true;
};

// Links into `block` (released first). Messages of failing fix-ups are appended to `errors` in table
// order. True when every fix-up was resolved.
bool LinkProgram(const TLinkRequest& request, TCodeBlock& block, std::vector<std::string>& errors);
