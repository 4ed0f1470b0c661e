#include "vic_fixture.h"

namespace {

struct RegisterCase {
    uint32_t index;
    uint8_t written;
    uint8_t read;
};

// Read-back of every kind of register after a write, and the storage that translated code reads.
TEST_F(VicTest, RegistersReadBackWithTheirFixedBits) {
    const RegisterCase cases[] = {
        {0x00, 0x5A, 0x5A}, {0x0F, 0xC3, 0xC3}, {0x10, 0x81, 0x81}, {0x13, 0x77, 0x00},
        {0x14, 0x77, 0x00}, {0x15, 0xA5, 0xA5}, {0x16, 0x1F, 0xDF}, {0x17, 0x3C, 0x3C},
        {0x18, 0x14, 0x15}, {0x1A, 0x0F, 0xFF}, {0x1B, 0x11, 0x11}, {0x1C, 0x22, 0x22},
        {0x1D, 0x44, 0x44}, {0x1E, 0xFF, 0x00}, {0x1F, 0xFF, 0x00}, {0x20, 0x0E, 0xFE},
        {0x2E, 0x37, 0xF7}, {0x2F, 0x12, 0xFF}, {0x3F, 0x12, 0xFF}, {0x40 + 0x21, 0x06, 0xF6},
    };
    for (const auto& c : cases) {
        Write(c.index, c.written);
        EXPECT_EQ(vic.Registers[c.index & 0x3F], c.read) << "register " << std::hex << c.index;
        EXPECT_EQ(vic.ReadRegister(c.index), c.read) << "register " << std::hex << c.index;
        EXPECT_EQ(vic.ReadRegister(c.index + 0x80), c.read) << "mirror of " << std::hex << c.index;
    }
}

TEST_F(VicTest, SpriteXTakesBitEightFromTheMsbRegister) {
    Write(0x02, 0x20);
    Write(0x10, 0x02);
    EXPECT_EQ(vic.SpriteX[1], 0x120);
    Write(0x02, 0x30); // the low byte leaves bit 8 alone
    EXPECT_EQ(vic.SpriteX[1], 0x130);
    Write(0x10, 0x00);
    EXPECT_EQ(vic.SpriteX[1], 0x030);
    EXPECT_EQ(vic.ReadRegister(0x02), 0x30);
}

TEST_F(VicTest, RasterRegistersFollowTheRasterLine) {
    Write(0x11, 0x1B);
    StepTo(0x37);
    EXPECT_EQ(vic.ReadRegister(0x12), 0x37);
    EXPECT_EQ(vic.ReadRegister(0x11), 0x1B);
    StepTo(300);
    EXPECT_EQ(vic.ReadRegister(0x12), 300 & 0xFF);
    EXPECT_EQ(vic.ReadRegister(0x11), 0x9B);
    EXPECT_EQ(vic.Registers[0x11], 0x9B);
    StepTo(0);
    EXPECT_EQ(vic.ReadRegister(0x11), 0x1B);
}

TEST_F(VicTest, ReadsAndWritesLeaveTheLastBusValue) {
    Write(0x20, 0x03);
    EXPECT_EQ(vic.LastBusValue, 0x03);
    vic.ReadRegister(0x16);
    EXPECT_EQ(vic.LastBusValue, 0xC0);
}

// Colour RAM keeps four bits; the other four come from the bus.
TEST_F(VicTest, ColorRamHighNibbleComesFromTheBus) {
    vic.WriteColorRAM(0x3FF + 0x400, 0xAB); // offset wraps at 1024
    Write(0x15, 0x50);                      // bus now carries $50
    EXPECT_EQ(vic.ReadColorRAM(0x3FF), 0x5B);
    EXPECT_EQ(vic.ColorRAM[0x3FF] & 0x0F, 0x0B);
}

TEST_F(VicTest, BankAndMemoryPointersResolveBases) {
    Write(0x18, 0x14);
    EXPECT_EQ(vic.MatrixBase, ram.data() + 0x0400);
    EXPECT_EQ(vic.CharacterBase, charset.data()); // $1000 of banks 0 and 2 is the character ROM
    vic.SetBank(1);
    EXPECT_EQ(vic.MatrixBase, ram.data() + 0x4400);
    EXPECT_EQ(vic.CharacterBase, ram.data() + 0x5000);
    vic.SetBank(2);
    EXPECT_EQ(vic.CharacterBase, charset.data());
    vic.SetBank(3);
    Write(0x18, 0x38);
    EXPECT_EQ(vic.BitmapBase, ram.data() + 0xE000);
    EXPECT_EQ(vic.MatrixBase, ram.data() + 0xC000 + 0x0C00);
}

TEST_F(VicTest, ResetClearsRegistersButKeepsColorRamAndTiming) {
    vic.WriteColorRAM(5, 0x07);
    vic.SetTiming(true, 65, 25);
    Write(0x20, 0x05);
    Write(0x11, 0x1B);
    Write(0x1A, 0x01);
    vic.Reset();
    EXPECT_EQ(vic.ReadRegister(0x20), 0xF0);
    EXPECT_EQ(vic.ReadRegister(0x1A), 0xF0);
    EXPECT_EQ(vic.ReadRegister(0x19), 0x70);
    EXPECT_EQ(vic.ColorRAM[5] & 0x0F, 0x07);
    const TVICLineStep first = vic.StepLine();
    EXPECT_EQ(first.Cycles, 65);
    EXPECT_EQ(vic.RasterLine, 0); // the first line after a reset is line 0, without a frame end
    EXPECT_FALSE(first.FrameEnded);
}

} // namespace
