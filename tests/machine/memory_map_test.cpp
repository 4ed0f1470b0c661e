// What the processor sees at each address: ROMs over RAM, the I/O area, the processor port.
#include <gtest/gtest.h>

#include "cia/cia.h"
#include "common/test_machine.h"
#include "cpu/memory_resolve.h"
#include "video/vic.h"

namespace {
void SetPort(TCPU& cpu, uint8_t bits) {
    cpu.WriteByte(0x0000, 0x2F);
    cpu.WriteByte(0x0001, uint8_t(0x30 | bits));
}
} // namespace

TEST(MemoryMap, WritesUnderRomReachRam) {
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    // Default after reset: BASIC, I/O and KERNAL visible.
    EXPECT_EQ(cpu.Configuration, 0x7DFu);
    for (uint16_t address : {0xA000, 0xBFFF, 0xE000, 0xFFF0}) {
        SCOPED_TRACE(address);
        const uint8_t rom = cpu.ReadByte(address);
        cpu.WriteByte(address, uint8_t(~rom));
        EXPECT_EQ(cpu.Ram[address], uint8_t(~rom));
        EXPECT_EQ(cpu.ReadByte(address), rom);
    }
    EXPECT_EQ(cpu.ReadByte(0xA001), 0xB1); // the BASIC image

    // Character ROM at $D000 with CHAREN clear; a write there still reaches RAM.
    SetPort(cpu, 0b011);
    EXPECT_EQ(cpu.ReadByte(0xD005), 0xC5);
    cpu.WriteByte(0xD005, 0x11);
    EXPECT_EQ(cpu.Ram[0xD005], 0x11);
    EXPECT_EQ(cpu.ReadByte(0xD005), 0xC5);
    EXPECT_EQ(t.Machine->CharacterRom[5], 0xC5);

    SetPort(cpu, 0b000);
    EXPECT_EQ(cpu.ReadByte(0xA000), cpu.Ram[0xA000]);
    EXPECT_EQ(cpu.ReadByte(0xD005), 0x11);
    EXPECT_EQ(cpu.ReadByte(0xE000), cpu.Ram[0xE000]);
    EXPECT_EQ(t.Machine->VIC->Configuration, 0x7D8u);
}

TEST(MemoryMap, LoramAloneShowsTheCharacterRom) {
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    cpu.Ram[0xA000] = 0x21;
    cpu.Ram[0xE000] = 0x22;
    SetPort(cpu, 0b001); // CHAREN and HIRAM low, LORAM high: the real PLA reads the character ROM
    EXPECT_EQ(cpu.ReadByte(0xD005), 0xC5);
    EXPECT_EQ(cpu.ReadByte(0xDFFF), uint8_t(0xC0 ^ 0xFFF));
    cpu.WriteByte(0xD005, 0x11);
    EXPECT_EQ(cpu.Ram[0xD005], 0x11);
    EXPECT_EQ(cpu.ReadByte(0xD005), 0xC5);
    EXPECT_EQ(cpu.ReadByte(0xA000), 0x21); // RAM elsewhere
    EXPECT_EQ(cpu.ReadByte(0xE000), 0x22);

    // Translated code sees the same: LDA $D005; STA $02.
    t.Poke(kTestCode, {0xAD, 0x05, 0xD0, 0x85, 0x02, 0x4C, 0x05, 0x10});
    for (int line = 0; line < 3; line++)
        t.Machine->RunLine();
    EXPECT_EQ(cpu.Ram[0x02], 0xC5);
}

TEST(MemoryMap, UnconnectedIOPagesReadTheBusValueAndIgnoreWrites) {
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    t.Machine->VIC->LastBusValue = 0x5A;
    cpu.Ram[0xDE00] = 0x77;
    cpu.Ram[0xDFFF] = 0x66;
    for (uint32_t address : {0xDE00, 0xDE80, 0xDFFF}) {
        cpu.WriteByte(address, 0x12);
        EXPECT_EQ(cpu.ReadByte(address), 0x5A) << address;
    }
    EXPECT_EQ(cpu.Ram[0xDE00], 0x77);
    EXPECT_EQ(cpu.Ram[0xDFFF], 0x66);
}

TEST(MemoryMap, PageAboveFFFFIsPageZero) {
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    cpu.Ram[0x50] = 0x99;
    EXPECT_EQ(cpu.ReadByte(0x10050), 0x99);
    cpu.WriteByte(0x10051, 0x42);
    EXPECT_EQ(cpu.Ram[0x51], 0x42);
    EXPECT_EQ(cpu.ReadByte(0x10001), cpu.ReadByte(0x0001)); // the port, not RAM

    // LDA ($40),Y with the pointer at $FFF0 and Y = $20 reads $0010.
    t.Poke(kTestCode, {0xB1, 0x40});
    cpu.Ram[0x40] = 0xF0, cpu.Ram[0x41] = 0xFF, cpu.Ram[0x10] = 0x3C;
    cpu.Y = 0x20;
    t.AllRam();
    t.Step();
    EXPECT_EQ(cpu.A, 0x3C);
}

