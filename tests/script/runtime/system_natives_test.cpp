// Files through the natives, memory blocks, the tick count and starting processes.
#include "common/temp_dir.h"
#include "runtime_fixture.h"
#include "script/runtime/builtin_natives.h"
#include "support/host_time.h"

#include <filesystem>

namespace {

class SystemNatives : public RuntimeTest {
  protected:
    // A script string holding a file name; released at the end of the test.
    uint32_t Name(const std::string& text) {
        uint32_t s = Str(text);
        Names.push_back(s);
        return s;
    }
    void TearDown() override {
        for (uint32_t s : Names)
            RTL_STRING_DECREASE(s);
        RuntimeTest::TearDown();
    }
    TTempDir Dir;
    std::vector<uint32_t> Names;
};

TEST_F(SystemNatives, WriteAndReadAFile) {
    uint32_t name = Name(Dir.File("data.txt"));
    uint32_t f = NativeFileCreate(name);
    ASSERT_NE(f, 0u);
    EXPECT_TRUE(IsLowAddress(reinterpret_cast<void*>(uintptr_t(f))));
    auto* buffer = static_cast<char*>(LowAlloc(16));
    std::memcpy(buffer, "head", 4);
    EXPECT_EQ(NativeFileWrite(f, AddressOf(buffer), 4), 4);
    uint32_t line = Str("line one");
    NativeFileWriteLine(f, line);
    NativeFileWriteLine(f, 0); // an empty line
    RTL_STRING_DECREASE(line);
    EXPECT_EQ(NativeFilePosition(f), 16);
    EXPECT_EQ(NativeFileSize(f), 16);
    EXPECT_EQ(NativeFileEof(f), 1);
    NativeFileClose(f);
    EXPECT_EQ(Dir.Read("data.txt"), "headline one\r\n\r\n");

    f = NativeFileOpen(name); // existing file: contents kept
    ASSERT_NE(f, 0u);
    EXPECT_EQ(NativeFileSize(f), 16);
    EXPECT_EQ(NativeFileEof(f), 0);
    std::memset(buffer, 0, 16);
    EXPECT_EQ(NativeFileRead(f, AddressOf(buffer), 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "head");
    EXPECT_EQ(Take(NativeFileReadLine(f)), "line one");
    EXPECT_EQ(NativeFileReadLine(f), 0u); // the empty line
    EXPECT_EQ(NativeFileEof(f), 1);
    EXPECT_EQ(NativeFileRead(f, AddressOf(buffer), 4), 0);
    EXPECT_EQ(NativeFileSeek(f, 2), 2);
    EXPECT_EQ(NativeFileRead(f, AddressOf(buffer), 100), 14);
    EXPECT_EQ(NativeFileSeek(f, 4), 4);
    std::memcpy(buffer, "LINE", 4);
    EXPECT_EQ(NativeFileWrite(f, AddressOf(buffer), 4), 4); // read and write on one handle
    NativeFileClose(f);
    EXPECT_EQ(Dir.Read("data.txt"), "headLINE one\r\n\r\n");

    // fileopen creates a missing file; filecreate truncates.
    uint32_t fresh = Name(Dir.File("new.bin"));
    f = NativeFileOpen(fresh);
    ASSERT_NE(f, 0u);
    EXPECT_TRUE(std::filesystem::exists(Dir.File("new.bin")));
    NativeFileClose(f);
    f = NativeFileCreate(name);
    EXPECT_EQ(NativeFileSize(f), 0);
    NativeFileClose(f);
    LowFree(buffer);
}

TEST_F(SystemNatives, BadHandlesAreIgnored) {
    // Unopenable names give no handle.
    EXPECT_EQ(NativeFileOpen(0), 0u);
    EXPECT_EQ(NativeFileOpen(Name(Dir.File("missing/dir/x"))), 0u);
    EXPECT_EQ(NativeFileCreate(Name(Dir.Path().string())), 0u); // a folder

    uint32_t f = NativeFileCreate(Name(Dir.File("h.txt")));
    ASSERT_NE(f, 0u);
    NativeFileClose(f);
    // Handle 0, a closed handle and an address that was never a handle.
    auto* buffer = static_cast<char*>(LowAlloc(8));
    for (uint32_t h : {0u, f, AddressOf(buffer)}) {
        EXPECT_EQ(NativeFileSeek(h, 0), 0);
        EXPECT_EQ(NativeFilePosition(h), 0);
        EXPECT_EQ(NativeFileSize(h), 0);
        EXPECT_EQ(NativeFileEof(h), 0);
        EXPECT_EQ(NativeFileRead(h, AddressOf(buffer), 8), 0);
        EXPECT_EQ(NativeFileWrite(h, AddressOf(buffer), 8), 0);
        EXPECT_EQ(NativeFileReadLine(h), 0u);
        NativeFileWriteLine(h, 0);
        NativeFileClose(h); // twice for f: ignored
    }
    LowFree(buffer);
}

TEST_F(SystemNatives, MemoryBlocks) {
    uint32_t p = NativeGetMem(100);
    ASSERT_NE(p, 0u);
    EXPECT_TRUE(IsLowAddress(reinterpret_cast<void*>(uintptr_t(p)), 100));
    std::memset(reinterpret_cast<void*>(uintptr_t(p)), 0xAB, 100);
    EXPECT_EQ(NativeGetMem(0), 0u);
    EXPECT_EQ(NativeGetMem(-5), 0u);
    NativeFreeMem(p);
    NativeFreeMem(p); // already freed: ignored
    NativeFreeMem(0);
}

TEST_F(SystemNatives, TickCount) {
    uint32_t a = NativeGetTickCount();
    SleepMs(20);
    uint32_t b = NativeGetTickCount();
    EXPECT_GE(b - a, 20u);
    EXPECT_LT(b - a, 2000u);
    EXPECT_LE(GetTickCount() - b, 2000u);
}

TEST_F(SystemNatives, ExecStartsAProgramAndWaits) {
    std::string marker = Dir.File("marker");
    // A program with parameters; the quoted word keeps its blank.
    EXPECT_EQ(NativeExec(Name("touch"), Name("\"" + marker + "\" \"" + marker + " two\"")), 1);
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_TRUE(std::filesystem::exists(marker + " two"));
    // A program that fails still started.
    EXPECT_EQ(NativeExec(Name("false"), 0), 1);
    // An empty name runs the parameter as a shell command; the call waits for it.
    std::string out = Dir.File("shell.txt");
    EXPECT_EQ(NativeExec(0, Name("sleep 0.2; echo done > '" + out + "'")), 1);
    EXPECT_EQ(Dir.Read("shell.txt"), "done\n");
}

TEST_F(SystemNatives, ExecOfAMissingProgramFails) {
    EXPECT_EQ(NativeExec(Name(Dir.File("no-such-program")), 0), 0);
    EXPECT_EQ(NativeExec(Name("zantrix-no-such-program-on-path"), Name("x")), 0);
    EXPECT_EQ(NativeExec(Name(Dir.Path().string()), 0), 0); // a folder is no program
}

} // namespace
