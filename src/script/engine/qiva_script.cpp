#include "script/engine/qiva_script.h"

#include "script/cache/compiled_cache.h"
#include "script/cache/qiva_archive.h"
#include "script/compiler/compile_program.h"
#include "script/engine/script_entry.h"
#include "script/engine/script_faults.h"
#include "script/preprocessor/preprocessor.h"
#include "script/runtime/builtin_natives.h"
#include "script/runtime/script_output.h"
#include "script/text/ucs4_string.h"
#include "support/crc32.h"
#include "support/low_memory.h"
#include "support/qiva_file_stream.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <vector>

void* TQivaScript::operator new(size_t size) {
    void* p = LowAlloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void TQivaScript::operator delete(void* p) {
    LowFree(p);
}

TQivaScript::TQivaScript(const std::string& cacheDirectory, const std::string& cacheSubdirectory)
    : Output(LowNew<TScriptOutput>()) {
    if (!Output) throw std::bad_alloc();
    Output->OutputBlocks = &ScriptTables.OutputBlocks;
    if (cacheDirectory.empty()) return;
    CacheDir = cacheDirectory;
    if (CacheDir.back() != '/') CacheDir += '/';
    mkdir(CacheDir.c_str(), 0777); // failure is silent: the cache is then simply not used
    if (!cacheSubdirectory.empty()) {
        CacheDir += cacheSubdirectory + "/";
        mkdir(CacheDir.c_str(), 0777);
    }
}

TQivaScript::~TQivaScript() {
    Clear();
    LowDelete(Output);
}

void TQivaScript::ReleaseBlock() {
    UnregisterScriptCode(this);
    Block.Release();
}

void TQivaScript::Clear() {
    ReleaseBlock();
    ScriptTables = TScriptTables();
    LinkedLibraries.clear();
    LineTable = TLineMap();
    IsCompiled = false;
    Output->OutputText.clear();
    Code.Clear();
    ScriptBaseName.clear();
    CacheFileName.clear();
}

void TQivaScript::AttachArchive(std::unique_ptr<TQivaArchive> archive) {
    ArchiveFile = std::move(archive);
    if (!ArchiveFile) {
        Archive = nullptr;
        return;
    }
    Archive = [this](const std::string& fileName, TQivaStream& into) {
        return ArchiveFile->Extract(fileName, into);
    };
}

void TQivaScript::AddNative(const std::string& name, void* address) {
    TNativeEntry entry;
    entry.Name = name.substr(0, 255);
    entry.Address = address;
    ScriptTables.Natives.push_back(std::move(entry));
}

void TQivaScript::AddNative(const std::string& name, void* address, const TRoutineSignature& signature) {
    AddNative(name, address);
    ScriptTables.Natives.back().Signature = signature;
}

void TQivaScript::AddNativeCode(const std::string& name, const std::string& code) {
    AddNative(name, nullptr);
    ScriptTables.Natives.back().Code = code;
}

void TQivaScript::AddSource(const std::string& text) {
    if (text.empty()) return;
    Source.Seek(Source.Size());
    Source.Write(text.data(), int32_t(text.size()));
}

void TQivaScript::TrimControl(std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && uint8_t(text[first]) <= 32)
        ++first;
    while (last > first && uint8_t(text[last - 1]) <= 32)
        --last;
    text = text.substr(first, last - first);
}

