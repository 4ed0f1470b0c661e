#include <gtest/gtest.h>

#include <string>

#include "common/temp_dir.h"
#include "common/test_machine.h"
#include "media/d64_bam.h"
#include "monitor/monitor.h"
#include "monitor/text_monitor.h"
#include "video/vic.h"

namespace {

// $1000: LDX #0 / loop: INX / STX $0400 / JSR $1100 / JMP loop;  $1100: INY / RTS
struct TSession {
    TTestMachine T;
    TMonitor Monitor{*T.Machine};
    TTextMonitor Text{Monitor};
    TSession() {
        T.Poke(kTestCode, {0xA2, 0x00, 0xE8, 0x8E, 0x00, 0x04, 0x20, 0x00, 0x11, 0x4C, 0x02, 0x10});
        T.Poke(0x1100, {0xC8, 0x60});
        Monitor.Stop();
    }
    // Runs a command; one that runs the machine on returns where it stopped.
    std::string Run(const std::string& line) {
        std::string out = Text.Execute(line);
        if (Text.Running && Monitor.RunUntilStopped(50)) out += Text.StopText();
        return out;
    }
};

} // namespace

// Every command on the known program: what it prints, or what it leaves behind.
TEST(TextMonitor, CommandsOnAKnownProgram) {
    TSession s;
    struct TStep {
        const char* Command;
        const char* Shows; // a part of the output
    };
    const TStep steps[] = {
        {"d 1000", ".1000  A2 00     LDX #$00"},
        {"d 1000 1003", ".1003  8E 00 04  STX $0400\n"},
        {"r", ".;1000 00 00 00 FF"},
        {"z", ".1002  E8        INX"},
        {"z 2", ".1006  20 00 11  JSR $1100"},
        {"n", ".1009  4C 02 10  JMP $1002"},
        {"r", ".;1009 00 01 01"},
        {"break 1100", "BREAK: 1  C:$1100"},
        {"x", "#1 (Stop on exec 1100)\n.1100  C8        INY"},
        {"ret", ".1009  4C 02 10  JMP $1002"},
        {"del 1", ""},
        {"watch store 0400", "WATCH: 2  C:$0400"},
        {"g", "#2 (Stop on store 0400) by the instruction at $1003"},
        {"break", "WATCH: 2  C:$0400  (Stop on store)  hits 1"},
        {"del", ""},
        {"break 1003 if X == 5", "BREAK: 3"},
        {"g", "#3 (Stop on exec 1003)"},
        {"r", ".;1003 00 05"},
        {"del", ""},
        {"until 1100", ".1100  C8        INY"},
        {"r a = 42, x = $10", ".;1100 42 10"},
        {"m 1000 1003", ">C:1000  A2 00 E8 8E"},
        {"a 2000 lda #$41", ""}, // assembly goes on at the next address
        {"", ""},
        {"d 2000 2000", ".2000  A9 41     LDA #$41"},
        {"a 2002", ""},
        {"sta $0401", ""},
        {"rts", ""},
        {"", ""},
        {"d 2002 2005", ".2005  60        RTS"},
        {"a 2000 ldq", "Unknown mnemonic: LDQ"},
        {"", ""},
        {"g 2000", ""},
        {"bogus", "Unknown command: bogus"},
        {"m zz", "Bad arguments"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Command);
        const std::string out = s.Run(step.Command);
        EXPECT_NE(out.find(step.Shows), std::string::npos) << out;
    }
    EXPECT_EQ(s.T.Cpu->Ram[0x0401], 0x41);
}

