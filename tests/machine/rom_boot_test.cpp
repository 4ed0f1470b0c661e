// The machine on the real Commodore ROM images.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/machine_ptr.h"
#include "common/rom_env.h"
#include "common/screen_text.h"
#include "cpu/cpu.h"
#include "machine/c64_core.h"
#include "support/rom_images.h"

TEST(RomBoot, ResetPatchesTheKernalAndStartsAtTheResetVector) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(folder);
    std::string report;
    TMachinePtr machine = MachineOnRoms(folder, report);
    ASSERT_TRUE(machine) << report;
    TC64Core& m = *machine;
    auto pristine = std::make_unique<TRomImages>();
    ASSERT_TRUE(LoadRomImages(folder, *pristine, report)) << report;
    const TRomImages& roms = *pristine;
    m.KernalRom[0x0100] = 0x55; // a store into the copy lasts only until the next reset
    m.Reset();

    struct {
        uint16_t Address;
        uint8_t Byte;
    } const patches[] = {{0xED40, 0xF2}, {0xED41, 0x00}, {0xED23, 0xF2}, {0xED24, 0x01}, {0xED36, 0xF2},
                         {0xED37, 0x02}, {0xEE13, 0xF2}, {0xEE14, 0x03}, {0xEDEF, 0x60}, {0xEDBE, 0x60},
                         {0xEDCC, 0x60}, {0xEE03, 0x60}, {0xF841, 0xF2}, {0xF842, 0x43}, {0xE1DA, 0x08}};
    for (const auto& p : patches)
        EXPECT_EQ(m.KernalRom[p.Address - 0xE000], p.Byte) << std::hex << p.Address;
    EXPECT_EQ(m.KernalRom[0x0100], roms.Kernal[0x0100]);
    EXPECT_EQ(m.KernalRom[0x1DAA], roms.Kernal[0x1DAA]); // untouched elsewhere

    const uint16_t vector = uint16_t(roms.Kernal[0x1FFC] | roms.Kernal[0x1FFD] << 8);
    EXPECT_EQ(vector, 0xFCE2);
    EXPECT_EQ(m.CPU->PC, vector);
    EXPECT_EQ(m.CPU->S, 0xFF);
    EXPECT_EQ(m.CPU->P, 0x20);
    // Power-on pattern: 64 bytes of $00, then 64 of $FF.
    EXPECT_EQ(m.CPU->Ram[0x1000], 0x00);
    EXPECT_EQ(m.CPU->Ram[0x1040], 0xFF);
    EXPECT_EQ(m.CPU->Ram[0x107F], 0xFF);
    EXPECT_EQ(m.CPU->Ram[0x1080], 0x00);
}

TEST(RomBoot, KernalAndBasicStartUpUnderTheInterpreter) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(folder);
    std::string report;
    TMachinePtr machine = MachineOnRoms(folder, report);
    ASSERT_TRUE(machine) << report;
    TC64Core& m = *machine;
    for (int line = 0; line < 312 * 150; line++)
        m.RunLine(); // three seconds
    EXPECT_EQ(m.CPU->Halted, 0);
    const std::string screen(reinterpret_cast<const char*>(m.CPU->Ram + 0x400), 40 * 6);
    EXPECT_NE(screen.find(ScreenCodes("**** COMMODORE 64 BASIC V2 ****")), std::string::npos);
    EXPECT_NE(screen.find(ScreenCodes("38911 BASIC BYTES FREE")), std::string::npos);
    EXPECT_NE(screen.find(ScreenCodes("READY.")), std::string::npos);
}

TEST(RomBoot, TheJiffyClockKeepsTheKernalTimersRate) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(folder);
    std::string report;
    TMachinePtr machine = MachineOnRoms(folder, report);
    ASSERT_TRUE(machine) << report;
    TC64Core& m = *machine;
    constexpr int kFrame = 312;
    for (int line = 0; line < kFrame * 150; line++)
        m.RunLine(); // at READY. with the display on: bad lines take cycles from the processor
    const uint8_t* ram = m.CPU->Ram;
    auto jiffies = [ram] { return int(ram[0xA0]) << 16 | int(ram[0xA1]) << 8 | int(ram[0xA2]); };
    const int start = jiffies();
    for (int line = 0; line < kFrame * 500; line++)
        m.RunLine();
    // Timer A's latch of 16,421 gives a jiffy every 16,422 cycles: 598.5 in 500 frames of 19,656.
    EXPECT_NEAR(jiffies() - start, 500.0 * kFrame * 63 / 16422, 1.0);
}
