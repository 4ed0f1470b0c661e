// Cost of crossing between C++ and script code: a C++ -> script call through the entry trampoline
// (stack switch included) and a script -> native call through a generated adapter, in ns per call.
// The script side is hand-built code in the compiler's convention, linked by the engine.
#include "script/engine/qiva_script.h"
#include "script/engine/script_entry.h"
#include "support/x64_emitter.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using namespace x64;

volatile int32_t gSink = 0;

int32_t Add(int32_t a, int32_t b) {
    return a + b;
}

void ExportHere(TQivaScript& s, x64::Emitter& e, const char* name) {
    s.Tables().Labels.push_back({name, uint32_t(e.Size())});
    s.Tables().Exports.push_back({name, uint32_t(e.Size())});
}

void Field(TQivaScript& s, x64::Emitter& e, uint8_t kind, const char* target) {
    s.Tables().Fixups.push_back({kind, target, uint32_t(e.Size()), 0});
    e.dd(0);
}

double NsPerCall(const std::chrono::steady_clock::time_point& start, long calls) {
    const double ns =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                   .count());
    return ns / double(calls);
}

} // namespace

int main() {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    TRoutineSignature add;
    add.Declared = true;
    add.Parameters.assign(2, TRoutineParameter{});
    engine->AddNative("Add", reinterpret_cast<void*>(&Add), add);

    // Empty(): ret. Loop(n): n calls of Add(i, 1) in a loop, as compiled code makes them.
    x64::Emitter e(0);
    ExportHere(*engine, e, "Empty");
    e.ret();
    ExportHere(*engine, e, "Loop");
    e.push(RBP);
    e.mov(RBP, RSP);
    e.mov(ECX, dword_ptr(mem(RBP, 16)));
    x64::Label top = e.NewLabel(), done = e.NewLabel();
    e.Bind(top);
    e.test(ECX, ECX);
    e.jcc(TCond::E, done);
    e.sub(RSP, 4); // push ecx (first argument, highest address)
    e.mov(dword_ptr(mem(RSP)), ECX);
    e.sub(RSP, 4); // push 1
    e.mov(dword_ptr(mem(RSP)), 1);
    e.db(0xE8);
    Field(*engine, e, kFixupRelativeNative, "Add");
    e.dec(ECX);
    e.jmp(top);
    e.Bind(done);
    e.mov(RSP, RBP);
    e.pop(RBP);
    e.ret(4);
    engine->Tables().Labels.push_back({"CodeEnd", uint32_t(e.Size())});
    engine->CodeBuffer().SetText(std::string(reinterpret_cast<const char*>(e.Data()), e.Size()));
    if (!engine->LinkCompiledCode()) {
        std::printf("link failed: %s\n", engine->ErrorText().c_str());
        return 1;
    }

    const void* empty = engine->GetFunctionAddress("Empty");
    const long cppCalls = 5'000'000;
    CallScriptRoutine(empty);
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < cppCalls; ++i)
        CallScriptRoutine(empty);
    std::printf("C++ -> script (CallScriptRoutine, empty routine): %6.2f ns per call\n",
                NsPerCall(start, cppCalls));
    start = std::chrono::steady_clock::now();
    for (long i = 0; i < cppCalls; ++i)
        engine->CallFunction("Empty");
    std::printf("C++ -> script (CallFunction by name):             %6.2f ns per call\n",
                NsPerCall(start, cppCalls));

    const uint32_t nativeCalls = 20'000'000;
    start = std::chrono::steady_clock::now();
    gSink = int32_t(engine->CallAddress(engine->GetFunctionAddress("Loop"), {nativeCalls}));
    std::printf("script -> native (adapter, 2 int arguments):      %6.2f ns per call\n",
                NsPerCall(start, nativeCalls));

    // The same through the compiler: a script loop calling a host native, and C++ calling a compiled
    // function with two arguments.
    std::unique_ptr<TQivaScript> compiled(new TQivaScript);
    compiled->OnRegisterNatives = [](TQivaScript& s) { s.AddNative("Add", reinterpret_cast<void*>(&Add)); };
    compiled->OnDeclareNatives = [](TQivaScript& s) { s.AddSource("native stdcall int Add(int a, int b);"); };
    if (!compiled->Compile(
            "int loop(int n){ int i; int s; s = 0; for (i = 0; i < n; i++) s = Add(s, 1); return s; }\n"
            "int plain(int n){ int i; int s; s = 0; for (i = 0; i < n; i++) s = s + 1; return s; }\n"
            "int sum(int a, int b){ return a + b; }\n",
            "bench.qs")) {
        std::printf("compile failed: %s\n", compiled->ErrorText().c_str());
        return 1;
    }
    const uint32_t loops = 20'000'000;
    start = std::chrono::steady_clock::now();
    gSink = int32_t(compiled->CallAddress(compiled->GetFunctionAddress("plain"), {loops}));
    const double plain = NsPerCall(start, loops);
    start = std::chrono::steady_clock::now();
    gSink = int32_t(compiled->CallAddress(compiled->GetFunctionAddress("loop"), {loops}));
    const double withCall = NsPerCall(start, loops);
    std::printf(
        "compiled loop calling a native:                   %6.2f ns per iteration (%.2f without the call)\n",
        withCall, plain);
    const void* sum = compiled->GetFunctionAddress("sum");
    start = std::chrono::steady_clock::now();
    for (long i = 0; i < cppCalls; ++i)
        gSink = int32_t(compiled->CallAddress(sum, {uint32_t(i), 1}));
    std::printf("C++ -> compiled int sum(int a, int b):            %6.2f ns per call\n",
                NsPerCall(start, cppCalls));
    return 0;
}
