#include "script/cache/compiled_cache.h"

#include "common/temp_dir.h"
#include "script/cache/aplib.h"
#include "support/crc32.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A cache file without its checksum (the last 4 bytes), and bytes with the checksum appended: a
// changed file sealed again reaches the check that a case is about.
std::string Unsealed(const std::string& file) {
    return file.substr(0, file.size() - 4);
}
std::string Sealed(std::string bytes) {
    return SealCompiledCache(std::move(bytes));
}

TRoutineSignature Signature(bool stdcall, std::vector<TRoutineParameter> parameters,
                            bool returnsFloat = false) {
    return {true, stdcall, returnsFloat, std::move(parameters)};
}

// A small compiled program: 40 code bytes, an 8-byte data area and one of everything.
struct TProgram {
    TScriptTables Tables;
    std::string Code;
    uint32_t DataSize = 8;

    TProgram() {
        for (int i = 0; i < 40; ++i)
            Code.push_back(char(0x90 + i));
        Code += std::string(DataSize, '\0');
        TScriptTables& t = Tables;
        t.Natives = {{"Peek", "N1", nullptr, Signature(true, {{4, false}})},
                     {"SetVolume", "N2", nullptr, Signature(false, {{4, true}, {1, false}}, true)},
                     {"Unused", "", nullptr, {}}};
        t.Imports = {{"Beep", "I1", "libbeep.so", "beep", Signature(true, {{2, false}})}};
        t.Imports[0].Signature.ReturnsPointer = t.Imports[0].Signature.ReturnsText = true;
        t.Exports = {{"$start", 0}, {"$main", 10}, {"Point.Move", 20}};
        t.Variables = {{"counter", 40}, {"last", 44}};
        t.Labels = {{"L1", 0}, {"L2", 30}, {"end", 48}};
        t.Fixups = {{kFixupRelativeLabel, "L2", 5, 0},
                    {kFixupRelativeNative, "Peek", 12, 0},
                    {kFixupAbsoluteLabel, "counter", 17, 4},
                    {kFixupRelativeImport, "Beep", 25, -8},
                    {kFixupEngine, "", 36, 0}};
        t.OutputBlocks = {"first block\r\n", ""};
        t.Statements = {{0, 3}, {10, 17}, {30, 90}};
    }

    // The natives as the engine has them registered before a compile: names and addresses only.
    std::vector<TNativeEntry> Registered() const {
        std::vector<TNativeEntry> natives;
        for (const TNativeEntry& n : Tables.Natives)
            natives.push_back({n.Name, "", nullptr, {}});
        return natives;
    }
    std::string File(bool compress, uint32_t hash = 0xC0FFEE) const {
        return EncodeCompiledCache(hash, Tables, Code, DataSize, compress);
    }
};

void ExpectSameSignature(const TRoutineSignature& a, const TRoutineSignature& b) {
    EXPECT_EQ(a.Declared, b.Declared);
    EXPECT_EQ(a.StdCall, b.StdCall);
    EXPECT_EQ(a.ReturnsFloat, b.ReturnsFloat);
    EXPECT_EQ(a.ReturnsPointer, b.ReturnsPointer);
    EXPECT_EQ(a.ReturnsText, b.ReturnsText);
    ASSERT_EQ(a.Parameters.size(), b.Parameters.size());
    for (size_t i = 0; i < a.Parameters.size(); ++i) {
        EXPECT_EQ(a.Parameters[i].Size, b.Parameters[i].Size);
        EXPECT_EQ(a.Parameters[i].IsFloat, b.Parameters[i].IsFloat);
    }
}

void ExpectLoaded(const TProgram& p, const TScriptTables& t, const std::string& code, uint32_t dataSize) {
    EXPECT_EQ(code, p.Code);
    EXPECT_EQ(dataSize, p.DataSize);
    ASSERT_EQ(t.Natives.size(), p.Tables.Natives.size());
    for (const TNativeEntry& want : p.Tables.Natives) {
        auto got =
            std::find_if(t.Natives.begin(), t.Natives.end(), [&](auto& n) { return n.Name == want.Name; });
        ASSERT_NE(got, t.Natives.end());
        EXPECT_EQ(got->Label, want.Label);
        ExpectSameSignature(got->Signature, want.Signature);
    }
    ASSERT_EQ(t.Imports.size(), 1u);
    EXPECT_EQ(t.Imports[0].LibraryFileName, "libbeep.so");
    EXPECT_EQ(t.Imports[0].RoutineName, "beep");
    ExpectSameSignature(t.Imports[0].Signature, p.Tables.Imports[0].Signature);
    ASSERT_EQ(t.Exports.size(), 3u);
    EXPECT_EQ(t.Exports[2].Name, "Point.Move");
    EXPECT_EQ(t.Exports[2].Address, 20u);
    ASSERT_EQ(t.Variables.size(), 2u);
    EXPECT_EQ(t.Variables[1].Address, 44u);
    ASSERT_EQ(t.Labels.size(), 3u);
    EXPECT_EQ(t.Labels[2].Offset, 48u);
    ASSERT_EQ(t.Fixups.size(), 5u);
    EXPECT_EQ(t.Fixups[3].Kind, kFixupRelativeImport);
    EXPECT_EQ(t.Fixups[3].Target, "Beep");
    EXPECT_EQ(t.Fixups[3].Position, 25u);
    EXPECT_EQ(t.Fixups[3].Addend, -8);
    EXPECT_EQ(t.OutputBlocks, p.Tables.OutputBlocks);
    ASSERT_EQ(t.Statements.size(), 3u);
    EXPECT_EQ(t.Statements[2].Code, 30u);
    EXPECT_EQ(t.Statements[2].Text, 90u);
}