bool TQivaScript::Compile(const std::string& source, const std::string& fileName) {
    // 1-2: the previous code goes; names of the script and of its cache file.
    ReleaseBlock();
    const size_t separator = fileName.find_last_of("/:\\");
    ScriptBaseName = separator == std::string::npos ? fileName : fileName.substr(separator + 1);
    CacheFileName.clear();
    if (!fileName.empty()) {
        const size_t dot = ScriptBaseName.rfind('.');
        CacheFileName = (dot == std::string::npos ? ScriptBaseName : ScriptBaseName.substr(0, dot)) + ".qsc";
    }

    // 3-5: the prelude in front of the script.
    LastError.clear();
    PreludeLineCount = 0;
    std::string prelude;
    if (OnPredefine) {
        OnPredefine(*this, prelude);
        for (char c : prelude)
            PreludeLineCount += c == '\n';
    }

    // 6-7: natives, then one line of their declarations, the prelude and the script.
    const std::vector<TBuiltinNative>& builtins = BuiltinNatives();
    for (const TBuiltinNative& n : builtins) {
        AddNative(n.Name, n.Address, n.Signature);
        ScriptTables.Natives.back().OnlyReadsStrings = n.OnlyReadsStrings;
        if (n.Code) ScriptTables.Natives.back().Code = n.Code();
    }
    if (OnRegisterNatives) OnRegisterNatives(*this);
    Source.Clear();
    // A script that starts with a byte-order mark is UTF-8: the mark moves to the front of the whole
    // buffer, where the preprocessor removes it and decodes the text (declarations and prelude are
    // ASCII, so only the script changes).
    const size_t mark = source.size() >= 3 && source.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (mark) AddSource(source.substr(0, mark));
    for (const TBuiltinNative& n : builtins)
        AddSource(n.Declaration);
    if (OnDeclareNatives) OnDeclareNatives(*this);
    AddSource("\r\n");
    ++PreludeLineCount;
    AddSource(prelude); // the prelude, then the script, without a joined copy
    Source.Seek(Source.Size());
    Source.Write(source.data() + mark, int32_t(source.size() - mark));

    // 8-9: the buffer is replaced by the preprocessed text (8-bit: the low byte of each code point);
    // the source hash covers all of it.
    TPreprocessor preprocessor;
    preprocessor.MainSourceKind = kSourceFile;
    preprocessor.MainSourceName = BytesToUcs4(ScriptBaseName);
    preprocessor.InputBytes =
        std::string_view(reinterpret_cast<const char*>(Source.Data()), size_t(Source.Size()));
    preprocessor.ByteOutput = true;
    preprocessor.PreludeLines = PreludeLineCount;
    // A warning ends the run as an error does: the compile fails with its line as the error text.
    preprocessor.WarningsToStandardOutput = false;
    if (!Preprocess(preprocessor)) { // the partial output is not compiled
        preprocessor.OutputBytes = {};
        LastError += preprocessor.ErrorText.empty() ? preprocessor.WarningText : preprocessor.ErrorText;
    }
    Source.SetText(std::string_view(preprocessor.OutputBytes.data(), preprocessor.OutputBytes.size()));
    preprocessor.OutputBytes = {};
    const std::string_view text(reinterpret_cast<const char*>(Source.Data()), size_t(Source.Size()));
    LineTable = TakeLineMap(preprocessor);
    HashOfSource = Crc32(text.data(), text.size());

    // 10: a compiled-code cache of this very text skips the compiler.
    FromCache = false;
    const std::string cachePath = CacheDir.empty() || CacheFileName.empty() ? "" : CacheDir + CacheFileName;
    if (!DebugMode && !cachePath.empty() && LastError.empty()) {
        std::string cachedCode;
        uint32_t dataSize = 0;
        if (LoadCompiledCache(cachePath, HashOfSource, ScriptTables, cachedCode, dataSize)) {
            Code.SetText(cachedCode);
            FromCache = true;
            return LinkCompiledCode(dataSize);
        }
    }

    // 11-12: compile into the code buffer; a clean result is cached before it is linked.
    if (LastError.empty()) {
        TCompileInput input;
        input.Text = text;                    // the compiler reads the source buffer itself
        input.LineMap = std::move(LineTable); // lent to the compiler, taken back below
        input.MainFileName = ScriptBaseName;
        input.PreludeLines = PreludeLineCount;
        input.AlignVariables = AlignVariables;
        input.DebugMode = DebugMode;
        CompileProgram(input, ScriptTables, Code, LastError);
        LineTable = std::move(input.LineMap);
        TrimControl(LastError);
        if (LastError.empty() && !cachePath.empty())
            SaveCompiledCache(cachePath, HashOfSource, ScriptTables, Code.GetText(), DataAreaSize(),
                              CompressCache);
    }

    // 13-14: link.
    if (LastError.empty()) return LinkCompiledCode();
    IsCompiled = false;
    Output->OutputText.clear();
    return false;
}

