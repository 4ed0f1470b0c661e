// The compilation: tables reset, keywords entered, "$start" holding the top-level code (function
// bodies are compiled where they stand and jumped over), "$main", "$end", the run-time stubs,
// "CodeEnd" and the zero-filled data area of globals and statics.
#include "script/compiler/compile_program.h"

#include "script/compiler/compiler.h"
#include "support/huge_pages.h"
#include "support/qiva_stream.h"

#include <algorithm>
#include <pthread.h>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace x64;

TCompiler::TCompiler(const TCompileInput& input, TScriptTables& tables, std::string& errorText)
    : Input(input), Tables(tables), ErrorText(errorText), G(tables),
      S(std::clamp<size_t>(input.Text.size(), size_t(64) << 10, size_t(4) << 20)) {
    G.AlignVariables = input.AlignVariables;
}

// Entry routines are called by the host through a trampoline that saves the callee-saved
// registers and switches to the script stack; they keep RBP and RSP.
void TCompiler::EmitEntry(const std::string& name) {
    G.MarkLabel(name);
    Tables.Exports.push_back(TSymbolAddress{name, G.Here()});
    G.EntryPrologue();
}

void TCompiler::EmitExit() {
    G.EntryEpilogue();
}

// Every global and static variable in table order: its label, then zero bytes.
void TCompiler::EmitDataArea() {
    // A static local is listed as "function.name": the function's name by its label (the last
    // function of a label counts), found once for all variables instead of a scan per variable; the
    // map is built at the first variable that needs it.
    std::unordered_map<std::string_view, std::string_view> functionByLabel;
    bool mapped = false;
    for (size_t i = 1; i < S.Names.size(); ++i) {
        const TNameTabelleEintrag& e = S.Names[i];
        if (e.Kind != kKindVariable || (e.Storage != kStorageGlobal && e.Storage != kStorageStatic)) continue;
        std::string name = e.Name;
        if (e.Storage == kStorageStatic || !e.Scope.empty()) {
            if (!mapped) {
                for (const TNameTabelleEintrag& f : S.Names)
                    if (f.Kind == kKindFunction) functionByLabel[f.AsmLabel] = f.Name;
                mapped = true;
            }
            auto f = functionByLabel.find(e.Scope);
            if (f != functionByLabel.end()) name = std::string(f->second) + "." + e.Name;
        }
        Tables.Variables.push_back(TSymbolAddress{name, G.Here()});
        G.MarkLabel(e.AsmLabel);
        TTypeInfo t{e.VarType, e.TypeIndex, e.IsPointer, e.IsArray, e.ArrayLength};
        int32_t size = e.IsPointer ? 4 : ElementSize(t) * (e.IsArray ? e.ArrayLength : 1);
        G.E.fill(0, static_cast<size_t>(size));
    }
}

