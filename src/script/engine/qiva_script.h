// TQivaScript: the script engine as one object.
//
// The host creates an engine, registers natives (name and address) and their declarations, then
// compiles source text: the text is preprocessed behind one line of native declarations and the
// host's prelude, compiled in one pass into the code buffer (machine code, then the zero-filled data
// area) and the tables, and linked into executable memory below 2 GiB (script/link/linker.h). The
// compiled program exports three entry routines, "$start" (top-level code and global initialisers),
// "$main" (calls `main`) and "$end" (releases global strings), that Run calls in order; any other
// exported function can be fetched with GetFunctionAddress and called through CallAddress.
//
// Script code runs on the calling thread's script stack (script_entry.h). Natives are plain host
// functions reached through adapters generated at link time from the declarations the script
// compiled. Kind-6 fields (the "engine" operand of the output routines) receive the address of the
// engine's output record (TScriptOutput, in low memory), which is what those routines use. The engine
// itself also lives in low memory (its operator new), so its address fits a 32-bit field as well.
//
// A compile appends to the tables and buffers; a host that compiles again calls Clear first. A
// compiled program runs once: "$end" releases the global strings without clearing them.
#pragma once
#include "script/engine/script_tables.h"
#include "script/link/dynamic_link_library.h"
#include "script/link/linker.h"
#include "support/qiva_stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

struct TScriptOutput;
class TQivaArchive;

class TQivaScript {
  public:
    // An empty cache directory means no compiled-code cache is read or written. Otherwise the
    // directory (and the subdirectory, if any) gets a trailing "/" and is created.
    explicit TQivaScript(const std::string& cacheDirectory = "", const std::string& cacheSubdirectory = "");
    ~TQivaScript();
    TQivaScript(const TQivaScript&) = delete;
    TQivaScript& operator=(const TQivaScript&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* p);

    // Settings.
    bool CompressCache = true;  // the compiled-code cache file is written compressed
    bool AlignVariables = true; // variables, members and argument slots take multiples of 4 bytes
    bool ConsoleOutput = false; // script output also goes to standard output
    bool DebugMode = false;     // `breakpoint` emits INT3; no compiled-code cache is loaded

    // Hooks, called during every Compile. OnPredefine fills the prelude compiled in front of the
    // script; OnRegisterNatives calls AddNative; OnDeclareNatives calls AddSource with one declaration
    // per native ("native stdcall int Peek(int Address);").
    std::function<void(TQivaScript&, std::string& prelude)> OnPredefine;
    std::function<void(TQivaScript&)> OnRegisterNatives;
    std::function<void(TQivaScript&)> OnDeclareNatives;
    // Reads an import library missing from disk out of a script archive; unset when there is none.
    // AttachArchive sets it to extract from an archive the engine then owns (kept across Clear).
    TArchiveReader Archive;
    void AttachArchive(std::unique_ptr<TQivaArchive> archive);

    void Clear();
    // Binds by name at link time; the signature comes from the script's `native` declaration. The
    // second form gives the signature of a routine that compiled code calls without a declaration.
    void AddNative(const std::string& name, void* address);
    void AddNative(const std::string& name, void* address, const TRoutineSignature& signature);
    // A native given as machine code in the script's convention (see TNativeEntry::Code).
    void AddNativeCode(const std::string& name, const std::string& code);
    void AddSource(const std::string& text);

    bool Compile(const std::string& source, const std::string& fileName = "");
    bool CompileFile(const std::string& fileName);
    // Links what the code buffer and tables hold (compiled or loaded from a cache); the last two
    // steps of Compile. Link errors go to ErrorText.
    bool LinkCompiledCode();

    // Runs "$start", "$main" and "$end". A native may end the run at once (StopScript), and a fault
    // of script code or a failed run-time check ends it with RunError set; "$end" then does not run.
    void Run();
    void CallFunction(const std::string& name);
    // Calls compiled code at `address` with 32-bit argument values in declaration order, placed as a
    // call from script code places them (stdcall: first argument at the lowest address). Returns EAX,
    // or the bit pattern of a float result when `returnsFloat` is set. Nothing runs (result 0) unless
    // the engine holds linked code.
    uint32_t CallAddress(const void* address, std::initializer_list<uint32_t> arguments = {},
                         bool stdCall = false, bool returnsFloat = false);
    // Export lookup: names compared with characters up to 32 trimmed at both ends, exact case.
    void* GetFunctionAddress(const std::string& name) const;

    const std::string& ErrorText() const { return LastError; }
    // After Run: "Run-time error(file)[line]: kind" when the run ended with a fault, else empty.
    const std::string& RunError() const { return RunErrorText; }
    // After Run: the status a native ended the run with, else the integer `main` returned (0 for a
    // `main` of another type or none).
    int32_t ExitCode() const { return ExitValue; }
    // The location of a code address of this engine's program, "(file)[line]" ("[?]" when unknown).
    std::string CodeLocation(uintptr_t address) const;
    const std::string& OutputText() const;
    bool Compiled() const { return IsCompiled; }
    // The last Compile took its code from the compiled-code cache instead of the compiler.
    bool LoadedFromCache() const { return FromCache; }

    // The engine's state, for the compiler, the cache, the run-time and tests.
    TScriptTables& Tables() { return ScriptTables; }
    TQivaStream& SourceBuffer() { return Source; }
    TQivaStream& CodeBuffer() { return Code; }
    const TCodeBlock& CodeBlock() const { return Block; }
    const TDynamicLinkLibrarys& Libraries() const { return LinkedLibraries; }
    const TLineMap& LineMap() const { return LineTable; }
    const std::string& CacheDirectory() const { return CacheDir; }
    const std::string& BaseName() const { return ScriptBaseName; }
    const std::string& CacheName() const { return CacheFileName; }
    uint32_t SourceHash() const { return HashOfSource; }
    uint32_t PreludeLines() const { return PreludeLineCount; }
    TScriptOutput& OutputRecord() { return *Output; }
    // Appends script output: always to OutputText, and to the console with ConsoleOutput on.
    void Print(const std::string& text);

  private:
    void AddLinkError(const std::string& message);
    void ReleaseBlock();
    // Calls script code; when this is the thread's run entry, takes the record of an early end.
    uint32_t Enter(const void* routine, const uint32_t* args, uint32_t argBytes, bool returnsFloat);
    bool LinkCompiledCode(uint32_t dataSize);
    uint32_t DataAreaSize();
    static void TrimControl(std::string& text);

    std::string CacheDir, ScriptBaseName, CacheFileName;
    TQivaStream Source, Code;
    TScriptTables ScriptTables;
    TCodeBlock Block;
    TDynamicLinkLibrarys LinkedLibraries;
    TLineMap LineTable;
    uint32_t HashOfSource = 0;
    uint32_t PreludeLineCount = 0;
    std::string LastError;
    std::string RunErrorText;
    int32_t ExitValue = 0;
    bool RunEnded = false; // the last run entry ended early
    // Output text and console routing, in low memory: kind-6 fields hold its address, and the output
    // routines of the run-time receive it.
    TScriptOutput* Output = nullptr;
    std::unique_ptr<TQivaArchive> ArchiveFile;
    bool IsCompiled = false;
    bool FromCache = false;
};
