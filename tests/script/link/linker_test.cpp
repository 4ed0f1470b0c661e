// Linking hand-built programs: every fix-up kind at the block's real address, the link errors, and
// routines imported from the system's shared libraries through generated adapters.
#include "script/link/linker.h"
#include "script_code_builder.h"
#include "support/low_memory.h"
#include "support/qiva_file_stream.h"

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace x64;

std::vector<std::pair<int32_t, uint32_t>> gRecorded;

void Record(int32_t value, uint32_t engine) {
    gRecorded.emplace_back(value, engine);
}

uint32_t FieldAt(const uint8_t* block, uint32_t position) {
    uint32_t v;
    std::memcpy(&v, block + position, 4);
    return v;
}

uint32_t Low(const void* p) {
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}

TImportEntry Import(const std::string& name, const std::string& label, const std::string& library,
                    const std::string& routine, TRoutineSignature signature = IntSignature(1)) {
    TImportEntry e;
    e.Name = name;
    e.Label = label;
    e.LibraryFileName = library;
    e.RoutineName = routine;
    e.Signature = std::move(signature);
    return e;
}

// Position of the fix-up field with this kind and target.
uint32_t FieldPosition(const TScriptTables& t, uint8_t kind, const std::string& target) {
    for (const TFixupEntry& f : t.Fixups)
        if (f.Kind == kind && f.Target == target) return f.Position;
    ADD_FAILURE() << "no field " << int(kind) << " " << target;
    return 0;
}

TEST(Linker, EveryFixupKindResolvesAtTheBlockAddress) {
    gRecorded.clear();
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    engine->AddNative("Record", reinterpret_cast<void*>(&Record), IntSignature(2, true));
    engine->Tables().Natives.back().Label = "AV@1";

    TScriptCodeBuilder b;
    b.Tables.Imports.push_back(Import("labs", "AV@2", "libc.so.6", "labs"));
    b.Tables.Imports.push_back(Import("abs", "AV@3", "libc.so.6", "abs"));
    b.Export("$start");
    b.Enter();
    b.Jump("Forward"); // kind 2 to a label marked later
    b.E.ud2();
    b.Mark("Forward");
    b.LoadGlobal("Data", 4); // kind 1 with an addend
    b.PushEngine();          // kind 6
    b.PushEax();
    b.Call(kFixupRelativeNative, "Record"); // kind 4
    b.PushSlot(uint32_t(-5));               // labs takes a long: the slot arrives sign-extended
    b.Call(kFixupRelativeImport, "labs");   // kind 5
    b.PushEngine();
    b.PushEax();
    b.Call(kFixupRelativeNative, "Record");
    b.PushEngine(); // a native reached by its label: mov ebx,label; call rbx
    b.PushSlot(77);
    b.E.db(0xBB);
    b.Field(kFixupAbsoluteLabel, "AV@1");
    b.E.call(RBX);
    b.PushSlot(uint32_t(-9)); // an import reached by its label with kind 2
    b.Call(kFixupRelativeLabel, "AV@3");
    b.PushEngine();
    b.PushEax();
    b.Call(kFixupRelativeNative, "Record");
    b.Leave();
    b.Field(kFixupRelativeToLabelNoEnd, "Forward", 3); // kinds 0 and 3 are never emitted, but link
    b.Field(kFixupAbsoluteNative, "Record");
    b.Mark("CodeEnd");
    b.Tables.Variables.push_back({"Data", b.Here()});
    b.Mark("Data");
    b.E.dd(0);
    b.E.dd(1234);

    ASSERT_TRUE(b.LinkInto(*engine)) << engine->ErrorText();
    const uint8_t* B = engine->CodeBlock().Address();
    ASSERT_NE(B, nullptr);
    EXPECT_TRUE(IsLowAddress(B, engine->CodeBlock().Size()));
    EXPECT_EQ(engine->CodeBlock().Size(), b.Here());
    EXPECT_EQ(engine->CodeBlock().DataSize(), 8u);
    EXPECT_EQ(engine->Libraries().size(), 1u) << "two imports from one library load it once";

    const TScriptTables& t = b.Tables;
    auto labelOffset = [&](const std::string& n) {
        for (const TLabelEntry& l : t.Labels)
            if (l.Name == n) return l.Offset;
        return 0u;
    };
    const uint32_t pData = FieldPosition(t, kFixupAbsoluteLabel, "Data");
    EXPECT_EQ(FieldAt(B, pData), Low(B) + labelOffset("Data") + 4);
    const uint32_t pForward = FieldPosition(t, kFixupRelativeLabel, "Forward");
    EXPECT_EQ(int32_t(FieldAt(B, pForward)), int32_t(labelOffset("Forward") - pForward - 4));
    const uint32_t pKind0 = FieldPosition(t, kFixupRelativeToLabelNoEnd, "Forward");
    EXPECT_EQ(int32_t(FieldAt(B, pKind0)), int32_t(labelOffset("Forward") + 3 - pKind0));
    EXPECT_EQ(FieldAt(B, FieldPosition(t, kFixupEngine, "")), Low(&engine->OutputRecord()));
    // Kind 4 reaches the adapter whose absolute address kind 3 and the native's label give.
    const uint32_t pCall = FieldPosition(t, kFixupRelativeNative, "Record");
    const uint32_t adapter = Low(B) + pCall + 4 + FieldAt(B, pCall);
    EXPECT_EQ(FieldAt(B, FieldPosition(t, kFixupAbsoluteNative, "Record")), adapter);
    EXPECT_EQ(FieldAt(B, FieldPosition(t, kFixupAbsoluteLabel, "AV@1")), adapter);
    EXPECT_EQ(Low(engine->CodeBlock().Adapters()), adapter);
    // Exports and variables are absolute now.
    EXPECT_EQ(engine->GetFunctionAddress("$start"), B);
    EXPECT_EQ(engine->Tables().Variables.back().Address,
              reinterpret_cast<uintptr_t>(B) + labelOffset("Data"));

    engine->CallFunction("$start");
    const uint32_t e = Low(&engine->OutputRecord());
    const std::vector<std::pair<int32_t, uint32_t>> expected = {{1234, e}, {5, e}, {77, e}, {9, e}};
    EXPECT_EQ(gRecorded, expected);
}

