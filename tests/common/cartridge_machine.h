// A machine on the real ROMs for cartridge tests: images attached through the loader (which
// resets), lines run, RAM read. Skips without ROM images (fails with ZANTRIX_REQUIRE_ROMS=1).
#pragma once
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "common/machine_ptr.h"
#include "common/rom_env.h"
#include "common/temp_dir.h"
#include "cpu/cpu.h"
#include "loaders/cartridge_loader.h"
#include "machine/c64_core.h"

// The ROML header of an 8K or 16K cartridge: cold and warm start vectors, then "CBM80".
inline const std::string kAutostartHeader = " DW cold\n DW cold\n DB $C3,$C2,$CD,$38,$30\n";

struct TCartridgeMachine : ::testing::Test {
    TMachinePtr machine;
    TTempDir dir;
    void SetUp() override {
        const std::string roms = RomFolderFromEnvironment();
        if (roms.empty()) {
            if (RomsRequired()) FAIL() << "ZANTRIX_ROMS is not set";
            GTEST_SKIP() << "no ROM images (set ZANTRIX_ROMS)";
        }
        std::string report;
        machine = MachineOnRoms(roms, report);
        ASSERT_TRUE(machine) << report;
    }
    void RunLines(int lines) {
        for (int i = 0; i < lines; i++)
            machine->RunLine();
    }
    // Attaches the image (which resets the machine) and runs it for a few frames.
    void Run(const std::string& crt, int lines = 3000) {
        std::string problem;
        ASSERT_TRUE(AttachCartridge(*machine, dir.Write("test.crt", crt), problem)) << problem;
        RunLines(lines);
    }
    uint8_t Ram(uint16_t address) const { return machine->CPU->Ram[address]; }
};