bool TCompiler::Run(TQivaStream& code) {
    Text = Input.Text.data();
    TextSize = Input.Text.size();
    S.Clear();
    // room for the usual density of fix-ups, labels and names, so the tables grow rarely
    Tables.Fixups.reserve(Tables.Fixups.size() + TextSize / 32); // jumps inside the code need none
    Tables.Labels.reserve(Tables.Labels.size() + TextSize / 128);
    S.Names.reserve(64 + TextSize / 32);
    S.ByName.reserve(64 + TextSize / 32);
    G.E.Reserve(TextSize * 2);
    EnterKeywords();
    Loops.clear();
    Loops.emplace_back("C_exit", "C_exit");
    G.ResetCounters();
    const size_t firstExport = Tables.Exports.size();
    (void)firstExport;

    EmitEntry("$start");
    NextChar();
    NextToken();
    ParseProgram();
    G.MarkLabel("C_exit");
    EmitExit();

    // "$main" returns what an integer `main` returns (the run's exit code), else 0.
    EmitEntry("$main");
    bool integerResult = false;
    if (!MainLabel.empty()) {
        G.Call(MainLabel);
        for (const TNameTabelleEintrag& e : S.Names)
            if (e.Kind == kKindFunction && e.AsmLabel == MainLabel)
                integerResult = e.IsPointer || e.VarType <= kTypeInt;
    }
    if (!integerResult) G.E.xor_(EAX, EAX);
    EmitExit();

    // After an error the code is dropped: the release code and the data area (both as large as the
    // program's global arrays) are not built.
    EmitEntry("$end");
    for (const TNameTabelleEintrag& e : S.Names) {
        if (ErrorFlag) break;
        if (e.Kind != kKindVariable || (e.Storage != kStorageGlobal && e.Storage != kStorageStatic)) continue;
        TTypeInfo t{e.VarType, e.TypeIndex, e.IsPointer};
        if (!TypeHasStrings(t)) continue;
        G.MovEbxLabel(e.AsmLabel, 0);
        ReleaseEach(t, 0, e.IsArray ? e.ArrayLength : 1, ElementSize(t));
    }
    EmitExit();

    G.EmitStubs();
    // The data area starts on a page of its own: a store into a page from which code is being
    // fetched is taken as self-modifying code and stalls the processor (the block starts on a page).
    if (!ErrorFlag && G.E.Size() % kCodePageSize != 0) {
        static const std::vector<uint8_t> kPadding(kCodePageSize, 0xCC); // int3
        G.E.bytes(kPadding.data(), kCodePageSize - G.E.Size() % kCodePageSize);
    }
    G.MarkLabel("CodeEnd");
    if (!ErrorFlag) EmitDataArea();
    G.FinishLabels();

    // trim the error text of leading and trailing control characters and blanks
    size_t a = 0, b = ErrorText.size();
    while (a < b && static_cast<uint8_t>(ErrorText[a]) <= 32)
        ++a;
    while (b > a && static_cast<uint8_t>(ErrorText[b - 1]) <= 32)
        --b;
    ErrorText = ErrorText.substr(a, b - a);
    if (!ErrorText.empty()) return false;
    // The emitter's buffer becomes the code stream's when the stream is empty: no copy of the code.
    const size_t size = G.E.Size();
    size_t capacity = 0;
    uint8_t* buffer = code.Size() == 0 && size > 0 ? G.E.TakeBuffer(capacity) : nullptr;
    if (buffer)
        code.Adopt(buffer, int32_t(size), capacity);
    else
        code.Write(G.E.Data(), static_cast<int32_t>(size));
    return true;
}

namespace {

// The recursive descent takes a few hundred bytes of stack per level of nesting (several times more
// under the sanitizers); the compiler runs on a thread whose stack holds kMaxNesting levels. Only the
// pages a program's nesting reaches are touched.
constexpr size_t kCompilerStackSize = size_t(1) << 30;

struct TCompileJob {
    const TCompileInput* Input;
    TScriptTables* Tables;
    TQivaStream* Code;
    std::string* ErrorText;
    bool Result = false;
};

void* RunCompileJob(void* argument) {
    auto* job = static_cast<TCompileJob*>(argument);
    TCompiler compiler(*job->Input, *job->Tables, *job->ErrorText);
    job->Result = compiler.Run(*job->Code);
    return nullptr;
}

} // namespace

bool CompileProgram(const TCompileInput& input, TScriptTables& tables, TQivaStream& code,
                    std::string& errorText) {
    TCompileJob job{&input, &tables, &code, &errorText};
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = false;
    if (pthread_attr_init(&attributes) == 0) {
        started = pthread_attr_setstacksize(&attributes, kCompilerStackSize) == 0 &&
                  pthread_create(&thread, &attributes, RunCompileJob, &job) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (started)
        pthread_join(thread, nullptr);
    else
        RunCompileJob(&job); // no thread to be had: the caller's stack, which is enough for most programs
    return job.Result;
}
