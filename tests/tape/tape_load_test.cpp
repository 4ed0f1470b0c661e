// The KERNAL's own tape LOAD reads a tape of our writer through the cassette port: sense line,
// motor, and the read line's edges at CIA 1's FLAG input.
#include <gtest/gtest.h>

#include "common/basic_machine.h"
#include "common/tap_builder.h"
#include "common/temp_dir.h"
#include "loaders/tape_loader.h"
#include "tape/tap_image.h"

namespace {

// A BASIC program (10 PRINT "TAPE OK") and a tail of every byte value, so that each bit pattern
// and parity comes by.
std::string TestProgram() {
    std::string prg("\x01\x08\x11\x08\x0A\x00\x99\x20\x22TAPE OK\x22\x00\x00\x00", 20);
    for (int i = 0; i < 256; ++i)
        prg += char(i ^ 0x5A);
    return prg;
}

// Types LOAD "PROG",1, presses PLAY when the KERNAL asks, and waits for the prompt (the whole tape takes
// about half a minute of machine time).
bool LoadFromTape(TBasicMachine& c64) {
    c64.Machine->KeyFeed.KernalKeys += "LOAD\"PROG\",1\r"; // BASIC here defaults to device 8
    for (int frame = 0; frame < 4000; frame += 5) {
        c64.RunLines(5 * 312);
        if (!c64.Machine->Tape.PlayPressed() &&
            c64.ScreenText().find("PRESS PLAY ON TAPE") != std::string::npos)
            c64.Machine->PressPlay();
        if (frame > 100 && c64.AtPrompt()) return true;
    }
    return false;
}

TEST(TapeLoad, KernalLoadsTheProgramByteExactFromEachVersion) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const std::string prg = TestProgram();
    TTempDir dir;
    for (uint8_t version : {0, 1, 2}) {
        SCOPED_TRACE(int(version));
        TBasicMachine c64(roms);
        ASSERT_TRUE(c64.Machine) << c64.Error;
        ASSERT_TRUE(c64.WaitForPrompt());
        std::string problem;
        const std::string file = dir.Write("prog.tap", KernalTapOfPrg("PROG", prg, version));
        ASSERT_TRUE(AttachTape(*c64.Machine, file, problem)) << problem;
        ASSERT_TRUE(LoadFromTape(c64)) << c64.ScreenText();
        const std::string screen = c64.ScreenText();
        EXPECT_NE(screen.find("FOUND PROG"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("ERROR"), std::string::npos) << screen;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(c64.Ram() + 0x0801), prg.size() - 2),
                  prg.substr(2));
        // BASIC's end of program follows the loaded bytes; the motor is off again.
        EXPECT_EQ(c64.Ram()[0x2D] | c64.Ram()[0x2E] << 8, 0x0801 + int(prg.size()) - 2);
        EXPECT_FALSE(c64.Machine->Tape.MotorOn());
    }
}

} // namespace