bool TQivaScript::CompileFile(const std::string& fileName) {
    std::string text;
    {
        TQivaFileStream file(fileName); // a missing file is created empty
        text.resize(size_t(file.Size()));
        if (!text.empty()) text.resize(size_t(file.ReadAt(0, text.data(), int32_t(text.size()))));
    }
    return Compile(text, fileName);
}

void TQivaScript::AddLinkError(const std::string& message) {
    // Linking runs after the scanner has passed the end of the text, where no source line is mapped:
    // the location is "?".
    LastError += "[?] Error: " + message + "\r\n";
}

uint32_t TQivaScript::DataAreaSize() {
    // The data area starts at the label "CodeEnd".
    for (const TLabelEntry& l : ScriptTables.Labels)
        if (l.Name == "CodeEnd" && l.Offset <= uint32_t(Code.Size())) return uint32_t(Code.Size()) - l.Offset;
    return 0;
}

bool TQivaScript::LinkCompiledCode() {
    return LinkCompiledCode(DataAreaSize());
}

bool TQivaScript::LinkCompiledCode(uint32_t dataSize) {
    if (Block.Address()) { // linked before: exports and variables go back to code offsets
        const uint64_t base = reinterpret_cast<uintptr_t>(Block.Address());
        for (TSymbolAddress& s : ScriptTables.Exports)
            s.Address -= base;
        for (TSymbolAddress& s : ScriptTables.Variables)
            s.Address -= base;
    }
    ReleaseBlock();
    TLinkRequest request;
    request.Code = Code.Data();
    request.Size = uint32_t(Code.Size());
    request.DataSize = dataSize;
    request.Tables = &ScriptTables;
    request.Libraries = &LinkedLibraries;
    request.Archive = Archive ? &Archive : nullptr;
    request.EngineAddress = reinterpret_cast<uintptr_t>(Output); // what the output routines receive
    request.AlignVariables = AlignVariables;
    std::vector<std::string> errors;
    LinkProgram(request, Block, errors);
    for (const std::string& e : errors)
        AddLinkError(e);
    TrimControl(LastError);

    IsCompiled = LastError.empty() && Block.Address();
    if (IsCompiled)
        RegisterScriptCode(this, Block.Address(), Block.Size() - Block.DataSize(), Block.Size(),
                           Block.MappedSize());
    Output->OutputText.clear();
    return IsCompiled;
}

void TQivaScript::Run() {
    Output->OutputText.clear();
    RunErrorText.clear();
    ExitValue = 0;
    if (!Block.Address() || !IsCompiled) return;
    CallFunction("$start");
    if (!RunEnded) {
        const void* main = GetFunctionAddress("$main");
        const int32_t result = int32_t(Enter(main, nullptr, 0, false));
        if (!RunEnded) ExitValue = result;
    }
    if (RunErrorText.empty()) CallFunction("$end"); // also after a stop: the global strings go
}

void TQivaScript::CallFunction(const std::string& name) {
    if (!Block.Address() || !IsCompiled) return;
    if (void* routine = GetFunctionAddress(name)) Enter(routine, nullptr, 0, false);
}

