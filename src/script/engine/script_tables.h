// Tables a script compilation fills, linking reads and the compiled-code cache stores.
//
// The compiler appends machine code to the code buffer and records here every label it marks,
// every field it leaves for the linker (fix-ups), the exported entry points and globals, and the
// declarations of natives and imported routines. Linking resolves the fix-ups against these tables;
// the cache writes and reads them unchanged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/huge_pages.h"

// The code block's sections (code, the data area, the adapters) each start on a page of this size:
// a store into a page the processor fetches code from is handled as self-modifying code.
inline constexpr uint32_t kCodePageSize = 4096;

// One argument of a native or imported routine as the script places it on its stack.
struct TRoutineParameter {
    uint32_t Size = 4; // bytes the argument takes in the script's argument area (1, 2, 4, or an aggregate's)
    bool IsFloat = false; // a single-precision float (passed to the host in an XMM register)
};

// The declaration a native or import was compiled with; linking builds the host-ABI adapter from it.
struct TRoutineSignature {
    bool Declared = false; // the script declared the routine (otherwise no adapter is needed)
    bool StdCall = false;  // first parameter at the lowest address; otherwise the last one is
    bool ReturnsFloat = false;
    std::vector<TRoutineParameter> Parameters; // in declaration order, hidden parameters last
    bool ReturnsPointer = false; // a pointer or a string: an import's must come back below 2 GiB
    bool ReturnsText = false;    // a char pointer: an import's result above 2 GiB is copied down
};

// Fix-up kinds: what the 4-byte field at Position receives.
enum : uint8_t {
    kFixupRelativeToLabelNoEnd = 0, // label offset + addend - position (never emitted)
    kFixupAbsoluteLabel = 1,        // absolute address of the label + addend
    kFixupRelativeLabel = 2,        // label - (field end)
    kFixupAbsoluteNative = 3,       // absolute address of the native (never emitted)
    kFixupRelativeNative = 4,       // native - (field end)
    kFixupRelativeImport = 5,       // imported routine - (field end)
    kFixupEngine = 6,               // absolute address of the engine object
};

struct TNativeEntry {
    std::string Name;  // up to 255 characters
    std::string Label; // AsmLabel of the script's declaration, empty until declared
    void* Address = nullptr;
    TRoutineSignature Signature;
    // Position-independent machine code in the script's own convention (arguments in its slots,
    // removed with ret n, every register but RAX, R8-R11 and the flags kept), linked in place of an
    // adapter; for natives cheap enough that the adapter's host call would dominate. Address is
    // unused then.
    std::string Code = {};
    // A built-in that reads its string arguments and returns without running script code or keeping
    // them: the compiler may pass a string variable's value without counting it.
    bool OnlyReadsStrings = false;
};

struct TImportEntry {
    std::string Name, Label, LibraryFileName, RoutineName; // each up to 255 characters
    TRoutineSignature Signature;
};

// Exports ("$start", functions, "Struct.Method") and global variables: code offset until linked,
// absolute address afterwards.
struct TSymbolAddress {
    std::string Name;
    uint64_t Address = 0;
};

struct TLabelEntry {
    std::string Name;
    uint32_t Offset = 0;
};

struct TFixupEntry {
    uint8_t Kind = 0;
    std::string Target; // up to 255 characters
    uint32_t Position = 0;
    int32_t Addend = 0;
};

// Where the code of a statement starts: its code offset and the offset of its text in the preprocessed
// source (for run-time error locations). Ascending in both.
struct TStatementCode {
    uint32_t Code = 0;
    uint32_t Text = 0;
};

struct TScriptTables {
    std::vector<TNativeEntry> Natives;
    std::vector<TImportEntry> Imports;
    std::vector<TSymbolAddress> Exports;
    std::vector<TSymbolAddress> Variables;
    THugeVector<TLabelEntry> Labels;
    THugeVector<TFixupEntry> Fixups;
    std::vector<std::string> OutputBlocks;
    std::vector<TStatementCode> Statements;
};

// Maps a line of the preprocessed text back to where it came from (built from the preprocessor's
// output map). Source 0 is the main text.
struct TLineMapEntry {
    uint32_t OutputStart = 0, OutputEnd = 0; // offsets in the preprocessed text, end inclusive
    uint32_t SourceIndex = 0;
    uint32_t Line = 0; // 0-based line in that source
};
struct TLineMapSource {
    uint8_t Kind = 1; // 1 file, 2 macro
    std::string Name; // 8-bit text
};
struct TLineMap {
    THugeVector<TLineMapEntry> Entries;
    std::vector<TLineMapSource> Sources;
};