// The ranges the recompiler may read or write without handlers, in the power-on configuration
// (BASIC, I/O, KERNAL): each case says which host bytes answer, or that none do.
TEST(MemoryMap, RangesResolveToOneStoreOrNone) {
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    TC64Core& m = *t.Machine;
    const uint8_t* none = nullptr;
    struct {
        uint32_t First, Count;
        const uint8_t* Read; // null: the reads need their handlers
        const uint8_t* Write;
    } cases[] = {
        {0x0002, 254, &cpu.Ram[2], &cpu.Ram[2]},
        {0x0000, 256, none, none}, // the port
        {0x0F80, 256, &cpu.Ram[0xF80], &cpu.Ram[0xF80]},
        {0x9F80, 256, none, &cpu.Ram[0x9F80]},       // RAM, then BASIC
        {0xA000, 256, m.BasicRom, &cpu.Ram[0xA000]}, // writes under a ROM reach RAM
        {0xBF00, 256, &m.BasicRom[0x1F00], &cpu.Ram[0xBF00]},
        {0xBF01, 256, none, &cpu.Ram[0xBF01]}, // past the end of the BASIC image into RAM
        {0xE001, 0x1FFF, &m.KernalRom[1], &cpu.Ram[0xE001]},
        {0xD000, 16, none, none}, // the video chip
        {0xDC00, 16, none, none}, // CIA 1: single registers resolve, ranges do not
        {0xFFFF, 2, none, none},  // past $FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.First);
        bool fixed = true;
        EXPECT_EQ(ResolveReadRange(cpu, c.First, c.Count, &fixed), c.Read);
        EXPECT_FALSE(fixed); // the open bus is only seen with a cartridge
        EXPECT_EQ(ResolveWriteRange(cpu, c.First, c.Count), c.Write);
    }
    // Character ROM at $D000 with CHAREN clear: 4 KB, not a byte more.
    SetPort(cpu, 0b011);
    bool fixed;
    EXPECT_EQ(ResolveReadRange(cpu, 0xD000, 0x1000, &fixed), m.CharacterRom);
    EXPECT_EQ(ResolveReadRange(cpu, 0xDF01, 0x100, &fixed), none);
}

TEST(ProcessorPort, ResetStateAndInputBits) {
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    EXPECT_EQ(cpu.ReadByte(0x0000), 0x00);
    EXPECT_EQ(cpu.ReadByte(0x0001), 0x1F); // bit 5 is an input and reads 0
    EXPECT_EQ(cpu.ConfigurationKey, 0xFF);
    EXPECT_EQ(cpu.Ram[0x0001], 0x1F);

    cpu.WriteByte(0x0000, 0x2F);
    cpu.WriteByte(0x0001, 0x37);
    EXPECT_EQ(cpu.ReadByte(0x0000), 0x2F);
    EXPECT_EQ(cpu.ReadByte(0x0001), 0x37);
    EXPECT_EQ(cpu.ConfigurationKey, 0xF7);
    EXPECT_EQ(cpu.CurrentStamp, 0xF7u);
    // Port writes never store into RAM themselves; the mirror follows the port.
    EXPECT_EQ(cpu.Ram[0x0000], 0x2F);
    EXPECT_EQ(cpu.Ram[0x0001], 0x37);

    // An input pin keeps the value it last drove; bit 5 as an input reads 0.
    cpu.WriteByte(0x0000, 0x0F);
    EXPECT_EQ(cpu.ReadByte(0x0001) & 0x20, 0x00);
}

TEST(ProcessorPort, Bit7FadesAfter350000CyclesAsInput) {
    TTestMachine t;
    t.InterpreterOnly(); // every Execute runs its whole budget
    TCPU& cpu = *t.Cpu;
    t.Poke(kTestCode, {0x4C, 0x00, 0x10}); // JMP $1000
    cpu.WriteByte(0x0000, 0xFF);
    cpu.WriteByte(0x0001, 0xFF);
    EXPECT_EQ(cpu.ReadByte(0x0001), 0xFF);

    cpu.WriteByte(0x0000, 0x7F); // bit 7 becomes an input
    cpu.Execute(349000);
    EXPECT_EQ(cpu.ReadByte(0x0001) & 0x80, 0x80);
    EXPECT_EQ(cpu.Ram[0x0001] & 0x80, 0x80);
    cpu.Execute(1000);
    EXPECT_EQ(cpu.ReadByte(0x0001) & 0x80, 0x00);
    EXPECT_EQ(cpu.Ram[0x0001] & 0x80, 0x00);      // refreshed after the run
    EXPECT_EQ(cpu.ReadByte(0x0001) & 0x40, 0x40); // bit 6 is still an output
}

TEST(ProcessorPort, MakingTheBitAnOutputAgainStopsTheFade) {
    TTestMachine t;
    TCPU& cpu = *t.Cpu;
    t.Poke(kTestCode, {0x4C, 0x00, 0x10});
    cpu.WriteByte(0x0000, 0xFF);
    cpu.WriteByte(0x0001, 0xFF);
    cpu.WriteByte(0x0000, 0xBF); // bit 6 input
    cpu.Execute(200000);
    cpu.WriteByte(0x0000, 0xFF); // output again
    cpu.WriteByte(0x0000, 0xBF); // input again: a fresh 350,000 cycles
    cpu.Execute(200000);
    EXPECT_EQ(cpu.ReadByte(0x0001) & 0x40, 0x40);
    cpu.Execute(200000);
    EXPECT_EQ(cpu.ReadByte(0x0001) & 0x40, 0x00);
}

TEST(MemoryMap, OnlyReadingInstructionsTouchReadSensitiveRegisters) {
    TTestMachine t;
    TCIA1& cia = *t.Machine->CIA1;
    // NOP abs does not read; NOP abs,X does, and reading $DC0D clears CIA 1's interrupt data.
    t.Poke(kTestCode, {0x0C, 0x0D, 0xDC, 0x1C, 0x0D, 0xDC});
    cia.Core.InterruptData = 0x81;
    t.Step();
    EXPECT_EQ(cia.Core.InterruptData, 0x81);
    t.Step();
    EXPECT_EQ(cia.Core.InterruptData, 0x00);
}