TEST(CompiledCache, SavedAndLoadedPlainAndCompressed) {
    TTempDir dir;
    TProgram p;
    for (bool compress : {false, true}) {
        std::string path = dir.File(compress ? "c.qsc" : "p.qsc");
        ASSERT_TRUE(SaveCompiledCache(path, 0xC0FFEE, p.Tables, p.Code, p.DataSize, compress));
        TScriptTables t;
        t.Natives = p.Registered();
        std::reverse(t.Natives.begin(), t.Natives.end()); // found by name, not by place
        std::string code = "stale";
        uint32_t dataSize = 99;
        ASSERT_TRUE(LoadCompiledCache(path, 0xC0FFEE, t, code, dataSize)) << compress;
        ExpectLoaded(p, t, code, dataSize);
    }
    // The compressed file is the plain one's header with the body as a size and an aPLib block.
    std::string plain = Unsealed(p.File(false)), packed = Unsealed(p.File(true));
    EXPECT_EQ(packed.substr(0, 12), plain.substr(0, 12));
    EXPECT_EQ(plain[12], 0);
    EXPECT_EQ(packed[12], 1);
    std::string body;
    ASSERT_TRUE(AplibDecompress(packed.substr(17), body));
    EXPECT_EQ(body, plain.substr(13));

    // A file written before statement starts were kept (it ends after the signatures) loads without them.
    const std::string older = Sealed(plain.substr(0, plain.size() - (8 + 3 * 8)));
    TScriptTables t;
    t.Natives = p.Registered();
    std::string code;
    uint32_t dataSize = 0;
    ASSERT_TRUE(DecodeCompiledCache(older, 0xC0FFEE, t, code, dataSize));
    EXPECT_TRUE(t.Statements.empty());
    EXPECT_EQ(code, p.Code);
}

TEST(CompiledCache, FileLayout) {
    TProgram p;
    std::string f = p.File(false, 0x11223344);
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(f[at])) | uint32_t(uint8_t(f[at + 1])) << 8 |
               uint32_t(uint8_t(f[at + 2])) << 16 | uint32_t(uint8_t(f[at + 3])) << 24;
    };
    EXPECT_EQ(f.substr(0, 4), "QSCF");
    EXPECT_EQ(u32(4), 5u);
    EXPECT_EQ(u32(8), 0x11223344u);
    // code size, data size, exports, variables, labels, fix-ups, natives, imports, output blocks
    const uint32_t fields[] = {40, 8, 3, 2, 3, 5, 3, 1, 2, 0xFFFFFFFF, 0xFFFFFFFF};
    for (size_t i = 0; i < std::size(fields); ++i)
        EXPECT_EQ(u32(13 + 4 * i), fields[i]) << i;
    EXPECT_EQ(f.substr(57, 40), p.Code.substr(0, 40));
    // The first export: text "$start", offset 0.
    EXPECT_EQ(u32(97), 6u);
    EXPECT_EQ(f.substr(101, 6), "$start");
    EXPECT_EQ(u32(107), 0u);
    // Last, the CRC-32 of everything before it.
    EXPECT_EQ(u32(f.size() - 4), Crc32(f.data(), f.size() - 4));
}

TEST(CompiledCache, LongNamesAreCut) {
    TProgram p;
    p.Tables.Exports[0].Name = std::string(300, 'e');
    p.Tables.Fixups[0].Target = std::string(256, 'L');
    p.Tables.OutputBlocks[0] = std::string(1000, 'o'); // output blocks are kept whole
    TScriptTables t;
    t.Natives = p.Registered();
    std::string code;
    uint32_t dataSize;
    ASSERT_TRUE(DecodeCompiledCache(p.File(true), 0xC0FFEE, t, code, dataSize));
    EXPECT_EQ(t.Exports[0].Name, std::string(255, 'e'));
    EXPECT_EQ(t.Fixups[0].Target, std::string(255, 'L'));
    EXPECT_EQ(t.OutputBlocks[0].size(), 1000u);
}