TEST(Linker, GeneratedLabelNamesResolveLikeAnyOtherName) {
    // Numbered names are kept apart from others for speed; the rules stay those of every name:
    // exact text, the first label of a name wins.
    const std::vector<const char*> names = {"GL@7",          "GL@07",       "GL@",        "GL@x1",
                                            "AV@12",         "AV@12x",      "ReturnAV@3", "ReturnAV@30",
                                            "GL@4294967296", "GL@99999999", "Plain"};
    TScriptCodeBuilder b;
    b.Export("$start");
    b.E.ret();
    for (const char* n : names) {
        b.Mark(n);
        b.E.nop();
    }
    b.Mark("GL@7"); // a second label of the same name does not count
    b.E.nop();
    for (const char* n : names)
        b.Field(kFixupAbsoluteLabel, n);
    b.Data({});
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    ASSERT_TRUE(b.LinkInto(*engine)) << engine->ErrorText();
    const uint8_t* B = engine->CodeBlock().Address();
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(FieldAt(B, FieldPosition(b.Tables, kFixupAbsoluteLabel, names[i])),
                  Low(B) + 1 + uint32_t(i))
            << names[i];
}

// A program whose only fix-ups are the given ones, on top of 64 bytes of code.
struct TErrorCase {
    const char* Name;
    std::vector<TFixupEntry> Fixups;
    std::vector<TImportEntry> Imports;
    std::vector<const char*> Errors;
};

TEST(Linker, UnresolvedReferencesReportOneLineEach) {
    const char* fixUp = kCodeFixUpError;
    const char* null = kNativeNullPointerError;
    const std::vector<TErrorCase> cases = {
        {"missing native", {{kFixupRelativeNative, "Nope", 0, 0}}, {}, {fixUp}},
        {"native registered as null", {{kFixupRelativeNative, "Null", 0, 0}}, {}, {null}},
        {"null native by label", {{kFixupAbsoluteLabel, "AV@9", 0, 0}}, {}, {null}},
        {"unknown label", {{kFixupRelativeLabel, "GL@17", 0, 0}}, {}, {fixUp}},
        {"unknown kind", {{9, "Here", 0, 0}}, {}, {fixUp}},
        {"field beyond the code", {{kFixupAbsoluteLabel, "Here", 61, 0}}, {}, {fixUp}},
        {"library missing",
         {{kFixupRelativeImport, "f", 0, 0}},
         {Import("f", "", "libzantrix-no-such-library.so.1", "f")},
         {fixUp}},
        {"routine missing",
         {{kFixupRelativeImport, "g", 0, 0}},
         {Import("g", "", "libc.so.6", "no_such_routine_q")},
         {fixUp}},
        {"routine name empty",
         {{kFixupRelativeImport, "h", 0, 0}},
         {Import("h", "", "libc.so.6", "")},
         {fixUp}},
        {"import not declared", {{kFixupRelativeImport, "labs", 0, 0}}, {}, {fixUp}},
        {"every failure is reported, in table order",
         {{kFixupRelativeNative, "Null", 0, 0},
          {kFixupRelativeLabel, "Here", 4, 0},
          {kFixupRelativeNative, "Nope", 8, 0},
          {kFixupRelativeNative, "Null", 12, 0}},
         {},
         {null, fixUp, null}},
    };
    for (const TErrorCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TQivaScript> engine(new TQivaScript);
        engine->AddNative("Null", nullptr, IntSignature(0));
        engine->Tables().Natives.back().Label = "AV@9";
        TScriptCodeBuilder b;
        b.Export("$start");
        b.Mark("Here");
        for (int i = 0; i < 16; ++i)
            b.E.dd(0xCCCCCCCC);
        b.Tables.Fixups.assign(c.Fixups.begin(), c.Fixups.end());
        b.Tables.Imports = c.Imports;
        EXPECT_FALSE(b.LinkInto(*engine));
        std::string expected;
        for (const char* e : c.Errors)
            expected += std::string(expected.empty() ? "" : "\r\n") + "[?] Error: " + e;
        EXPECT_EQ(engine->ErrorText(), expected);
        EXPECT_FALSE(engine->Compiled());
        EXPECT_EQ(engine->CodeBlock().Address(), nullptr) << "no code runs with unpatched fields";
        EXPECT_EQ(engine->GetFunctionAddress("$start"), nullptr);
        engine->Run(); // does nothing
    }
}

