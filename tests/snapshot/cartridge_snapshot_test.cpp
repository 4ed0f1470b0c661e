// A snapshot carries the cartridge: its image, the bank it shows and its lines, into a machine with
// an empty expansion port; a snapshot without one takes a cartridge out.
#include <gtest/gtest.h>

#include <string>

#include "cartridge/cartridge.h"
#include "common/crt_builder.h"
#include "common/temp_dir.h"
#include "common/test_machine.h"
#include "loaders/cartridge_loader.h"
#include "snapshot/snapshot.h"

TEST(CartridgeSnapshot, TheCartridgeAndItsBankComeAlong) {
    const TTempDir dir("cart");
    std::vector<CrtChip> chips;
    for (uint16_t bank = 0; bank < 4; bank++)
        chips.push_back({bank, 0x8000, std::string(0x2000, char(0xA0 + bank))});
    const std::string crt = dir.Write("ocean.crt", MakeCrt(5, 0, 1, chips));

    TTestMachine saved;
    std::string problem, warning;
    ASSERT_TRUE(AttachCartridge(*saved.Machine, crt, problem)) << problem;
    saved.Cpu->WriteByte(0xDE00, 2); // bank 2 into ROML
    ASSERT_EQ(saved.Cpu->ReadByte(0x8000), 0xA2);
    const std::string withCartridge = SnapshotBytes(*saved.Machine);

    TTestMachine restored;
    const std::string empty = SnapshotBytes(*restored.Machine);
    ASSERT_TRUE(RestoreSnapshot(*restored.Machine, withCartridge, "c.zsn", problem, warning)) << problem;
    ASSERT_TRUE(restored.Machine->Cartridge);
    EXPECT_EQ(restored.Machine->Cartridge->Bank(), 2u);
    EXPECT_EQ(restored.Cpu->ReadByte(0x8000), 0xA2);
    restored.Cpu->WriteByte(0xDE00, 3); // and it switches banks on
    EXPECT_EQ(restored.Cpu->ReadByte(0x9FFF), 0xA3);
    EXPECT_TRUE(SnapshotBytes(*restored.Machine) != withCartridge);

    ASSERT_TRUE(RestoreSnapshot(*restored.Machine, empty, "e.zsn", problem, warning)) << problem;
    EXPECT_FALSE(restored.Machine->Cartridge);
    EXPECT_NE(restored.Cpu->ReadByte(0x8000), 0xA3); // RAM again
}