TEST(CompiledCache, RejectionsLeaveEverythingAsItWas) {
    TProgram p;
    auto variant = [&](auto change, bool compress = false) {
        TProgram q;
        change(q);
        return q.File(compress);
    };
    auto nativeSet = [&](std::vector<std::string> names) {
        std::vector<TNativeEntry> natives;
        for (auto& n : names)
            natives.push_back({n, "", nullptr, {}});
        return natives;
    };
    std::string plain = p.File(false), packed = p.File(true);
    auto patch = [](const std::string& f, size_t at, std::string bytes) {
        return Sealed(Unsealed(f).replace(at, bytes.size(), bytes));
    };
    auto flip = [](std::string f, size_t at) {
        f[at] = char(f[at] ^ 0x01);
        return f;
    };
    struct Case {
        const char* name;
        std::string file;
        std::vector<TNativeEntry> natives;
    } cases[] = {
        {"checksum", flip(plain, plain.size() - 1), {}},
        {"a code byte, not sealed again", flip(plain, 60), {}},
        {"a compressed byte, not sealed again", flip(packed, 30), {}},
        {"version 1 without a checksum", Unsealed(patch(plain, 4, "\x01")), {}},
        {"tag", patch(plain, 0, "QSCG"), {}},
        {"version 2, the data area right behind the code", patch(plain, 4, "\x02"), {}},
        {"version 3, x87 float code", patch(plain, 4, "\x03"), {}},
        {"version 4, integer code before its operand forms", patch(plain, 4, "\x04"), {}},
        {"a later version", patch(plain, 4, "\x06"), {}},
        {"source hash", p.File(false, 0xC0FFEF), {}},
        {"compression flag", patch(plain, 12, "\x02"), {}},
        {"trailing byte", Sealed(Unsealed(plain) + "x"), {}},
        {"compressed trailing byte", Sealed(Unsealed(packed) + "x"), {}},
        {"compressed block size", patch(packed, 13, "\xFF"), {}},
        {"compressed block shorter than declared", patch(packed, 20, "\x01"), {}},
        {"code size past the body", patch(plain, 13, "\xFF\xFF\xFF\x00"), {}},
        {"data area above the bound", patch(plain, 17, std::string("\x01\x00\x00\x04", 4)), {}},
        {"body declared above the bound", patch(packed, 17, std::string("\x01\x00\x00\x04", 4)), {}},
        {"export count", patch(plain, 21, "\x04"), {}},
        {"export offset beyond the code buffer",
         variant([](TProgram& q) { q.Tables.Exports[1].Address = 49; }),
         {}},
        {"variable offset", variant([](TProgram& q) { q.Tables.Variables[0].Address = 4096; }), {}},
        {"label offset", variant([](TProgram& q) { q.Tables.Labels[0].Offset = 0xFFFFFFFF; }), {}},
        {"fix-up field past the end", variant([](TProgram& q) { q.Tables.Fixups[2].Position = 45; }), {}},
        {"fix-up position wraps", variant([](TProgram& q) { q.Tables.Fixups[2].Position = 0xFFFFFFFE; }), {}},
        {"fix-up kind", variant([](TProgram& q) { q.Tables.Fixups[0].Kind = 7; }, true), {}},
        {"parameter size 0",
         variant([](TProgram& q) { q.Tables.Natives[0].Signature.Parameters[0].Size = 0; }),
         {}},
        {"parameter size",
         variant([](TProgram& q) { q.Tables.Imports[0].Signature.Parameters[0].Size = 1u << 21; }),
         {}},
        {"one native more registered", plain, nativeSet({"Peek", "SetVolume", "Unused", "Poke"})},
        {"one native fewer registered", plain, nativeSet({"Peek", "SetVolume"})},
        {"a stored native not registered", plain, nativeSet({"Peek", "SetVolume", "Poke"})},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        TScriptTables t;
        t.Natives = c.natives.empty() ? p.Registered() : c.natives;
        t.OutputBlocks = {"the host's"};
        TScriptTables before = t;
        std::string code = "kept";
        uint32_t dataSize = 7;
        EXPECT_FALSE(DecodeCompiledCache(c.file, 0xC0FFEE, t, code, dataSize)) << c.name;
        EXPECT_EQ(code, "kept") << c.name;
        EXPECT_EQ(dataSize, 7u) << c.name;
        EXPECT_EQ(t.OutputBlocks, before.OutputBlocks) << c.name;
        EXPECT_TRUE(t.Exports.empty() && t.Fixups.empty() && t.Imports.empty()) << c.name;
        for (const TNativeEntry& n : t.Natives)
            EXPECT_EQ(n.Label, "") << c.name;
    }
    // Every truncation of both forms is rejected.
    for (const std::string& f : {plain, packed})
        for (size_t n = 0; n < f.size(); ++n) {
            TScriptTables t;
            t.Natives = p.Registered();
            std::string code;
            uint32_t dataSize = 0;
            EXPECT_FALSE(DecodeCompiledCache(f.substr(0, n), 0xC0FFEE, t, code, dataSize)) << n;
        }
}

