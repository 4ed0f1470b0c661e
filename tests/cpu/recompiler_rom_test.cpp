// The real KERNAL and BASIC, recompiled and interpreted: the machine boots to the prompt and runs a
// BASIC program with the same screen and the same program and variable memory either way.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "common/basic_machine.h"
#include "common/rom_env.h"
#include "cpu/recompiler.h"

namespace {

struct TBasicRun {
    bool Ready = false;
    std::string Screen;
    std::vector<uint8_t> ProgramAndVariables; // $0801 up to the end of the arrays
    uint64_t Translations = 0;
};

TBasicRun RunBasic(const std::string& folder, bool interpret) {
    TBasicRun run;
    TBasicMachine b(folder);
    if (!b.Machine) return run;
    TRecompiler* r = b.Machine->CPU->Recompiler;
    if (!r) return run;
    if (interpret) r->AddInterpretWords("ALL");
    if (!b.WaitForPrompt()) return run;
    b.EnterLine("10 S=0:FOR I=1 TO 300:S=S+I*I/7:NEXT");
    b.EnterLine("20 A$=\"\":FOR I=1 TO 10:A$=A$+CHR$(64+I):NEXT");
    b.EnterLine("30 PRINT INT(S);A$;SQR(2)");
    b.EnterLine("40 DIM B(20):FOR I=0 TO 20:B(I)=I*I-I/3:NEXT:PRINT B(20)");
    run.Ready = b.Type("RUN");
    run.Screen = b.ScreenText();
    const uint8_t* ram = b.Ram();
    const uint32_t end = ram[0x31] | ram[0x32] << 8; // end of arrays
    run.ProgramAndVariables.assign(ram + 0x0801, ram + end);
    run.Translations = r->Translations();
    return run;
}

} // namespace

TEST(RecompilerRom, KernalBootsAndBasicRunsAProgramAsInterpreted) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(folder);
    const TBasicRun slow = RunBasic(folder, true);
    const TBasicRun fast = RunBasic(folder, false);
    ASSERT_TRUE(slow.Ready) << slow.Screen;
    ASSERT_TRUE(fast.Ready) << fast.Screen;
    EXPECT_EQ(slow.Screen, fast.Screen);
    EXPECT_TRUE(slow.ProgramAndVariables == fast.ProgramAndVariables);
    EXPECT_NE(fast.Screen.find("**** COMMODORE 64 BASIC V2 ****"), std::string::npos) << fast.Screen;
    EXPECT_NE(fast.Screen.find(" 1292150 ABCDEFGHIJ 1.41421356"), std::string::npos) << fast.Screen;
    EXPECT_NE(fast.Screen.find(" 393.333333"), std::string::npos) << fast.Screen;
    EXPECT_GT(fast.Translations, 1000u); // the KERNAL and BASIC ran from slots
}
