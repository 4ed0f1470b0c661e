// The true drive on its own, without a computer behind the bus: its idle DOS is periodic, and the
// periods a long run skips must leave it exactly where running them step by step does.
#include "common/rom_env.h"
#include "drive/drive1541.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

void ExpectSameDrive(const TDrive1541& a, const TDrive1541& b) {
    EXPECT_EQ(a.Clock(), b.Clock());
    EXPECT_EQ(a.Cpu->PC, b.Cpu->PC);
    EXPECT_EQ(a.Cpu->A, b.Cpu->A);
    EXPECT_EQ(a.Cpu->X, b.Cpu->X);
    EXPECT_EQ(a.Cpu->S, b.Cpu->S);
    EXPECT_EQ(a.Cpu->P, b.Cpu->P);
    EXPECT_TRUE(std::equal(a.Cpu->Ram, a.Cpu->Ram + 2048, b.Cpu->Ram));
    EXPECT_TRUE(a.Via1 == b.Via1);
    EXPECT_TRUE(a.Via2 == b.Via2);
    EXPECT_EQ(a.ComputerInputs(), b.ComputerInputs());
}

TEST(Drive1541, SkippedIdlePeriodsLeaveTheDriveAsRunningThem) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    auto rom = std::make_unique<TDriveRomImage>();
    std::string report;
    ASSERT_TRUE(LoadDriveRomImage(roms, *rom, report)) << report;
    auto once = std::make_unique<TDrive1541>(*rom), stepped = std::make_unique<TDrive1541>(*rom);
    ASSERT_TRUE(once->Cpu && stepped->Cpu);
    // Start-up, then seconds of idle interrupts: in one RunTo, and in steps shorter than a period
    // (15,000 cycles), which never skip. Then ATN from the computer, and on again.
    int64_t at = 0;
    for (auto [until, port] :
         {std::pair<int64_t, uint8_t>{3000000, 0x07}, {3300007, 0x0F}, {6000000, 0x07}}) {
        once->SetComputerPort(port);
        stepped->SetComputerPort(port);
        once->RunTo(until);
        for (; at < until; at = std::min(at + 1000, until))
            stepped->RunTo(at);
        stepped->RunTo(until);
        SCOPED_TRACE(until);
        ExpectSameDrive(*once, *stepped);
    }
    EXPECT_EQ(once->WakeCycle(), INT64_MAX) << "periodic: nothing but the computer wakes it";
}

} // namespace
