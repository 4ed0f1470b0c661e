// Compiles a script and runs it for real: a small test-only linker (labels, fix-ups, natives
// through generated adapters) and a trampoline onto a low-memory script stack. The run-time
// routines the generated code calls are given here in the minimal form the tests need.
#pragma once
#include "script/compiler/compile_program.h"
#include "support/low_memory.h"
#include "support/qiva_stream.h"
#include "support/x64_emitter.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace script_test {

// Stands in for the engine object whose address the linked code passes to the print routines. Out
// follows Output to the string that TScriptRunner::Run returns.
struct TEngineStub {
    std::string* Output;
};

// A string reference points at the characters, with the reference count 8 bytes and the length 4
// bytes before them. Five characters thus take 14 bytes: the header, the text and one byte more.
// The new string has a count of 1, owned by the caller.
inline char* NewString(uint32_t length) {
    auto* block = static_cast<uint8_t*>(LowAlloc(length + 9));
    int32_t count = 1, len = static_cast<int32_t>(length);
    std::memcpy(block, &count, 4);
    std::memcpy(block + 4, &len, 4);
    return reinterpret_cast<char*>(block + 8);
}
inline char* Str(uint32_t s) {
    return reinterpret_cast<char*>(static_cast<uintptr_t>(s));
}
// Constants in the code are not aligned: fields are read and written bytewise.
inline int32_t Count(uint32_t s) {
    int32_t v;
    std::memcpy(&v, Str(s) - 8, 4);
    return v;
}
inline void SetCount(uint32_t s, int32_t v) {
    std::memcpy(Str(s) - 8, &v, 4);
}
inline int32_t Length(uint32_t s) {
    int32_t v = 0;
    if (s) std::memcpy(&v, Str(s) - 4, 4);
    return v;
}
// Keeps only the low 32 bits, so the address must lie below 4 GB; Str is the way back.
inline uint32_t Ref(const char* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

inline int LiveStrings = 0; // blocks made and not yet freed

// Joins two pieces into a new string with a count of 1. A null pointer is accepted for a piece of
// length 0, since the copy is then skipped.
inline uint32_t Make(const char* a, int32_t na, const char* b, int32_t nb) {
    char* s = NewString(static_cast<uint32_t>(na + nb));
    if (na) std::memcpy(s, a, static_cast<size_t>(na));
    if (nb) std::memcpy(s + na, b, static_cast<size_t>(nb));
    ++LiveStrings;
    return Ref(s);
}

// A negative count marks a string that is not counted; it is passed through unchanged here and in
// Decrease.
inline uint32_t Increase(uint32_t s) {
    if (s && Count(s) >= 0) SetCount(s, Count(s) + 1);
    return s;
}
// Gives up one reference and returns what the variable should hold next: 0 for a counted string,
// even if others still use it, and the same reference for an uncounted one.
inline uint32_t Decrease(uint32_t s) {
    if (!s) return 0;
    if (Count(s) < 0) return s;
    SetCount(s, Count(s) - 1);
    if (Count(s) == 0) {
        LowFree(Str(s) - 8);
        --LiveStrings;
    }
    return 0;
}
inline void Out(uint32_t engine, const std::string& text) {
    if (engine) *reinterpret_cast<TEngineStub*>(static_cast<uintptr_t>(engine))->Output += text;
}
// Arguments in script order.
inline uint32_t PrintString(uint32_t engine, uint32_t s) {
    if (s) Out(engine, std::string(Str(s), static_cast<size_t>(Length(s))));
    return 0;
}
// The slot's bits are read as signed here, so 0xFFFFFFFF prints as -1, while PrintUnsigned prints
// 4294967295.
inline uint32_t PrintSigned(uint32_t engine, uint32_t v) {
    Out(engine, std::to_string(static_cast<int32_t>(v)));
    return 0;
}
inline uint32_t PrintUnsigned(uint32_t engine, uint32_t v) {
    Out(engine, std::to_string(v));
    return 0;
}
inline uint32_t PrintChar(uint32_t engine, uint32_t v) {
    Out(engine, std::string(1, static_cast<char>(v)));
    return 0;
}
inline uint32_t PrintPChar(uint32_t engine, uint32_t p) {
    if (p) Out(engine, Str(p));
    return 0;
}
// The slot carries the bit pattern of a float, not a converted number: 0x3FC00000 prints as 1.5.
inline uint32_t PrintFloat(uint32_t engine, uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
    Out(engine, text);
    return 0;
}
// Returns a string that can be changed without affecting other holders. Shared and uncounted
// strings are copied, and the caller's reference moves from the old string to the copy.
inline uint32_t Unique(uint32_t s) {
    if (!s || Count(s) == 1) return s;
    const uint32_t copy = Make(Str(s), Length(s), nullptr, 0);
    Decrease(s);
    return copy;
}
inline uint32_t CharConvert(uint32_t c) {
    const char ch = static_cast<char>(c);
    return Make(&ch, 1, nullptr, 0);
}
// The old value is released before the operands are read, so left and right must be held by
// references other than the one given up here. With one side empty, the other is shared with a
// raised count instead of copied.
inline uint32_t Concat(uint32_t left, uint32_t right, uint32_t old) {
    Decrease(old);
    if (!left) return Increase(right);
    if (!right) return Increase(left);
    return Make(Str(left), Length(left), Str(right), Length(right));
}
inline uint32_t SelfConcat(uint32_t target, uint32_t appended) {
    if (!target) return Increase(appended);
    if (!appended) return target;
    // The joined string is built before target is released, because both arguments may be the same
    // string: appending "ab" to itself still has to read it twice.
    const uint32_t r = Make(Str(target), Length(target), Str(appended), Length(appended));
    Decrease(target);
    return r;
}
// The sign of the result, read as int, gives the order: "abc" against "abd" gives -1, and so does
// "ab" against "abc" by length. Bytes compare as unsigned, and a null reference equals an empty
// string.
inline uint32_t Compare(uint32_t left, uint32_t right) {
    const int32_t nl = Length(left), nr = Length(right);
    for (int32_t i = 0; i < nl && i < nr; ++i) {
        const uint8_t a = static_cast<uint8_t>(Str(left)[i]), b = static_cast<uint8_t>(Str(right)[i]);
        if (a != b) return static_cast<uint32_t>(a - b);
    }
    return static_cast<uint32_t>(nl - nr);
}
// The unsigned comparison also rejects negative indexes, as -1 becomes 4294967295. A null string
// has length 0, so every index yields 0.
inline uint32_t CharAt(uint32_t s, uint32_t i) {
    return i < static_cast<uint32_t>(Length(s)) ? static_cast<uint8_t>(Str(s)[i]) : 0;
}
// The result points into the string and adds no reference, so it is valid only while the string
// lives.
inline uint32_t CharPointerAt(uint32_t s, uint32_t i) {
    return i < static_cast<uint32_t>(Length(s)) ? s + i : 0;
}
inline uint32_t StrLength(uint32_t s) {
    return static_cast<uint32_t>(Length(s));
}
inline uint32_t TestTwice(uint32_t v) {
    return v * 2;
}
// Subtraction shows swapped arguments: 7 and 2 give 5 in the right order and -5 in the wrong one.
inline uint32_t TestSub(uint32_t a, uint32_t b) {
    return a - b;
}

using TFn1 = uint32_t (*)(uint32_t);
struct TNativeDef {
    const char* Name;
    void* Fn;
    int Args;
};
// Args must match the C++ function, because Link uses it both to load registers and to remove the
// arguments from the script stack. Names are matched exactly against the native table.
inline const std::vector<TNativeDef>& Natives() {
    static const std::vector<TNativeDef> list = {
        {"RTL_OUTPUTBLOCK", reinterpret_cast<void*>(&PrintSigned), 2},
        {"RTL_PRINTF_STRING", reinterpret_cast<void*>(&PrintString), 2},
        {"RTL_PRINTF_NUMBER_SIGNED", reinterpret_cast<void*>(&PrintSigned), 2},
        {"RTL_PRINTF_NUMBER_UNSIGNED", reinterpret_cast<void*>(&PrintUnsigned), 2},
        {"RTL_PRINTF_PCHAR", reinterpret_cast<void*>(&PrintPChar), 2},
        {"RTL_PRINTF_CHAR", reinterpret_cast<void*>(&PrintChar), 2},
        {"RTL_PRINTF_FLOAT", reinterpret_cast<void*>(&PrintFloat), 2},
        {"RTL_STRING_INCREASE", reinterpret_cast<void*>(&Increase), 1},
        {"RTL_STRING_DECREASE", reinterpret_cast<void*>(&Decrease), 1},
        {"RTL_STRING_UNIQUE", reinterpret_cast<void*>(&Unique), 1},
        {"RTL_STRING_CHARCONVERT", reinterpret_cast<void*>(&CharConvert), 1},
        {"RTL_STRING_CONCAT", reinterpret_cast<void*>(&Concat), 3},
        {"RTL_STRING_SELF_CONCAT", reinterpret_cast<void*>(&SelfConcat), 2},
        {"RTL_STRING_COMPARE", reinterpret_cast<void*>(&Compare), 2},
        {"charat", reinterpret_cast<void*>(&CharAt), 2},
        {"charpointerat", reinterpret_cast<void*>(&CharPointerAt), 2},
        {"length", reinterpret_cast<void*>(&StrLength), 1},
        {"TestTwice", reinterpret_cast<void*>(&TestTwice), 1},
        {"TestSub", reinterpret_cast<void*>(&TestSub), 2},
    };
    return list;
}

// The declarations line in front of every test script.
inline const char* kDeclarations =
    "native unsigned char charat(string src,int index);native unsigned int charpointerat(string src,int "
    "index);"
    "native int length(string src);native stdcall int TestTwice(int v);native int TestSub(int a,int b);";

// Compile fills Tables and Code, Run links them into Block and executes the result, and
// GlobalAddress then inspects the variables. Compile appends to Tables and Link allocates a new
// Block, so use one object per script and run.
class TScriptRunner {
  public:
    // The stub sits in low memory because its address is patched into 32-bit fields. It points at
    // this object's Output, so the runner must stay where it was built.
    TScriptRunner() { Engine = LowNew<TEngineStub>(TEngineStub{&Output}); }
    ~TScriptRunner() {
        if (Block) LowFreeExec(Block, BlockSize);
        LowDelete(Engine);
    }

    // Compiles the script behind the declarations line; false with Errors set on failure.
    bool Compile(const std::string& script, bool align = true) {
        const std::string text = std::string(kDeclarations) + "\r\n" + script;
        TCompileInput in;
        in.Text = text;
        in.MainFileName = "test.qs";
        // Must equal the number of lines placed before the script, here the one ended by the line
        // break above.
        in.PreludeLines = 1;
        in.AlignVariables = align;
        uint32_t start = 0, line = 0;
        // Running up to and including the text size closes a last line that has no newline. For
        // "ab\ncd" the entries cover 0 to 2 and 3 to 5, numbered 0 and 1.
        for (uint32_t i = 0; i <= in.Text.size(); ++i)
            if (i == in.Text.size() || in.Text[i] == '\n') {
                in.LineMap.Entries.push_back(TLineMapEntry{start, i, 0, line++});
                start = i + 1;
            }
        in.LineMap.Sources.push_back(TLineMapSource{1, "test.qs"});
        // The signature is left empty here; Link reads it from the same table after compilation to
        // choose the argument order.
        for (const TNativeDef& n : Natives())
            Tables.Natives.push_back(TNativeEntry{n.Name, "", n.Fn, {}});
        TQivaStream code;
        const bool ok = CompileProgram(in, Tables, code, Errors);
        if (ok) Code = code.GetText();
        return ok;
    }

    // Links and runs "$start", "$main", "$end"; the output of print statements.
    std::string Run() {
        if (!Link()) return "link error: " + LinkError;
        Output.clear();
        // The three entries run in one Block and add to one Output, each starting again from the
        // same StackTop.
        for (const char* entry : {"$start", "$main", "$end"})
            Call(Exports[entry]);
        return Output;
    }

    // Usable only after linking, since the address is relative to Block. Returns null for an
    // unknown name; the pointer is valid until the runner is destroyed.
    uint8_t* GlobalAddress(const std::string& name) {
        for (const TSymbolAddress& v : Tables.Variables)
            if (v.Name == name) return Block + v.Address;
        return nullptr;
    }

    TScriptTables Tables;
    std::string Errors, Output, Code, LinkError;
    uint8_t* Block = nullptr;
    size_t BlockSize = 0;
    std::map<std::string, uint8_t*> Exports;

  private:
    bool Link() {
        const size_t stackSize = 1 << 20, adapters = 4096;
        // Code, adapters and stack share one low block, so 32-bit addresses and relative calls
        // reach all of them.
        BlockSize = Code.size() + adapters + stackSize;
        Block = static_cast<uint8_t*>(LowAllocExec(BlockSize));
        if (!Block) return false;
        std::memcpy(Block, Code.data(), Code.size());
        // Rounds the code size up to a multiple of 16: 100 bytes of code put the adapters at
        // offset 112.
        uint8_t* adapterArea = Block + ((Code.size() + 15) & ~size_t{15});
        StackTop = Block + BlockSize - 64;
        // adapters: script slots -> System V registers
        std::map<std::string, uint8_t*> adapter;
        x64::Emitter e(adapterArea, adapters, reinterpret_cast<uintptr_t>(adapterArea));
        for (const TNativeEntry& n : Tables.Natives) {
            int args = 0;
            for (const TNativeDef& d : Natives())
                if (n.Name == d.Name) args = d.Args;
            const bool stdcall = n.Signature.Declared && n.Signature.StdCall;
            adapter[n.Name] = adapterArea + e.Size();
            using namespace x64;
            // RBX is used by the adapter itself, and the other four may be changed by the argument
            // loads or the C++ function, so all are kept for the script code. RAX is left out
            // because it carries the result.
            e.push(RBX);
            e.push(RCX);
            e.push(RDX);
            e.push(RSI);
            e.push(RDI);
            // The System V order of the first integer arguments; a native with more than four
            // would need further registers.
            const R32 regs[] = {EDI, ESI, EDX, ECX};
            for (int k = 0; k < args; ++k) {
                // With stdcall the first argument lies nearest the return address, otherwise the
                // last one does. For TestSub(a, b), a is in slot 1 and b in slot 0.
                const int slot = stdcall ? k : args - 1 - k;
                // The 48 bytes skipped are the five saved registers, 40 bytes, and the 8-byte
                // return address. Script slots are 4 bytes wide.
                e.mov(regs[k], dword_ptr(mem(RSP, 48 + 4 * slot)));
            }
            // Script slots can leave RSP off the 16-byte boundary that System V requires at a
            // call. RBX survives the call by the same convention, so it can hold the old value.
            e.mov(RBX, RSP);
            e.and_(RSP, -16);
            // A full 64-bit address is needed because the C++ function may lie outside the low 4
            // GB.
            e.mov(RAX, reinterpret_cast<uint64_t>(n.Address));
            e.call(RAX);
            e.mov(RSP, RBX);
            e.pop(RDI);
            e.pop(RSI);
            e.pop(RDX);
            e.pop(RCX);
            e.pop(RBX);
            // The adapter removes the arguments under both conventions: two of them make this a
            // return that drops 8 bytes.
            e.ret(static_cast<uint16_t>(4 * args));
        }
        // trampoline(target, stack top)
        Trampoline = adapterArea + e.Size();
        {
            using namespace x64;
            // These are the registers a System V function must preserve, and script code may
            // change them. The pops below must mirror this order.
            e.push(RBX);
            e.push(RBP);
            e.push(R12Q);
            e.push(R13Q);
            e.push(R14Q);
            e.push(R15Q);
            // The C++ stack pointer is saved in the top slot of the script stack, and RSP then
            // points at that slot. When the entry returns with its stack balanced, RSP is there
            // again and the old value can be loaded back.
            e.mov(qword_ptr(mem(RSI, -8)), RSP);
            e.lea(RSP, mem(RSI, -8));
            e.call(RDI);
            e.mov(RSP, qword_ptr(mem(RSP)));
            e.pop(R15Q);
            e.pop(R14Q);
            e.pop(R13Q);
            e.pop(R12Q);
            e.pop(RBP);
            e.pop(RBX);
            e.ret();
        }
        std::map<std::string, uint32_t> labels;
        for (const TLabelEntry& l : Tables.Labels)
            labels.emplace(l.Name, l.Offset);
        const uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Block));
        for (const TFixupEntry& f : Tables.Fixups) {
            uint32_t value = 0;
            // x86 relative operands count from the end of the field. A field at offset 10 aimed at
            // a label at offset 50 gets 50 - 14 = 36; backward distances wrap to negative values.
            const uint32_t fieldEnd = base + f.Position + 4;
            if (f.Kind == 6) {
                value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Engine));
            } else if (f.Kind == 4) {
                if (!adapter.count(f.Target)) return Fail("native " + f.Target);
                // Native calls go to the adapter, not to the C++ function, which expects its
                // arguments in registers.
                value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(adapter[f.Target])) - fieldEnd;
            } else {
                auto it = labels.find(f.Target);
                if (it == labels.end()) return Fail("label " + f.Target);
                // Kind 1 stores an absolute address and is the only kind that uses Addend; the
                // remaining kinds store a distance to the label.
                value = f.Kind == 1 ? base + it->second + static_cast<uint32_t>(f.Addend)
                                    : base + it->second - fieldEnd;
            }
            // Copied bytewise because a field inside an instruction can have any alignment.
            std::memcpy(Block + f.Position, &value, 4);
        }
        for (const TSymbolAddress& x : Tables.Exports)
            Exports[x.Name] = Block + x.Address;
        return true;
    }
    // Returning false lets Link record the reason and stop in one statement. The block already
    // allocated is left to the destructor.
    bool Fail(const std::string& what) {
        LinkError = "unresolved " + what;
        return false;
    }
    void Call(uint8_t* target) {
        using TTrampoline = void (*)(void*, void*);
        // Under System V, target arrives in RDI and StackTop in RSI, the two registers the
        // trampoline reads. Link must have succeeded first.
        reinterpret_cast<TTrampoline>(Trampoline)(target, StackTop);
    }

    TEngineStub* Engine = nullptr;
    uint8_t* Trampoline = nullptr;
    uint8_t* StackTop = nullptr;
};

} // namespace script_test
