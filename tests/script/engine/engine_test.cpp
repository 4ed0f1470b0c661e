// The engine object: the compile sequence around the compiler, running the entry routines, export
// lookup, and Clear.
#include "common/temp_dir.h"
#include "script/cache/compiled_cache.h"
#include "script/engine/qiva_script.h"
#include "script/link/script_code_builder.h"
#include "script/runtime/builtin_natives.h"
#include "script/runtime/script_output.h"
#include "support/low_memory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Checks the engine object around the compiler: hook order, names and folders, export lookup,
// linking, output and the compiled-code cache. Several tests skip the compiler: EntryProgram
// builds machine code by hand, LinkInto links it into an engine, and Run then enters the three
// entry routines. These call the native Note, which appends its argument to this shared list, so a
// test reads the order of execution from the numbers. The list outlives a run and a test, and
// therefore has to be cleared before each run whose calls are checked.
std::vector<int32_t> gCalls;

// The plain function pointer is registered as a native, and the adapter made at link time passes
// it the one slot that the script code pushed.
void Note(int32_t n) {
    gCalls.push_back(n);
}

// "$start", "$main" and "$end" each note their number; "main" and " padded\t" are further exports.
TScriptCodeBuilder EntryProgram(int32_t base) {
    TScriptCodeBuilder b;
    const char* entries[] = {"$start", "$main", "$end"};
    // Base tells programs apart: with base 100 the routines note 100, 101 and 102, so a routine
    // left over from another program would give itself away.
    for (int i = 0; i < 3; ++i) {
        b.Export(entries[i]);
        b.Enter();
        // No pop follows the call, because the native's adapter removes this slot when it returns.
        b.PushSlot(uint32_t(base + i));
        b.Call(kFixupRelativeNative, "Note");
        b.Leave();
    }
    b.Export("main");
    // A routine that calls nothing needs no frame; its 32-bit result is returned in EAX.
    b.E.mov(x64::EAX, uint32_t(base + 10));
    b.E.ret();
    // Exported with blanks around the name, to show that lookup trims the exported side as well as
    // the name asked for.
    b.Export(" padded\t");
    b.E.mov(x64::EAX, uint32_t(base + 20));
    b.E.ret();
    // One variable, which makes the data area 4 bytes long; the cache test below relies on that
    // size.
    b.Data({"Counter"});
    return b;
}

std::unique_ptr<TQivaScript> NewEngine() {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    // The signature is given by hand, since no script declaration describes Note when a test links
    // without compiling.
    engine->AddNative("Note", reinterpret_cast<void*>(&Note), IntSignature(1));
    return engine;
}

TEST(QivaScript, LivesInLowMemory) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    // The whole object has to lie in low memory, so the check covers its full size and not only
    // its first byte.
    EXPECT_TRUE(IsLowAddress(engine.get(), sizeof(TQivaScript)));
    EXPECT_TRUE(engine->AlignVariables);
    EXPECT_TRUE(engine->CompressCache);
    EXPECT_FALSE(engine->ConsoleOutput);
    EXPECT_FALSE(engine->DebugMode);
    EXPECT_FALSE(engine->Compiled());
}

TEST(QivaScript, RunCallsTheEntryRoutinesInOrder) {
    auto engine = NewEngine();
    // LinkInto moves the built code and tables into the engine and links them, so Compiled becomes
    // true without any source text.
    ASSERT_TRUE(EntryProgram(100).LinkInto(*engine)) << engine->ErrorText();
    EXPECT_TRUE(engine->Compiled());
    EXPECT_TRUE(engine->ErrorText().empty());
    gCalls.clear();
    engine->Run();
    EXPECT_EQ(gCalls, (std::vector<int32_t>{100, 101, 102}));
    engine->CallFunction("NotExported"); // does nothing
    engine->CallFunction("$main");
    EXPECT_EQ(gCalls, (std::vector<int32_t>{100, 101, 102, 101}));
    // The second link works from the code and tables the engine still holds. All calls must be
    // fixed up again for the new place, which the unchanged numbers of the next run show.
    ASSERT_TRUE(engine->LinkCompiledCode()) << "linking again moves the program to a new block";
    gCalls.clear();
    engine->Run();
    EXPECT_EQ(gCalls, (std::vector<int32_t>{100, 101, 102}));
}

