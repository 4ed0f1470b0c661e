// Two machines in one process share nothing: each has its own RAM, ROM copies and translations, its
// own key feed, serial bus and disk drive. They run interleaved, one raster line each in turn, at
// different programs, and each ends with its own results only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/basic_machine.h"
#include "common/temp_dir.h"
#include "cpu/cpu.h"

namespace {

// Runs both machines a raster line each in turn until both wait at the prompt (or about 40 emulated
// seconds have passed).
bool RunBothToPrompt(TBasicMachine& a, TBasicMachine& b) {
    a.RunLines(2 * 624); // the typed lines reach their KERNAL buffers first
    b.RunLines(2 * 624);
    for (int line = 0; line < 2000 * 312; ++line) {
        a.RunLines(1);
        b.RunLines(1);
        if (line % 312 == 0 && a.AtPrompt() && b.AtPrompt()) return true;
    }
    return false;
}

bool TypeInBoth(TBasicMachine& a, const std::string& lineA, TBasicMachine& b, const std::string& lineB) {
    a.Machine->KeyFeed.KernalKeys += lineA + "\r";
    b.Machine->KeyFeed.KernalKeys += lineB + "\r";
    return RunBothToPrompt(a, b);
}

bool ScreenHas(const TBasicMachine& m, const std::string& text) {
    return m.ScreenText().find(text) != std::string::npos;
}

} // namespace

TEST(TwoMachines, RunInterleavedWithoutDisturbingEachOther) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    TTempDir scratch("two_machines");
    ASSERT_TRUE(scratch.Ok());
    TWorkingDirectory inScratch(scratch.Path()); // NEW makes its image in the current folder
    TBasicMachine a(roms), b(roms);
    ASSERT_TRUE(a.Machine && b.Machine) << a.Error << b.Error;
    ASSERT_TRUE(a.WaitForPrompt() && b.WaitForPrompt());

    // Each formats a disk of its own through its own bus and drive.
    ASSERT_TRUE(TypeInBoth(a, "OPEN1,8,15,\"N:ALPHA,AA\":CLOSE1", b, "OPEN1,8,15,\"N:BETA,BB\":CLOSE1"));
    EXPECT_EQ(a.Machine->Drive.ImageName, "ALPHA.D64");
    EXPECT_EQ(b.Machine->Drive.ImageName, "BETA.D64");

    // A sums in BASIC; B runs machine code (translated) that writes 0-255 to $C100-$C1FF:
    // LDX #0; TXA; STA $C100,X; INX; BNE -7; RTS.
    const uint8_t code[] = {0xA2, 0x00, 0x8A, 0x9D, 0x00, 0xC1, 0xE8, 0xD0, 0xF9, 0x60};
    std::copy(std::begin(code), std::end(code), b.Ram() + 0xC000);
    const uint8_t untouched = a.Ram()[0xC100 + 77];
    ASSERT_TRUE(
        TypeInBoth(a, "S=0:FORI=1TO200:S=S+I:NEXT:PRINT\"SUM\"S", b, "SYS49152:PRINT\"PEEK\"PEEK(49485)"));
    EXPECT_TRUE(ScreenHas(a, "SUM 20100")) << a.ScreenText();
    EXPECT_TRUE(ScreenHas(b, "PEEK 77")) << b.ScreenText();
    EXPECT_FALSE(ScreenHas(a, "PEEK")) << a.ScreenText();
    EXPECT_FALSE(ScreenHas(b, "SUM")) << b.ScreenText();
    EXPECT_EQ(a.Ram()[0xC100 + 77], untouched);
    EXPECT_NE(std::memcmp(a.Ram() + 0xC000, code, sizeof code), 0); // B's code is not in A's RAM

    // Both list their own directories at the same time.
    ASSERT_TRUE(TypeInBoth(a, "LOAD\"$\",8", b, "LOAD\"$\",8"));
    ASSERT_TRUE(TypeInBoth(a, "LIST", b, "LIST"));
    EXPECT_TRUE(ScreenHas(a, "\"ALPHA")) << a.ScreenText();
    EXPECT_TRUE(ScreenHas(b, "\"BETA")) << b.ScreenText();
    EXPECT_FALSE(ScreenHas(a, "BETA")) << a.ScreenText();
    EXPECT_FALSE(ScreenHas(b, "ALPHA")) << b.ScreenText();
}
