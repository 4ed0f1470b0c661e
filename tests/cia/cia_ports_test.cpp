// CIA 1 reading the keyboard matrix and the joysticks; CIA 2's port A.
#include <cstring>
#include <gtest/gtest.h>

#include "cia/cia.h"

namespace {

struct Keyboard : ::testing::Test {
    TCIA1 cia;
    void SetUp() override {
        cia.Reset();
        cia.WriteRegister(2, 0xFF); // port A drives the rows
        cia.WriteRegister(3, 0x00); // port B reads the columns
    }
    void Press(int row, int column) {
        cia.KeyRows[row] &= uint8_t(~(1u << column));
        cia.KeyColumns[column] &= uint8_t(~(1u << row));
    }
};

TEST_F(Keyboard, KeyShowsInItsColumnWhenItsRowIsSelected) {
    Press(1, 2); // A
    for (int row = 0; row < 8; ++row) {
        cia.WriteRegister(0, uint8_t(~(1u << row)));
        EXPECT_EQ(cia.ReadRegister(1), row == 1 ? 0xFB : 0xFF) << "row " << row;
    }
    cia.WriteRegister(0, 0x00); // all rows: what the KERNAL scans first
    EXPECT_EQ(cia.ReadRegister(1), 0xFB);
}

TEST_F(Keyboard, ReversedDirectionsReadTheRowThroughPortA) {
    Press(6, 4); // right SHIFT
    cia.WriteRegister(2, 0x00);
    cia.WriteRegister(3, 0xFF);
    cia.WriteRegister(1, uint8_t(~0x10));
    EXPECT_EQ(cia.ReadRegister(0), 0xBF);
    cia.WriteRegister(1, uint8_t(~0x01));
    EXPECT_EQ(cia.ReadRegister(0), 0xFF);
}

TEST_F(Keyboard, JoysticksPullLinesLowAndShowAsKeys) {
    // Port 1 (port B) fire: reads as column 4 even with no row selected.
    cia.JoystickB = 0xEF;
    cia.WriteRegister(0, 0xFF);
    EXPECT_EQ(cia.ReadRegister(1), 0xEF);
    // ...and pulls port A lines low through any key held in column 4: SPACE at (7, 4).
    Press(7, 4);
    cia.WriteRegister(2, 0x00);
    EXPECT_EQ(cia.ReadRegister(0), 0x7F);
    // Port 2 (port A) up: reads on port A directly and acts as a selected row 0 for port B.
    cia.JoystickB = 0xFF;
    cia.JoystickA = 0xFE;
    EXPECT_EQ(cia.ReadRegister(0), 0xFE);
    Press(0, 1); // RETURN
    cia.WriteRegister(2, 0xFF);
    cia.WriteRegister(0, 0xFF);
    EXPECT_EQ(cia.ReadRegister(1), 0xFD);
}

TEST(Cia2Port, SerialInputsReadZeroAndOutputsReadAsWritten) {
    TCIA2 cia;
    cia.Reset();
    cia.WriteRegister(2, 0x3F);
    cia.WriteRegister(0, 0xC7);
    EXPECT_EQ(cia.ReadRegister(0), 0x07);
    cia.WriteRegister(3, 0x0F);
    cia.WriteRegister(1, 0x05);
    EXPECT_EQ(cia.ReadRegister(1), 0xF5);
}

} // namespace

namespace {

TEST(Cia2Port, BankSelectFollowsTheLowLinesOfPortA) {
    TCIA2 cia;
    cia.Reset();
    EXPECT_EQ(cia.VicBank(), 0u);
    cia.WriteRegister(2, 0x03);
    struct Case {
        uint8_t pra;
        uint32_t bank;
    } cases[] = {{0x03, 0}, {0x02, 1}, {0x01, 2}, {0x00, 3}, {0xFF, 0}};
    for (const Case& c : cases) {
        cia.WriteRegister(0, c.pra);
        EXPECT_EQ(cia.VicBank(), c.bank) << "PRA " << int(c.pra);
    }
    cia.WriteRegister(0, 0x00);
    cia.WriteRegister(2, 0x00); // inputs read high: bank 0
    EXPECT_EQ(cia.VicBank(), 0u);
    cia.WriteRegister(2, 0x03);
    cia.Reset();
    EXPECT_EQ(cia.VicBank(), 0u) << "reset selects bank 0";
}

TEST(Cia1Port, LightPenLineChangesAreCounted) {
    TCIA1 cia;
    cia.Reset();
    cia.WriteRegister(1, 0x10); // bit 4 as input with PRB set: the line level stays $10
    EXPECT_EQ(cia.LightPenChanges, 0u);
    cia.WriteRegister(1, 0x00); // level 0: a change
    EXPECT_EQ(cia.LightPenChanges, 1u);
    cia.WriteRegister(3, 0x10); // still 0
    cia.WriteRegister(3, 0x00);
    cia.WriteRegister(1, 0x10);
    EXPECT_EQ(cia.LightPenChanges, 2u);
}

} // namespace
