// The opcode table against the interpreter's hand-written switch: for every opcode, the cycles it
// charges (with the page-crossing cycle), where the PC goes, which accesses it makes to the
// operand's byte and whether the D flag changes its result must be what the table's columns say.
// The processor runs on handler rows that record every access.
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/opcode_table.h"
#include "support/low_memory.h"

namespace {

struct TAccess {
    bool Write;
    uint32_t Address;
    uint8_t Value;
    bool operator==(const TAccess&) const = default;
};

struct TTracedMemory {
    uint8_t Bytes[0x10100] = {};
    std::vector<TAccess> Log;

    static uint8_t Read(void* object, uint32_t address, uint32_t) {
        auto& m = *static_cast<TTracedMemory*>(object);
        m.Log.push_back({false, address, m.Bytes[address]});
        return m.Bytes[address];
    }
    static void Write(void* object, uint32_t address, uint8_t value) {
        auto& m = *static_cast<TTracedMemory*>(object);
        m.Log.push_back({true, address, value});
        m.Bytes[address] = value;
    }
};

constexpr uint16_t kCode = 0x1000;
constexpr uint8_t kIndex = 0x10; // X and Y

struct TRun {
    int32_t Cycles;
    uint16_t PC;
    bool Halted;
    uint8_t A, X, Y, S, P;
    std::vector<TAccess> Data; // the accesses to the operand's byte
};

// A processor (in low memory, as the machine makes it) on handler rows that record every access.
class TTracedCpu {
  public:
    TTracedCpu() : Cpu(LowNew<TCPU>()), Memory(std::make_unique<TTracedMemory>()) {
        for (uint32_t page = 0; page < kHandlerPages; page++) {
            Reads[page] = {TTracedMemory::Read, Memory.get(), nullptr};
            Writes[page] = {TTracedMemory::Write, Memory.get(), nullptr};
        }
        Cpu->CurrentRead = Reads;
        Cpu->CurrentWrite = Writes;
    }
    ~TTracedCpu() { LowDelete(Cpu); }

    // Runs one opcode. The operand's byte lies at `effective` ($0000 for the zero-page modes,
    // whose other bytes the processor reads from its RAM without a handler).
    TRun Run(uint8_t opcode, bool crossing, uint8_t a, uint8_t m, uint8_t p);

  private:
    TCPU* Cpu;
    std::unique_ptr<TTracedMemory> Memory;
    TReadEntry Reads[kHandlerPages];
    TWriteEntry Writes[kHandlerPages];
};

TRun TTracedCpu::Run(uint8_t opcode, bool crossing, uint8_t a, uint8_t m, uint8_t p) {
    const TOpcodeInfo& info = OpcodeTable[opcode];
    TCPU& c = *Cpu;
    std::memset(Memory->Bytes, 0, sizeof Memory->Bytes);
    Memory->Log.clear();
    TTracedMemory* memory = Memory.get();

    const bool zeroPage = info.Mode == TAddressMode::ZeroPage || info.Mode == TAddressMode::ZeroPageX ||
                          info.Mode == TAddressMode::ZeroPageY;
    const uint32_t effective = zeroPage ? 0x0000 : crossing ? 0x2405 : 0x2345;
    uint32_t operand = 0;
    switch (info.Mode) {
    case TAddressMode::Immediate: operand = m; break;
    case TAddressMode::ZeroPage: operand = 0x00; break;
    case TAddressMode::ZeroPageX:
    case TAddressMode::ZeroPageY: operand = 0x100 - kIndex; break;
    case TAddressMode::IndirectX:
        operand = 0x70;
        c.Ram[0x80] = uint8_t(effective), c.Ram[0x81] = uint8_t(effective >> 8);
        break;
    case TAddressMode::IndirectY:
        operand = 0x82;
        c.Ram[0x82] = uint8_t(effective - kIndex), c.Ram[0x83] = uint8_t((effective - kIndex) >> 8);
        break;
    case TAddressMode::Relative: operand = 0x20; break;
    case TAddressMode::Absolute: operand = effective; break;
    case TAddressMode::Indirect: operand = 0x2335; break; // a jump's vector is no data byte
    case TAddressMode::AbsoluteX:
    case TAddressMode::AbsoluteY: operand = effective - kIndex; break;
    default: break;
    }
    memory->Bytes[kCode] = opcode;
    memory->Bytes[kCode + 1] = uint8_t(operand);
    memory->Bytes[kCode + 2] = uint8_t(operand >> 8);
    memory->Bytes[effective] = m;
    c.A = a, c.X = kIndex, c.Y = kIndex, c.S = 0xF0, c.P = p, c.PC = kCode, c.Halted = 0;

    TRun run;
    run.Cycles = 100 - c.Interpret(100);
    run.PC = c.PC;
    run.Halted = c.Halted != 0;
    run.A = c.A, run.X = c.X, run.Y = c.Y, run.S = c.S, run.P = c.P;
    // SHA, SHS, SHX and SHY crossing a page store where the stored value is the high byte.
    const bool storeHigh = info.Operation == TOperation::Sha || info.Operation == TOperation::Shs ||
                           info.Operation == TOperation::Shx || info.Operation == TOperation::Shy;
    for (const TAccess& access : memory->Log)
        if (access.Address == effective || (storeHigh && crossing && access.Write))
            run.Data.push_back(access);
    return run;
}

TEST(OpcodeTable, InterpreterChargesMovesAndAccessesAsTheTableSays) {
    TTracedCpu cpu;
    for (uint32_t op = 0; op < 256; op++) {
        const TOpcodeInfo& info = OpcodeTable[op];
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << op << " " << info.Name());
        for (bool crossing : {false, true}) {
            const TRun run = cpu.Run(uint8_t(op), crossing, 0x55, 0xA5, 0x20);
            // cycles: the count, the page-crossing cycle, a taken branch's cycles
            int32_t want = info.Cycles + (crossing && info.PageCrossCost ? 1 : 0);
            const uint32_t next = kCode + info.Length;
            if (info.Flow == TFlow::Branch && run.PC != next) want += TakenBranchCycles(next, run.PC);
            EXPECT_EQ(want, run.Cycles);

            switch (info.Flow) {
            case TFlow::None: EXPECT_EQ(next, run.PC); break;
            case TFlow::Branch: EXPECT_TRUE(run.PC == next || run.PC == next + 0x20) << run.PC; break;
            case TFlow::Halt: EXPECT_EQ(kCode + 1, run.PC); break;
            default: EXPECT_NE(next, run.PC); break;
            }
            // EMU below $DFFF halts as a jam does
            const bool halts = info.Flow == TFlow::Halt || info.Operation == TOperation::Emu;
            EXPECT_EQ(halts, run.Halted);

            std::vector<bool> kinds;
            for (const TAccess& access : run.Data)
                kinds.push_back(access.Write);
            switch (info.Access) {
            case TMemoryAccess::None: EXPECT_TRUE(kinds.empty()); break;
            case TMemoryAccess::Read: EXPECT_EQ(std::vector<bool>{false}, kinds); break;
            case TMemoryAccess::Write: EXPECT_EQ(std::vector<bool>{true}, kinds); break;
            case TMemoryAccess::ReadModifyWrite: EXPECT_EQ((std::vector<bool>{false, true}), kinds); break;
            }
        }
    }
}

