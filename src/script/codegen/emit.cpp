// Emission primitives: generated labels, fix-up records and the jumps and calls that carry them.
#include "script/codegen/code_gen.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

using namespace x64;

static const char* const kRoutineNames[kRoutineCount] = {
    "RTL_OUTPUTBLOCK",
    "RTL_PRINTF_STRING",
    "RTL_PRINTF_NUMBER_SIGNED",
    "RTL_PRINTF_NUMBER_UNSIGNED",
    "RTL_PRINTF_CHAR",
    "RTL_PRINTF_PCHAR",
    "RTL_PRINTF_FLOAT",
    "RTL_STRING_UNIQUE",
    "RTL_STRING_CHARCONVERT",
    "RTL_STRING_CONCAT",
    "RTL_STRING_SELF_CONCAT",
    "RTL_STRING_COMPARE",
    "RTL_STRING_INCREASE",
    "RTL_STRING_DECREASE",
    "charat",
    "charpointerat",
};

const char* RoutineName(TRoutine routine) {
    return kRoutineNames[routine];
}

void TCodeGen::StackUnbalanced(int expected) const {
    std::fprintf(stderr, "code generator: stack unbalanced at code offset %u: %d temporaries where %d were\n",
                 Here(), Depth, expected);
    std::abort();
}

// The name of generated label n: "GL@n".
static std::string GeneratedName(uint32_t n) {
    char name[16] = {'G', 'L', '@'};
    const auto r = std::to_chars(name + 3, name + sizeof name, n);
    return std::string(name, r.ptr);
}

std::string TCodeGen::NewLabel() {
    Generated.emplace_back();
    return GeneratedName(LabelCounter++);
}

void TCodeGen::ResetCounters() {
    LabelCounter = 0;
    Generated.clear();
    Waiting.clear();
}

// The number of a label NewLabel made ("GL@n"), when `name` is one.
bool TCodeGen::GeneratedLabel(const std::string& name, uint32_t& n) const {
    const size_t size = name.size();
    if (size < 4 || size > 13 || name[0] != 'G' || name[1] != 'L' || name[2] != '@') return false;
    uint64_t v = 0;
    for (size_t i = 3; i < size; ++i) {
        const unsigned d = unsigned(uint8_t(name[i])) - '0';
        if (d > 9) return false;
        v = v * 10 + d;
    }
    if (v >= Generated.size()) return false;
    n = uint32_t(v);
    return true;
}

void TCodeGen::MarkLabel(const std::string& name) {
    uint32_t n;
    const bool generated = GeneratedLabel(name, n);
    // a jump to here that ends here (a return as a function's last statement) goes, unless a label
    // marked after its start makes it the target of other jumps
    if (generated && Here() >= 5) {
        TGeneratedLabel& l = Generated[n];
        const uint32_t jumpAt = Here() - 5;
        if (l.Waiting != kNone && Waiting[l.Waiting].Field == jumpAt + 1 && E.Data()[jumpAt] == 0xE9 &&
            (LastLabelAt == kNone || LastLabelAt < jumpAt)) {
            l.Waiting = Waiting[l.Waiting].Next;
            TakeBack(jumpAt);
            LastJumpField = kNone; // the label below covers the code before it
        }
    }
    ++LabelsMarked;
    LastLabelAt = Here();
    if (!generated) {
        T.Labels.push_back(TLabelEntry{name, Here()});
        return;
    }
    TGeneratedLabel& l = Generated[n];
    l.At = Here();
    for (uint32_t w = l.Waiting; w != kNone; w = Waiting[w].Next)
        E.Patch32(Waiting[w].Field, Here() - (Waiting[w].Field + 4));
    l.Waiting = kNone;
    if (l.Wanted) T.Labels.push_back(TLabelEntry{name, Here()});
}

// A jump to a generated label gets its distance here: at once when the label is marked already,
// else when it is marked. Other references to a generated label (its address) enter the label into
// the tables for the linker.
void TCodeGen::AddFixup(uint8_t kind, const std::string& target, size_t at, int32_t addend) {
    uint32_t n;
    if (GeneratedLabel(target, n)) {
        TGeneratedLabel& l = Generated[n];
        if (kind == kFixupRelativeLabel && addend == 0) {
            LastJumpField = static_cast<uint32_t>(at);
            if (l.At != kNone) return E.Patch32(at, l.At - static_cast<uint32_t>(at + 4));
            Waiting.push_back(TWaitingJump{static_cast<uint32_t>(at), l.Waiting});
            l.Waiting = static_cast<uint32_t>(Waiting.size() - 1);
            return;
        }
        if (!l.Wanted && l.At != kNone) T.Labels.push_back(TLabelEntry{target, l.At});
        l.Wanted = true;
    }
    T.Fixups.push_back(TFixupEntry{kind, target, static_cast<uint32_t>(at), addend});
}