TEST(QivaScript, FunctionLookupTrimsBlanksAndKeepsCase) {
    auto engine = NewEngine();
    // With base 0 "main" returns 10 and "padded" returns 20, which leaves 0 free to mean that no
    // function is found.
    ASSERT_TRUE(EntryProgram(0).LinkInto(*engine));
    // Trimming also takes control characters such as \x01. The escape ends before the p, which is
    // not a hexadecimal digit. A prefix like "mai" and the empty name must find nothing.
    const struct {
        const char* Name;
        uint32_t Result; // 0: not found
    } cases[] = {{"main", 10},   {"  main\t\r\n", 10}, {"Main", 0},       {"MAIN", 0}, {"mai", 0},
                 {"padded", 20}, {"\x01padded ", 20},  {" padded\t", 20}, {"", 0}};
    for (const auto& c : cases) {
        void* f = engine->GetFunctionAddress(c.Name);
        EXPECT_EQ(f != nullptr, c.Result != 0) << c.Name;
        if (f) {
            EXPECT_EQ(engine->CallAddress(f), c.Result) << c.Name;
        }
    }
}

TEST(QivaScript, ClearThenLinkEqualsAFreshEngine) {
    auto used = NewEngine();
    ASSERT_TRUE(EntryProgram(1).LinkInto(*used));
    used->Run();
    // Clear drops the code block, the code bytes, the exports and the registered natives, so each
    // of these is checked before the engine is used again.
    used->Clear();
    EXPECT_FALSE(used->Compiled());
    EXPECT_EQ(used->CodeBlock().Address(), nullptr);
    EXPECT_EQ(used->GetFunctionAddress("$start"), nullptr);
    EXPECT_EQ(used->CodeBuffer().Size(), 0);
    EXPECT_TRUE(used->Tables().Natives.empty());
    used->Run(); // nothing to run

    auto fresh = NewEngine();
    // Clear removed Note together with the other natives, so it has to be registered again before
    // linking; NewEngine has already done this for the fresh engine.
    used->AddNative("Note", reinterpret_cast<void*>(&Note), IntSignature(1));
    ASSERT_TRUE(EntryProgram(50).LinkInto(*used)) << used->ErrorText();
    ASSERT_TRUE(EntryProgram(50).LinkInto(*fresh));
    // An export, fixup or byte kept from the first program would make the used engine's numbers
    // larger than the fresh one's.
    EXPECT_EQ(used->Tables().Exports.size(), fresh->Tables().Exports.size());
    EXPECT_EQ(used->Tables().Fixups.size(), fresh->Tables().Fixups.size());
    EXPECT_EQ(used->CodeBlock().Size(), fresh->CodeBlock().Size());
    EXPECT_EQ(used->OutputText(), fresh->OutputText());
    for (TQivaScript* engine : {used.get(), fresh.get()}) {
        gCalls.clear();
        engine->Run();
        // Entries surviving from the first program, built with base 1, would note 1, 2 and 3 here.
        EXPECT_EQ(gCalls, (std::vector<int32_t>{50, 51, 52}));
    }
}

TEST(QivaScript, CompileRunsTheHooksAndBuildsTheSourceInOrder) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    std::vector<std::string> order;
    engine->OnPredefine = [&](TQivaScript&, std::string& prelude) {
        order.push_back("predefine");
        prelude = "int a;\nint b;\n";
    };
    engine->OnRegisterNatives = [&](TQivaScript& e) {
        order.push_back("register");
        // No signature is passed, because the declaration added in the next hook supplies it.
        e.AddNative("Note", reinterpret_cast<void*>(&Note));
    };
    engine->OnDeclareNatives = [&](TQivaScript& e) {
        order.push_back("declare");
        std::string declarations;
        for (const TBuiltinNative& n : BuiltinNatives())
            declarations += n.Declaration;
        // When this hook runs, the source buffer holds neither the prelude nor the script yet,
        // only the declarations of the built-in natives.
        EXPECT_EQ(e.SourceBuffer().GetText(), declarations) << "the built-in declarations come first";
        e.AddSource("native void Note(int n);");
        // Empty text must not add a line, or the count of three prelude lines checked below would
        // grow.
        e.AddSource("");
    };
    // The path mixes both kinds of separator, and the base name starts after the last one of
    // either kind.
    engine->Compile("void main(){}", "some/dir\\script.qs");
    EXPECT_EQ(order, (std::vector<std::string>{"predefine", "register", "declare"}));
    EXPECT_EQ(engine->PreludeLines(), 3u) << "the native line and two prelude lines";
    EXPECT_EQ(engine->BaseName(), "script.qs");
    EXPECT_EQ(engine->CacheName(), "script.qsc");
    // The built-ins are registered before the hook runs, so the host's native is the last entry
    // and the built-ins keep their positions from 0.
    ASSERT_EQ(engine->Tables().Natives.size(), BuiltinNatives().size() + 1);
    EXPECT_EQ(engine->Tables().Natives[0].Name, BuiltinNatives()[0].Name);
    EXPECT_EQ(engine->Tables().Natives.back().Name, "Note");
    EXPECT_TRUE(engine->OutputText().empty());
    // The outcome of the compile is left open here; what must hold is that success, an empty error
    // text and an existing code block go together.
    EXPECT_EQ(engine->Compiled(), engine->ErrorText().empty());
    EXPECT_EQ(engine->Compiled(), engine->CodeBlock().Address() != nullptr);
}