float Bits(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
uint32_t Bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

TRoutineSignature FloatSignature() {
    TRoutineSignature s;
    s.Declared = true;
    s.ReturnsFloat = true;
    s.Parameters = {TRoutineParameter{4, true}};
    return s;
}

// Cos(float x): calls the imported cosf and leaves its result in ST(0). Len(): strlen of a literal.
TScriptCodeBuilder ImportProgram(const std::string& mathLibrary) {
    TScriptCodeBuilder b;
    b.Tables.Imports.push_back(Import("cosf", "AV@0", mathLibrary, "cosf", FloatSignature()));
    b.Tables.Imports.push_back(Import("strlen", "AV@1", "libc.so.6", "strlen"));
    b.Export("Cos");
    b.Enter();
    b.E.mov(EAX, dword_ptr(mem(RBP, 16)));
    b.PushEax();
    b.Call(kFixupRelativeImport, "cosf");
    b.Leave(4);
    b.Export("Len");
    b.Enter();
    b.E.db(0xB8); // mov eax, label
    b.Field(kFixupAbsoluteLabel, "Text");
    b.PushEax();
    b.Call(kFixupRelativeImport, "strlen");
    b.Leave();
    b.Mark("Text");
    const char text[] = "hello, linker";
    b.E.bytes(reinterpret_cast<const uint8_t*>(text), sizeof text);
    b.Mark("CodeEnd");
    return b;
}

TEST(Linker, ImportsFromSystemLibrariesRunThroughAdapters) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    ASSERT_TRUE(ImportProgram("libm.so.6").LinkInto(*engine)) << engine->ErrorText();
    EXPECT_EQ(engine->Libraries().size(), 2u);
    for (float x : {0.0f, 0.5f, 1.0f, 3.14159265f, -2.0f}) {
        const uint32_t r = engine->CallAddress(engine->GetFunctionAddress("Cos"), {Bits(x)}, false, true);
        EXPECT_EQ(Bits(r), std::cos(x)) << x;
    }
    EXPECT_EQ(engine->CallAddress(engine->GetFunctionAddress("Len")), 13u);
}

// Code, the data area of globals and the adapters never share a page: a store into a page the
// processor fetches code from is handled as self-modifying code (a loop storing to the last global
// while calling a string native ran ten times slower than the same loop storing to the first).
TEST(Linker, CodeDataAndAdaptersEachStartOnAPageOfTheirOwn) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    ASSERT_TRUE(engine->Compile("int first; string s = \"abc\"; int last;\n"
                                "void main() { last = length(s); first = last; }\n",
                                "layout.qs"))
        << engine->ErrorText();
    const TCodeBlock& block = engine->CodeBlock();
    const uintptr_t base = reinterpret_cast<uintptr_t>(block.Address());
    const uintptr_t data = base + block.Size() - block.DataSize();
    const uintptr_t adapters = reinterpret_cast<uintptr_t>(block.Adapters());
    ASSERT_GT(block.DataSize(), 0u);
    ASSERT_LT(base + block.Size(), base + block.MappedSize());
    EXPECT_EQ(base % kCodePageSize, 0u);
    EXPECT_EQ(data % kCodePageSize, 0u) << "the data area starts on a page";
    EXPECT_EQ(adapters % kCodePageSize, 0u) << "the adapters start on a page";
    EXPECT_GE(adapters, base + block.Size()) << "the adapters follow the data area";
    for (const TSymbolAddress& v : engine->Tables().Variables)
        EXPECT_GE(v.Address, data) << v.Name << " lies in the data area";
    engine->Run();
    EXPECT_EQ(engine->RunError(), "");
}