// Jumps to generated labels that were never marked become fix-ups: the linker reports them.
void TCodeGen::FinishLabels() {
    for (uint32_t n = 0; n < Generated.size(); ++n)
        for (uint32_t w = Generated[n].Waiting; w != kNone; w = Waiting[w].Next)
            T.Fixups.push_back(TFixupEntry{kFixupRelativeLabel, GeneratedName(n), Waiting[w].Field, 0});
    Generated.clear();
    Waiting.clear();
}

void TCodeGen::Jmp(const std::string& label) {
    AddFixup(kFixupRelativeLabel, label, E.jmp_rel32());
}
void TCodeGen::Jz(const std::string& label) {
    AddFixup(kFixupRelativeLabel, label, E.jcc_rel32(Z));
}
void TCodeGen::Jcc(TCond c, const std::string& label) {
    AddFixup(kFixupRelativeLabel, label, E.jcc_rel32(c));
}
void TCodeGen::Call(const std::string& label) {
    ++CallsEmitted;
    AddFixup(kFixupRelativeLabel, label, E.call_rel32());
}
void TCodeGen::CallNative(const std::string& name) {
    ++CallsEmitted;
    AddFixup(kFixupRelativeNative, name, E.call_rel32());
}

// A short jump over [at, end) (int3 behind it), the fix-ups inside dropped: code that turned out
// not to be needed, once later code depends on where the code after it lies.
void TCodeGen::SkipCode(uint32_t at, uint32_t end) {
    if (end < at + 2 || end - at > 129 || end > Here()) return;
    E.Rewrite(at, end - at, [&](x64::Emitter& e) {
        const size_t over = e.jmp_rel8();
        while (e.Size() < end - at)
            e.int3();
        e.PatchRel8(over);
    });
    std::erase_if(T.Fixups, [&](const TFixupEntry& f) { return f.Position >= at && f.Position < end; });
}

static const char* const kStubLabels[kStubCount] = {
    "C_OutputBlock",    "C_PrintString",      "C_WRITENUMSIGNED", "C_WRITENUMUNSIGNED",
    "C_PrintChar",      "C_PrintPCharString", "C_PrintFloat",     "C_StrUnique",
    "C_StrCharConvert", "C_StrConcat",        "C_StrSelfConcat",  "C_StrCompare",
};

void TCodeGen::CallStub(TStub stub) {
    StubUsed[stub] = true;
    Call(kStubLabels[stub]);
}

void TCodeGen::MovEaxLabel(const std::string& label, int32_t addend) {
    E.mov(EAX, 0u);
    AddFixup(kFixupAbsoluteLabel, label, E.LastImmAt(), addend);
}
void TCodeGen::MovEbxLabel(const std::string& label, int32_t addend) {
    E.mov(EBX, 0u);
    AddFixup(kFixupAbsoluteLabel, label, E.LastImmAt(), addend);
}

void TCodeGen::PushArg(int size) {
    E.sub(RSP, size);
    if (size == 1)
        E.mov(byte_ptr(mem(RSP)), AL);
    else if (size == 2)
        E.mov(word_ptr(mem(RSP)), AX);
    else
        E.mov(dword_ptr(mem(RSP)), EAX);
}

// Each output stub passes (value, engine) to its routine; the string stubs pass their registers.
void TCodeGen::EmitStubs() {
    static const TRoutine kStubRoutines[kStubCount] = {
        kRoutineOutputBlock,         kRoutinePrintString,      kRoutinePrintNumberSigned,
        kRoutinePrintNumberUnsigned, kRoutinePrintChar,        kRoutinePrintPChar,
        kRoutinePrintFloat,          kRoutineStringUnique,     kRoutineStringCharConvert,
        kRoutineStringConcat,        kRoutineStringSelfConcat, kRoutineStringCompare,
    };
    for (int s = 0; s < kStubCount; ++s) {
        if (!StubUsed[s]) continue;
        MarkLabel(kStubLabels[s]);
        if (s <= kStubPrintFloat) {
            E.sub(RSP, 4);
            E.mov(dword_ptr(mem(RSP)), 0);
            AddFixup(kFixupEngine, "", E.LastImmAt());
            PushArg(4);
        } else if (s == kStubStrConcat) {
            E.mov(EDX, EAX);
            E.mov(EAX, EBX);
            PushArg(4);
            E.mov(EAX, EDX);
            PushArg(4);
            E.mov(EAX, ECX);
            PushArg(4);
        } else if (s == kStubStrSelfConcat || s == kStubStrCompare) {
            PushArg(4);
            E.mov(EAX, EBX);
            PushArg(4);
        } else {
            PushArg(4);
        }
        CallRoutine(kStubRoutines[s]);
        E.ret();
    }
}
