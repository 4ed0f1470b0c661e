// The window's quick snapshot keys on the machine C64: Alt+F10 saves, Alt+F9 loads back.
#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "common/test_machine.h"
#include "host/quick_snapshot.h"
#include "machine/key_map.h"
#include "machine/keyboard.h"

TEST(QuickSnapshot, TheKeysSaveAndLoadTheNamedFile) {
    const TTempDir dir("quick");
    TTestMachine t;
    t.Machine->Commands.SaveSnapshot = SaveQuickSnapshot;
    t.Machine->Commands.LoadSnapshot = LoadQuickSnapshot;
    SetQuickSnapshotFile(dir.File("q.zsn"));
    t.Cpu->Ram[0x4000] = 0x11;
    InputCodeDown(*t.Machine, kCmdSaveSnapshot);
    EXPECT_FALSE(ReadWholeFile(dir.File("q.zsn")).empty());
    t.Cpu->Ram[0x4000] = 0x22;
    InputCodeDown(*t.Machine, kCmdLoadSnapshot);
    EXPECT_EQ(t.Cpu->Ram[0x4000], 0x11);
    SetQuickSnapshotFile("");
    EXPECT_NE(QuickSnapshotFile().find("zantrix/quick.zsn"), std::string::npos);
}