// Single damaged bytes anywhere are refused by the checksum. Sealed again (altered by someone who
// recomputes the checksum), they are either rejected or a cache whose every offset stays in the
// buffer.
TEST(CompiledCache, DamagedBytesNeverEscapeTheCodeBuffer) {
    TProgram p;
    for (bool compress : {false, true}) {
        std::string f = p.File(compress);
        for (size_t i = 0; i < f.size(); ++i)
            for (uint8_t x : {0x01, 0x80, 0xFF}) {
                std::string damaged = f;
                damaged[i] = char(damaged[i] ^ x);
                TScriptTables t;
                t.Natives = p.Registered();
                std::string code;
                uint32_t dataSize = 0;
                EXPECT_FALSE(DecodeCompiledCache(damaged, 0xC0FFEE, t, code, dataSize)) << i;
                if (i + 4 >= f.size()) continue; // the checksum itself
                if (!DecodeCompiledCache(Sealed(Unsealed(damaged)), 0xC0FFEE, t, code, dataSize)) continue;
                EXPECT_LE(dataSize, code.size());
                for (const TFixupEntry& fx : t.Fixups) {
                    EXPECT_LE(fx.Position + uint64_t(4), code.size()) << i;
                    EXPECT_LE(fx.Kind, kFixupEngine);
                }
                for (const TLabelEntry& l : t.Labels)
                    EXPECT_LE(l.Offset, code.size());
                for (const auto* list : {&t.Exports, &t.Variables})
                    for (const TSymbolAddress& s : *list)
                        EXPECT_LE(s.Address, code.size());
            }
    }
}

TEST(CompiledCache, FilesAndArguments) {
    TTempDir dir;
    TProgram p;
    TScriptTables t;
    t.Natives = p.Registered();
    std::string code;
    uint32_t dataSize = 0;
    EXPECT_FALSE(LoadCompiledCache(dir.File("missing.qsc"), 0xC0FFEE, t, code, dataSize));
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.qsc"))); // not created by looking
    EXPECT_FALSE(LoadCompiledCache("", 0xC0FFEE, t, code, dataSize));
    EXPECT_FALSE(LoadCompiledCache(dir.Path().string(), 0xC0FFEE, t, code, dataSize)); // a folder
    EXPECT_FALSE(SaveCompiledCache("", 1, p.Tables, p.Code, p.DataSize, true));
    EXPECT_FALSE(SaveCompiledCache(dir.File("no/such/folder.qsc"), 1, p.Tables, p.Code, p.DataSize, true));

    // Arguments the format cannot hold are refused, not written.
    EXPECT_FALSE(
        SaveCompiledCache(dir.File("a.qsc"), 1, p.Tables, p.Code, uint32_t(p.Code.size() + 1), true));
    TProgram linked;
    linked.Tables.Exports[0].Address = 0x100000000ull;
    EXPECT_FALSE(SaveCompiledCache(dir.File("a.qsc"), 1, linked.Tables, linked.Code, linked.DataSize, true));
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.qsc")));

    // A read-only, hidden-by-permissions cache file is made readable and writable, then read.
    std::string path = dir.File("ro.qsc");
    ASSERT_TRUE(SaveCompiledCache(path, 0xC0FFEE, p.Tables, p.Code, p.DataSize, true));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    ASSERT_TRUE(LoadCompiledCache(path, 0xC0FFEE, t, code, dataSize));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0600, 0600u);
    // Saving again truncates the longer file that was there.
    TProgram small;
    small.Tables = {};
    small.Code = "\xC3";
    small.DataSize = 0;
    ASSERT_TRUE(SaveCompiledCache(path, 5, small.Tables, small.Code, 0, false));
    EXPECT_EQ(std::filesystem::file_size(path),
              13u + 44 + 1 + 4 + 8 + 4); // the statements part: tag, count 0
    TScriptTables none;
    ASSERT_TRUE(LoadCompiledCache(path, 5, none, code, dataSize));
    EXPECT_EQ(code, "\xC3");
}

} // namespace
