// What a compilation leaves in the tables for linking: native and import signatures, exports,
// variables and the entry routines.
#include "../../common/x64_disasm.h"
#include "script_runner.h"

#include <gtest/gtest.h>

using script_test::TScriptRunner;

namespace {

const TNativeEntry* Native(const TScriptRunner& r, const std::string& name) {
    for (const TNativeEntry& n : r.Tables.Natives)
        if (n.Name == name) return &n;
    return nullptr;
}

TEST(ScriptTables, NativeDeclarationsFillTheirSignatures) {
    TScriptRunner r;
    ASSERT_TRUE(r.Compile("printf(1);")) << r.Errors;
    const TNativeEntry* twice = Native(r, "TestTwice");
    ASSERT_NE(nullptr, twice);
    EXPECT_FALSE(twice->Label.empty());
    EXPECT_TRUE(twice->Signature.Declared);
    EXPECT_TRUE(twice->Signature.StdCall);
    ASSERT_EQ(1u, twice->Signature.Parameters.size());
    EXPECT_EQ(4u, twice->Signature.Parameters[0].Size);
    const TNativeEntry* charat = Native(r, "charat");
    ASSERT_NE(nullptr, charat);
    EXPECT_FALSE(charat->Signature.StdCall);
    EXPECT_EQ(2u, charat->Signature.Parameters.size());
    EXPECT_FALSE(Native(r, "RTL_STRING_CONCAT")->Signature.Declared);
}

TEST(ScriptTables, FloatAndNarrowParametersInSignatures) {
    TScriptRunner r;
    r.Tables.Natives.push_back(TNativeEntry{"Mix", "", nullptr, {}});
    ASSERT_TRUE(r.Compile("native float Mix(byte b, float f, shortint s);", false)) << r.Errors;
    const TNativeEntry* mix = Native(r, "Mix");
    ASSERT_NE(nullptr, mix);
    EXPECT_TRUE(mix->Signature.ReturnsFloat);
    ASSERT_EQ(3u, mix->Signature.Parameters.size());
    EXPECT_EQ(1u, mix->Signature.Parameters[0].Size);
    EXPECT_TRUE(mix->Signature.Parameters[1].IsFloat);
    EXPECT_EQ(2u, mix->Signature.Parameters[2].Size);
}

TEST(ScriptTables, ImportsAreRecordedWithLibraryAndSymbol) {
    TScriptRunner r;
    ASSERT_TRUE(r.Compile("import int Add(int a, int b)(\"libm.so.6\", \"add\"); int x = Add(1, 2);"))
        << r.Errors;
    ASSERT_EQ(1u, r.Tables.Imports.size());
    const TImportEntry& i = r.Tables.Imports[0];
    EXPECT_EQ("Add", i.Name);
    EXPECT_EQ("libm.so.6", i.LibraryFileName);
    EXPECT_EQ("add", i.RoutineName);
    EXPECT_EQ(2u, i.Signature.Parameters.size());
    bool called = false;
    for (const TFixupEntry& f : r.Tables.Fixups)
        called |= f.Kind == kFixupRelativeImport && f.Target == "Add";
    EXPECT_TRUE(called);
    TScriptRunner bad;
    EXPECT_FALSE(bad.Compile("import int Add(int a)(\"lib\" \"sym\");"));
    EXPECT_EQ("[test.qs](1) Error: ',' expected", bad.Errors);
}

TEST(ScriptTables, ExportsVariablesAndEntries) {
    TScriptRunner r;
    ASSERT_TRUE(r.Compile(
        "int g; struct P { int x; }; int P::get() { return x; } int f() { static int n; return n; }"))
        << r.Errors;
    std::vector<std::string> exports, variables;
    for (const TSymbolAddress& x : r.Tables.Exports)
        exports.push_back(x.Name);
    for (const TSymbolAddress& v : r.Tables.Variables)
        variables.push_back(v.Name);
    EXPECT_EQ((std::vector<std::string>{"$start", "P.get", "f", "$main", "$end"}), exports);
    EXPECT_EQ((std::vector<std::string>{"g", "f.n"}), variables);
}

TEST(ScriptTables, BreakpointOnlyInDebugMode) {
    TScriptRunner r;
    ASSERT_TRUE(r.Compile("breakpoint;")) << r.Errors;
    EXPECT_EQ(std::string::npos,
              DisassembleX64(reinterpret_cast<const uint8_t*>(r.Code.data()), 8).find("int3"));
}

TEST(ScriptTables, OutputBlockCallsItsStub) {
    TScriptRunner r;
    ASSERT_TRUE(r.Compile("outputblock(3);")) << r.Errors;
    EXPECT_EQ("3", r.Run()); // the test run-time prints the block index
}

} // namespace