// A base name starts after the last slash, backslash or colon. The cache name replaces what
// follows its last dot, so "game.tar.qs" gives "game.tar.qsc", and a dot in a folder name does not
// count. An empty file name gives no cache name, while "dir/" still gives ".qsc".
TEST(QivaScript, ScriptAndCacheNames) {
    const struct {
        const char* File;
        const char* Base;
        const char* Cache;
    } cases[] = {
        {"", "", ""},
        {"script.qs", "script.qs", "script.qsc"},
        {"a.dir/noext", "noext", "noext.qsc"},
        {"C:game.tar.qs", "game.tar.qs", "game.tar.qsc"},
        {"dir\\x.", "x.", "x.qsc"},
        {"dir/", "", ".qsc"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TQivaScript> engine(new TQivaScript);
        engine->Compile("", c.File);
        EXPECT_EQ(engine->BaseName(), c.Base) << c.File;
        EXPECT_EQ(engine->CacheName(), c.Cache) << c.File;
    }
}

TEST(QivaScript, CacheFolderAndMissingScriptFile) {
    TTempDir dir;
    // The constructor creates the cache folder with its subfolder, so the directory exists before
    // anything is compiled.
    std::unique_ptr<TQivaScript> engine(new TQivaScript(dir.File("cache"), "sub"));
    EXPECT_EQ(engine->CacheDirectory(), dir.File("cache") + "/sub/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("cache/sub")));
    // Without a main folder the subfolder name is ignored and there is no cache directory.
    std::unique_ptr<TQivaScript> noCache(new TQivaScript("", "sub"));
    EXPECT_EQ(noCache->CacheDirectory(), "");

    const std::string missing = dir.File("new.qs");
    engine->CompileFile(missing); // a missing file is created empty and compiles as an empty script
    EXPECT_TRUE(std::filesystem::exists(missing));
    EXPECT_EQ(engine->BaseName(), "new.qs");
}

} // namespace

namespace {

TEST(QivaScript, CompilePreprocessesTheWholeSource) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    engine->OnPredefine = [](TQivaScript&, std::string& prelude) { prelude = "#define SEVEN 7\n"; };
    engine->OnDeclareNatives = [](TQivaScript& e) { e.AddSource("native void Note(int n);"); };
    engine->Compile("int x = SEVEN;\n", "s.qs");
    const std::string text = engine->SourceBuffer().GetText();
    EXPECT_NE(text.find("native void Note(int n);"), std::string::npos) << text;
    EXPECT_NE(text.find("int x = 7;"), std::string::npos) << text;
    // Neither the use of the macro nor its definition line may be left in the text that goes to
    // the compiler.
    EXPECT_EQ(text.find("SEVEN"), std::string::npos) << text;
    EXPECT_FALSE(engine->LineMap().Entries.empty());

    engine->Clear();
    // The preprocessor's own error ends the compile, and its message text has to reach ErrorText.
    EXPECT_FALSE(engine->Compile("#error stop here\nint y;\n", "s.qs"));
    EXPECT_NE(engine->ErrorText().find("stop here"), std::string::npos) << engine->ErrorText();
    EXPECT_EQ(engine->CodeBlock().Address(), nullptr);
}

} // namespace