// Decimal-sensitive instructions give another result with D set for some operands (A and the
// operand as BCD digits that carry, C clear and set); every other instruction the same one.
TEST(OpcodeTable, OnlyDecimalSensitiveInstructionsDependOnTheDFlag) {
    TTracedCpu cpu;
    for (uint32_t op = 0; op < 256; op++) {
        const TOpcodeInfo& info = OpcodeTable[op];
        bool differs = false;
        for (uint8_t a : {0x19, 0x40, 0x99, 0xFF})
            for (uint8_t m : {0x28, 0x01, 0x99})
                for (uint8_t carry : {0, 1}) {
                    const uint8_t p = uint8_t(0x20 | carry);
                    const TRun binary = cpu.Run(uint8_t(op), false, a, m, p);
                    const TRun decimal = cpu.Run(uint8_t(op), false, a, m, uint8_t(p | FlagD));
                    differs |= binary.A != decimal.A || binary.X != decimal.X || binary.Y != decimal.Y ||
                               binary.S != decimal.S || (binary.P & ~FlagD) != (decimal.P & ~FlagD) ||
                               binary.Data != decimal.Data || binary.PC != decimal.PC;
                }
        EXPECT_EQ(info.DecimalSensitive, differs) << "opcode $" << std::hex << op << " " << info.Name();
    }
}

// The documented opcodes: the 151 of the 6502's documentation, as a bit per opcode.
TEST(OpcodeTable, UndocumentedColumnMarksAllButTheDocumentedOpcodes) {
    static constexpr uint8_t kDocumented[] = {
        0x00, 0x01, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x0D, 0x0E, 0x10, 0x11, 0x15, 0x16, 0x18, 0x19, 0x1D, 0x1E,
        0x20, 0x21, 0x24, 0x25, 0x26, 0x28, 0x29, 0x2A, 0x2C, 0x2D, 0x2E, 0x30, 0x31, 0x35, 0x36, 0x38, 0x39,
        0x3D, 0x3E, 0x40, 0x41, 0x45, 0x46, 0x48, 0x49, 0x4A, 0x4C, 0x4D, 0x4E, 0x50, 0x51, 0x55, 0x56, 0x58,
        0x59, 0x5D, 0x5E, 0x60, 0x61, 0x65, 0x66, 0x68, 0x69, 0x6A, 0x6C, 0x6D, 0x6E, 0x70, 0x71, 0x75, 0x76,
        0x78, 0x79, 0x7D, 0x7E, 0x81, 0x84, 0x85, 0x86, 0x88, 0x8A, 0x8C, 0x8D, 0x8E, 0x90, 0x91, 0x94, 0x95,
        0x96, 0x98, 0x99, 0x9A, 0x9D, 0xA0, 0xA1, 0xA2, 0xA4, 0xA5, 0xA6, 0xA8, 0xA9, 0xAA, 0xAC, 0xAD, 0xAE,
        0xB0, 0xB1, 0xB4, 0xB5, 0xB6, 0xB8, 0xB9, 0xBA, 0xBC, 0xBD, 0xBE, 0xC0, 0xC1, 0xC4, 0xC5, 0xC6, 0xC8,
        0xC9, 0xCA, 0xCC, 0xCD, 0xCE, 0xD0, 0xD1, 0xD5, 0xD6, 0xD8, 0xD9, 0xDD, 0xDE, 0xE0, 0xE1, 0xE4, 0xE5,
        0xE6, 0xE8, 0xE9, 0xEA, 0xEC, 0xED, 0xEE, 0xF0, 0xF1, 0xF5, 0xF6, 0xF8, 0xF9, 0xFD, 0xFE,
    };
    bool documented[256] = {};
    for (uint8_t op : kDocumented)
        documented[op] = true;
    for (uint32_t op = 0; op < 256; op++)
        EXPECT_EQ(!documented[op], OpcodeTable[op].Undocumented) << "opcode $" << std::hex << op;
}

} // namespace