TEST(TextMonitor, FilesLabelsScreenAndReset) {
    TSession s;
    TTempDir dir;
    // Program files carry their load address; binary files do not.
    EXPECT_NE(s.Run("s \"" + dir.File("p.prg") + "\" 0 1000 100b").find("Saving"), std::string::npos);
    EXPECT_NE(s.Run("bs \"" + dir.File("p.bin") + "\" 0 1000 100b").find("Saving"), std::string::npos);
    EXPECT_NE(s.Run("l \"" + dir.File("p.prg") + "\" 0 3000").find("from $3000 to $300B"), std::string::npos);
    EXPECT_NE(s.Run("l \"" + dir.File("p.prg") + "\" 0").find("from $1000 to $100B"), std::string::npos);
    EXPECT_NE(s.Run("bl \"" + dir.File("p.bin") + "\" 0 4000").find("to $400B"), std::string::npos);
    for (uint16_t a = 0; a < 12; a++) {
        EXPECT_EQ(s.T.Cpu->Ram[0x3000 + a], s.T.Cpu->Ram[0x1000 + a]);
        EXPECT_EQ(s.T.Cpu->Ram[0x4000 + a], s.T.Cpu->Ram[0x1000 + a]);
    }
    EXPECT_NE(s.Run("l \"" + dir.File("none.prg") + "\" 0").find("Cannot read"), std::string::npos);

    {
        FILE* f = std::fopen(dir.File("p.lbl").c_str(), "w");
        std::fputs("al C:1002 .loop\nal C:1100 .count\n", f);
        std::fclose(f);
    }
    EXPECT_NE(s.Run("ll \"" + dir.File("p.lbl") + "\"").find("2 labels read"), std::string::npos);
    EXPECT_NE(s.Run("d 1006 1006").find("JSR count"), std::string::npos);
    EXPECT_NE(s.Run("break .count").find("C:$1100"), std::string::npos);

    // The screen: $0400 as the video chip reads it after a reset of the synthetic machine.
    s.T.Poke(0x0400, {0x08, 0x09, 0x20, 0x31});
    s.T.Machine->VIC->Registers[0x18] = 0x14;
    EXPECT_EQ(s.Run("screen").substr(0, 4), "HI 1");

    // The registers end with the raster line and the cycle in it, in decimal.
    const std::string registers = s.Run("r");
    char beam[16];
    std::snprintf(beam, sizeof beam, " %03u %03u\n", unsigned(s.T.Machine->VIC->RasterLine),
                  unsigned(s.T.Machine->LineCycle()));
    EXPECT_NE(registers.find("NV-BDIZC LIN CYC\n"), std::string::npos) << registers;
    EXPECT_TRUE(registers.ends_with(beam)) << registers;

    // Device 8: program files on the disk in drive 8 (none in it yet, then a fresh image).
    EXPECT_EQ(s.Run("s \"prog\" 8 1000 100b"), "no disk in drive 8\n");
    {
        std::string image(174848, '\0'); // an empty disk: the BAM at 18/0, the directory at 18/1
        const uint8_t id[2] = {'0', '1'};
        d64::FormatBam(reinterpret_cast<uint8_t*>(&image[0x16500]), reinterpret_cast<const uint8_t*>("WORK"),
                       4, id);
        image[0x16601] = char(0xFF);
        dir.Write("d.d64", image);
    }
    s.T.Machine->Drive.ImageName = dir.File("d.d64");
    EXPECT_NE(s.Run("s \"prog\" 8 1000 100b").find("Saving"), std::string::npos);
    EXPECT_NE(s.Run("l \"prog\" 8 6000").find("from $6000 to $600B"), std::string::npos);
    for (uint16_t a = 0; a < 12; a++)
        EXPECT_EQ(s.T.Cpu->Ram[0x6000 + a], s.T.Cpu->Ram[0x1000 + a]);
    EXPECT_EQ(s.Run("l \"none\" 8").substr(0, 3), "62,");

    // Snapshots: dump, change, undump.
    const std::string snapshot = dir.File("m.zsn");
    EXPECT_EQ(s.Run("dump \"" + snapshot + "\""), "Saved the machine to " + snapshot + "\n");
    s.T.Cpu->Ram[0x5000] = 0x77;
    EXPECT_EQ(s.Run("undump \"" + snapshot + "\""), "Loaded the machine from " + snapshot + "\n");
    EXPECT_NE(s.T.Cpu->Ram[0x5000], 0x77);
    EXPECT_EQ(s.Run("undump \"" + dir.File("p.lbl") + "\""), "p.lbl is not a Zantrix snapshot\n");

    s.T.Cpu->PC = 0x2345;
    s.Run("reset");
    EXPECT_EQ(s.T.Cpu->PC, kTestCode);
    EXPECT_EQ(s.Monitor.Checkpoints().size(), 1u);
}