// The file the system loader took libm from.
std::string MathLibraryPath() {
    void* handle = dlopen("libm.so.6", RTLD_NOW);
    if (!handle) return "";
    Dl_info info{};
    std::string path;
    if (void* cosf = dlsym(handle, "cosf"); cosf && dladdr(cosf, &info) && info.dli_fname)
        path = info.dli_fname;
    dlclose(handle);
    return path;
}

void ReadWhole(const std::string& path, TQivaStream& into) {
    TQivaFileStream file(path);
    into.Clear();
    into.Append(file);
}

TEST(DynamicLinkLibrary, LoadsFromFileAndFromAMemoryStream) {
    const std::string path = MathLibraryPath();
    ASSERT_FALSE(path.empty());
    TDynamicLinkLibrary system("libm.so.6");
    ASSERT_TRUE(system.Load("libm.so.6"));
    auto systemCos = reinterpret_cast<float (*)(float)>(system.FindExport("cosf"));
    ASSERT_NE(systemCos, nullptr);
    EXPECT_EQ(system.FindExport("no_such_export_q"), nullptr);

    TQivaStream image;
    ReadWhole(path, image);
    ASSERT_GT(image.Size(), 0);
    TDynamicLinkLibrary mapped("libm-copy.so");
    ASSERT_TRUE(mapped.LoadFromStream(image));
    auto mappedCos = reinterpret_cast<float (*)(float)>(mapped.FindExport("cosf"));
    ASSERT_NE(mappedCos, nullptr);
    EXPECT_NE(reinterpret_cast<void*>(mappedCos), reinterpret_cast<void*>(systemCos)) << "a second copy";
    EXPECT_EQ(mappedCos(0.25f), systemCos(0.25f));
    mapped.Unload();
    EXPECT_EQ(mapped.FindExport("cosf"), nullptr);

    // Images the loader must not see: empty, not ELF, ELF for another machine.
    TQivaStream empty;
    EXPECT_FALSE(mapped.LoadFromStream(empty));
    TQivaStream text;
    text.SetText(std::string(100, 'x'));
    EXPECT_FALSE(mapped.LoadFromStream(text));
    TQivaStream foreign;
    ReadWhole(path, foreign);
    foreign.PokeByte(18, 3); // e_machine: EM_386
    EXPECT_FALSE(mapped.LoadFromStream(foreign));
    EXPECT_FALSE(mapped.Load(""));
}

TEST(Linker, ALibraryMissingOnDiskComesFromTheArchive) {
    const std::string path = MathLibraryPath();
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    std::vector<std::string> asked;
    engine->Archive = [&](const std::string& name, TQivaStream& into) {
        asked.push_back(name);
        if (name != "libzantrix-archived-math.so") return false;
        ReadWhole(path, into);
        return true;
    };
    ASSERT_TRUE(ImportProgram("libzantrix-archived-math.so").LinkInto(*engine)) << engine->ErrorText();
    EXPECT_EQ(asked, std::vector<std::string>{"libzantrix-archived-math.so"});
    const uint32_t r = engine->CallAddress(engine->GetFunctionAddress("Cos"), {Bits(0.75f)}, false, true);
    EXPECT_EQ(Bits(r), std::cos(0.75f));
}

TEST(ExportTree, InsertKeepsTheFirstAndFindMatchesExactly) {
    TExportTree tree;
    const std::vector<std::pair<std::string, uint64_t>> names = {{"main", 1},  {"mai", 2},     {"zeta", 3},
                                                                 {"alpha", 4}, {"mainly", 5},  {"Main", 6},
                                                                 {"m", 7},     {"\xff\x01", 8}};
    for (const auto& [name, value] : names)
        EXPECT_TRUE(tree.Insert(name, value)) << name;
    EXPECT_FALSE(tree.Insert("main", 99));
    EXPECT_FALSE(tree.Insert("", 1));
    for (const auto& [name, value] : names) {
        uint64_t found = 0;
        EXPECT_TRUE(tree.Find(name, found)) << name;
        EXPECT_EQ(found, value) << name;
    }
    uint64_t v = 0;
    for (const char* missing : {"ma", "MAIN", "mainl", "alphabet", "", "b"})
        EXPECT_FALSE(tree.Find(missing, v)) << missing;
}

} // namespace