namespace {

// "$start" prints -42 through the run-time's output routine, as the print stub calls it.
TEST(QivaScript, OutputAccumulatesUntilTheNextRun) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    // Compile would register these; a test that links by hand has to do it itself before the print
    // routine can be resolved.
    for (const TBuiltinNative& n : BuiltinNatives())
        engine->AddNative(n.Name, n.Address, n.Signature);
    TScriptCodeBuilder b;
    b.Export("$start");
    b.Enter();
    // The output routine takes the engine as well as the number, since the printed text belongs to
    // one engine.
    b.PushEngine();
    b.PushSlot(uint32_t(-42));
    b.Call(kFixupRelativeNative, "RTL_PRINTF_NUMBER_SIGNED");
    b.Leave();
    b.Data({});
    ASSERT_TRUE(b.LinkInto(*engine)) << engine->ErrorText();
    TTempDir dir;
    FILE* console = std::fopen(dir.File("console").c_str(), "w+b");
    ASSERT_NE(console, nullptr);
    SetScriptConsoleOutput(console);
    engine->Run();
    // Run empties the text before it starts and CallFunction does not, so this call brings it to
    // "-42-42" and the following Run back to "-42".
    engine->CallFunction("$start");
    EXPECT_EQ(engine->OutputText(), "-42-42");
    engine->Run();
    EXPECT_EQ(engine->OutputText(), "-42");
    EXPECT_EQ(std::ftell(console), 0) << "nothing on the console with ConsoleOutput off";
    engine->ConsoleOutput = true;
    engine->Run();
    EXPECT_EQ(engine->OutputText(), "-42");
    // The console is detached before the file is closed, so that the output routine does not keep
    // a closed stream. Closing also flushes the text that is read back next.
    SetScriptConsoleOutput(nullptr);
    std::fclose(console);
    EXPECT_EQ(dir.Read("console"), "-42");
}

} // namespace

namespace {

// A cache file written for the preprocessed text of a source makes Compile link the cached program
// without compiling; DebugMode or another text ignores it.
TEST(QivaScript, ACompiledCodeCacheIsLoadedForTheSameText) {
    TTempDir dir;
    // The compiler rejects this text, so an engine that ends up compiled can only have taken its
    // program from the cache file.
    const std::string source = "@@@ not a script the compiler accepts @@@\n";
    std::unique_ptr<TQivaScript> first(new TQivaScript);
    // This compile fails, but it leaves the hash of the preprocessed text and the table of
    // registered natives, and the cache file needs both.
    first->Compile(source, "cached.qs");
    ASSERT_FALSE(first->Compiled());

    TScriptTables tables = first->Tables(); // the natives every compile registers
    // Note goes behind the built-ins, the position it gets in the engines below. Its address stays
    // null here, and the loading engine supplies the real one.
    tables.Natives.push_back({"Note", "", nullptr, IntSignature(1)});
    TScriptCodeBuilder b = EntryProgram(7);
    // The program comes from the hand-built code, while the natives stay those of the failed
    // compile.
    tables.Labels = b.Tables.Labels;
    tables.Exports = b.Tables.Exports;
    tables.Variables = b.Tables.Variables;
    tables.Fixups = b.Tables.Fixups;
    const std::string code(reinterpret_cast<const char*>(b.E.Data()), b.E.Size());
    // The 4 is the size of the data area, one word for Counter, and is read back as DataSize
    // below.
    ASSERT_TRUE(SaveCompiledCache(dir.File("cached.qsc"), first->SourceHash(), tables, code, 4, true));

    // Each call uses a new engine on the same folder, so only the cache file can carry anything
    // from one to the next.
    auto compile = [&](const std::string& text, const std::string& name, bool debug) {
        std::unique_ptr<TQivaScript> engine(new TQivaScript(dir.Path().string()));
        engine->DebugMode = debug;
        engine->OnRegisterNatives = [](TQivaScript& e) {
            e.AddNative("Note", reinterpret_cast<void*>(&Note));
        };
        engine->Compile(text, name);
        return engine;
    };
    // Only the base name selects the cache file, so a script path in another folder still finds
    // cached.qsc.
    auto cached = compile(source, "other/dir/cached.qs", false);
    ASSERT_TRUE(cached->Compiled()) << cached->ErrorText();
    EXPECT_EQ(cached->CodeBlock().DataSize(), 4u);
    gCalls.clear();
    cached->Run();
    EXPECT_EQ(gCalls, (std::vector<int32_t>{7, 8, 9}));

    // In these three cases the engine falls back on the source text, which the compiler rejects,
    // so passing over the cache shows as a failed compile.
    EXPECT_FALSE(compile(source, "cached.qs", true)->Compiled()) << "DebugMode never loads a cache";
    EXPECT_FALSE(compile(source + " ", "cached.qs", false)->Compiled()) << "another text, another hash";
    EXPECT_FALSE(compile(source, "", false)->Compiled()) << "no file name, no cache";
}

} // namespace