uint32_t TQivaScript::Enter(const void* routine, const uint32_t* args, uint32_t argBytes, bool returnsFloat) {
    if (!routine) return 0;
    Output->ConsoleOutput = ConsoleOutput;
    const bool runEntry = !InScript();
    if (runEntry) RunEnded = false;
    const uint32_t result = CallScriptRoutine(routine, args, argBytes, returnsFloat);
    if (!runEntry) return result;
    const TScriptStop stop = TakeScriptStop();
    if (stop.End == TScriptEnd::Stopped) {
        RunEnded = true;
        ExitValue = stop.Status;
    } else if (stop.End == TScriptEnd::Faulted) {
        RunEnded = true;
        uintptr_t start = 0;
        const auto* owner = static_cast<const TQivaScript*>(ScriptCodeOwner(stop.Address, &start));
        const std::string where = owner ? owner->CodeLocation(stop.Address) : "(" + ScriptBaseName + ")[?]";
        RunErrorText = "Run-time error" + where + ": " + stop.Kind;
        if (ConsoleOutput) std::fflush(ScriptConsoleOutput());
    }
    return result;
}

std::string TQivaScript::CodeLocation(uintptr_t address) const {
    const uintptr_t start = reinterpret_cast<uintptr_t>(Block.Address());
    const std::vector<TStatementCode>& lines = ScriptTables.Statements;
    if (!start || address < start || lines.empty()) return "(" + ScriptBaseName + ")[?]";
    const uint32_t offset = uint32_t(address - start);
    auto next = std::upper_bound(lines.begin(), lines.end(), offset,
                                 [](uint32_t o, const TStatementCode& l) { return o < l.Code; });
    if (next == lines.begin()) return "(" + ScriptBaseName + ")[?]";
    const uint32_t text = std::prev(next)->Text;
    for (const TLineMapEntry& e : LineTable.Entries) {
        if (text < e.OutputStart || text > e.OutputEnd) continue;
        if (e.SourceIndex != 0) {
            const auto& sources = LineTable.Sources;
            const std::string name = e.SourceIndex < sources.size() ? sources[e.SourceIndex].Name : "?";
            return "(" + name + ")[" + std::to_string(e.Line + 1) + "]";
        }
        // line 0 holds the native declarations, then come the prelude's lines
        const uint32_t prelude = PreludeLineCount > 0 ? PreludeLineCount - 1 : 0;
        if (e.Line == 0) return "(NativePart)[0]";
        if (e.Line <= prelude) return "(OwnPreCode)[" + std::to_string(e.Line) + "]";
        return "(" + ScriptBaseName + ")[" + std::to_string(e.Line - prelude) + "]";
    }
    return "(" + ScriptBaseName + ")[?]";
}

uint32_t TQivaScript::CallAddress(const void* address, std::initializer_list<uint32_t> arguments,
                                  bool stdCall, bool returnsFloat) {
    if (!Block.Address() || !IsCompiled || !address) return 0;
    uint32_t fixed[16];
    std::vector<uint32_t> many;
    uint32_t* slots = fixed;
    if (arguments.size() > std::size(fixed)) {
        many.resize(arguments.size());
        slots = many.data();
    }
    std::copy(arguments.begin(), arguments.end(), slots);
    if (!stdCall) std::reverse(slots, slots + arguments.size()); // the last argument at the lowest address
    return Enter(address, slots, uint32_t(arguments.size() * 4), returnsFloat);
}

namespace {
std::string_view TrimmedView(std::string_view text) {
    while (!text.empty() && uint8_t(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && uint8_t(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}
} // namespace

void* TQivaScript::GetFunctionAddress(const std::string& name) const {
    if (!Block.Address()) return nullptr;
    const std::string_view wanted = TrimmedView(name);
    for (const TSymbolAddress& e : ScriptTables.Exports)
        if (TrimmedView(e.Name) == wanted) return reinterpret_cast<void*>(uintptr_t(e.Address));
    return nullptr;
}

const std::string& TQivaScript::OutputText() const {
    return Output->OutputText;
}

void TQivaScript::Print(const std::string& text) {
    Output->OutputText += text;
    if (ConsoleOutput) {
        FILE* out = ScriptConsoleOutput();
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
    }
}
