// The recompiler against the interpreter: generated programs over every translated opcode family
// and addressing mode run once with every opcode interpreted ("ALL") and once translated, from the
// same state, and must end with the same registers, flags and memory.
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "cartridge/cartridge.h"
#include "cartridge/crt_image.h"
#include "common/test_machine.h"
#include "cpu/opcode_table.h"
#include "cpu/recompiler.h"
#include "processor_snapshot.h"
#include "video/vic.h"

namespace {

constexpr uint16_t kSubroutine = 0x0F00;
constexpr uint16_t kBreakHandler = 0x3000; // the test KERNAL's IRQ/BRK vector
constexpr uint16_t kPointer = 0x0EF0;      // JMP (kPointer)

using O = TOperation;
using M = TAddressMode;
uint8_t Opcode(TOperation operation, TAddressMode mode) {
    return uint8_t(FindOpcode(operation, mode));
}
const uint8_t kJsr = Opcode(O::Jsr, M::Absolute), kJmp = Opcode(O::Jmp, M::Absolute),
              kJmpIndirect = Opcode(O::Jmp, M::Indirect), kRts = Opcode(O::Rts, M::Implied),
              kRti = Opcode(O::Rti, M::Implied), kBrk = Opcode(O::Brk, M::Implied),
              kJam = Opcode(O::Jam, M::Implied);
constexpr TOperation kBranches[] = {O::Bpl, O::Bmi, O::Bvc, O::Bvs, O::Bcc, O::Bcs, O::Bne, O::Beq};

// All RAM, or BASIC, I/O and KERNAL visible; with Io, operands also reach the video chip's
// registers, the colour RAM and the open bus at $DE00-$DFFF. Cartridge is the standard map with a
// 16K cartridge whose ROM holds the subroutine and what the program found at $8000-$BFFF, while
// the RAM beneath holds other bytes and another subroutine.
enum class TMap { AllRam, Standard, Io, Cartridge };
constexpr uint16_t kCartridgeSubroutine = 0x8F00;

class TProgramGenerator {
  public:
    TProgramGenerator(uint32_t seed, TMap map) : Rng(seed), Map(map) {}

    // Fills memory and registers of a freshly reset machine with the program and its data.
    void Build(TTestMachine& t) {
        TCPU& c = *t.Cpu;
        c.WriteByte(0, 0x2F);
        c.WriteByte(1, Map == TMap::AllRam ? 0x30 : 0x37);
        for (uint32_t a = 0x0200; a < 0x10000; a++)
            c.Ram[a] = Byte();
        for (uint8_t& cell : t.Machine->VIC->ColorRAM) // kept across resets: every run sets it
            cell = Byte();
        // Zero page: pointers of the indirect modes land in RAM away from the code.
        for (uint32_t a = 2; a < 0x100; a++)
            c.Ram[a] = uint8_t(Map == TMap::AllRam ? 0x20 + Pick(0xB0) : 0x20 + Pick(0x60));
        if (Map == TMap::AllRam) {
            c.Ram[0xFFFE] = uint8_t(kBreakHandler);
            c.Ram[0xFFFF] = kBreakHandler >> 8;
        }
        Emit(t, Subroutine(), 6, false, kRts);
        Emit(t, kBreakHandler, 3, false, kRti);
        const uint16_t end = Emit(t, kTestCode, 48, true, kJam);
        c.Ram[kPointer] = uint8_t(end - 1); // JMP () lands on the final JAM
        c.Ram[kPointer + 1] = uint8_t((end - 1) >> 8);
        c.A = Byte();
        c.X = Byte();
        c.Y = Byte();
        c.S = Byte();
        c.P = uint8_t(Byte() | 0x20);
        c.PC = kTestCode;
    }

    // Writes only the subroutine (another one for another seed).
    void BuildSubroutine(TTestMachine& t) { Emit(t, Subroutine(), 6, false, kRts); }

  private:
    uint16_t Subroutine() const { return Map == TMap::Cartridge ? kCartridgeSubroutine : kSubroutine; }
    uint8_t Byte() { return uint8_t(Rng()); }
    uint32_t Pick(uint32_t n) { return Rng() % n; }

    bool Allowed(uint8_t op, bool main) const {
        const TOpcodeInfo& info = OpcodeTable[op];
        const O o = info.Operation;
        // Control flow comes from the generator's own branches, jumps, calls and breaks.
        if (info.Flow != TFlow::None) return false;
        // The subroutine and the break handler keep the stack balanced.
        if (!main && (o == O::Pla || o == O::Plp || o == O::Txs || o == O::Pha || o == O::Php || o == O::Shs))
            return false;
        if (Map != TMap::AllRam) {
            const bool stores =
                info.Access == TMemoryAccess::Write || info.Access == TMemoryAccess::ReadModifyWrite;
            // (zp),Y stores may reach any chip through a pointer of the zero page.
            if (stores && info.Mode == TAddressMode::IndirectY) return false;
            // Translated NOPs do not read: a read of I/O would tell the two runs apart.
            if (o == O::Nop && info.Access == TMemoryAccess::Read) return false;
        }
        return true;
    }

    // An absolute operand: anywhere away from the code, and never the I/O area in the standard map.
    uint16_t Absolute(bool indexed) {
        if (Map == TMap::Io && Pick(3) == 0) {
            switch (Pick(3)) {
            case 0: return uint16_t(0xD800 + Pick(indexed ? 0x301 : 0x400)); // colour RAM
            case 1: return uint16_t(0xDE00 + Pick(indexed ? 0x100 : 0x200)); // open bus
            default:
                // Video chip registers without side effects on reading or writing.
                static constexpr uint16_t kRegisters[] = {0xD000, 0xD005, 0xD010, 0xD015, 0xD01B, 0xD01C,
                                                          0xD01D, 0xD020, 0xD021, 0xD025, 0xD02E, 0xD03F};
                if (indexed) return 0xDE00;
                return kRegisters[Pick(12)];
            }
        }
        for (;;) {
            const uint32_t a = 0x2000 + Pick(0xDF00);
            if (indexed && a > 0xFF00) continue;
            if (Map == TMap::Standard || Map == TMap::Cartridge) {
                if (a + (indexed ? 255 : 0) >= 0xD000 && a < 0xE000) continue;
                if (a >= 0xFFF0) continue;
            }
            return uint16_t(a);
        }
    }

    struct TInstruction {
        std::vector<uint8_t> Bytes;
        int Branch = -1; // instructions to skip forward (branches, JMP)
    };

    // Writes count random instructions and the final opcode at at; returns the address after them.
    uint16_t Emit(TTestMachine& t, uint16_t at, int count, bool main, uint8_t last) {
        std::vector<TInstruction> code;
        for (int i = 0; i < count; i++) {
            TInstruction insn;
            const uint32_t kind = Pick(20);
            if (main && kind == 0) {
                insn.Bytes = {Opcode(kBranches[Pick(8)], M::Relative), 0};
                insn.Branch = 1 + int(Pick(4));
            } else if (main && kind == 1) {
                insn.Bytes = {kJsr, uint8_t(Subroutine()), uint8_t(Subroutine() >> 8)};
            } else if (main && kind == 2) {
                insn.Bytes = {kJmp, 0, 0};
                insn.Branch = 1 + int(Pick(3));
            } else if (main && kind == 3 && Map == TMap::AllRam) {
                insn.Bytes = {kBrk, Byte()}; // the handler returns behind the padding byte
            } else {
                uint8_t op;
                do
                    op = Byte();
                while (!Allowed(op, main));
                const TOpcodeInfo& info = OpcodeTable[op];
                insn.Bytes.push_back(op);
                switch (info.Mode) {
                case TAddressMode::Immediate: insn.Bytes.push_back(Byte()); break;
                case TAddressMode::ZeroPage:
                case TAddressMode::ZeroPageX:
                case TAddressMode::ZeroPageY:
                    insn.Bytes.push_back(uint8_t(Map == TMap::AllRam ? 2 + Pick(254) : 2 + Pick(0x7E)));
                    break;
                case TAddressMode::IndirectX: insn.Bytes.push_back(Byte()); break;
                case TAddressMode::IndirectY: insn.Bytes.push_back(uint8_t(0x80 + Pick(0x7F))); break;
                case TAddressMode::Absolute:
                case TAddressMode::AbsoluteX:
                case TAddressMode::AbsoluteY: {
                    const uint16_t a = Absolute(info.Mode != TAddressMode::Absolute);
                    insn.Bytes.push_back(uint8_t(a));
                    insn.Bytes.push_back(uint8_t(a >> 8));
                    break;
                }
                default: break;
                }
            }
            code.push_back(insn);
        }
        if (main && Pick(2)) code.push_back({{kJmpIndirect, uint8_t(kPointer), kPointer >> 8}, -1});
        code.push_back({{last}, -1});
        // Lay out, then resolve the forward targets.
        std::vector<uint16_t> addresses;
        uint16_t pc = at;
        for (const TInstruction& insn : code) {
            addresses.push_back(pc);
            pc = uint16_t(pc + insn.Bytes.size());
        }
        for (size_t i = 0; i < code.size(); i++) {
            TInstruction& insn = code[i];
            if (insn.Branch > 0) {
                const uint16_t target = addresses[std::min(code.size() - 1, i + size_t(insn.Branch))];
                if (insn.Bytes[0] == kJmp) {
                    insn.Bytes[1] = uint8_t(target);
                    insn.Bytes[2] = uint8_t(target >> 8);
                } else {
                    insn.Bytes[1] = uint8_t(target - (addresses[i] + 2));
                }
            }
            for (size_t k = 0; k < insn.Bytes.size(); k++)
                t.Cpu->Ram[addresses[i] + k] = insn.Bytes[k];
        }
        return pc;
    }

    std::mt19937 Rng;
    TMap Map;
};

// Runs until the processor halts or a cycle limit passes (self-modified code may loop).
TProcessorSnapshot Run(TTestMachine& t, uint32_t seed, TMap map, bool interpret) {
    if (map == TMap::Cartridge) {
        // The ROM is what the program builds at $8000-$BFFF; the RAM there is then inverted.
        t.Machine->Cartridge.reset();
        t.Machine->Reset();
        TProgramGenerator(seed, map).Build(t);
        TCrtImage image;
        image.ExromAsserted = image.GameAsserted = true;
        image.Chips.push_back(
            {0, 0, 0x8000, std::string(reinterpret_cast<char*>(t.Cpu->Ram + 0x8000), 0x4000)});
        std::string problem;
        t.Machine->Cartridge = TCartridge::Create(image, problem);
    }
    t.Machine->Reset();
    TRecompiler& r = *t.Cpu->Recompiler;
    r.ClearInterpretList();
    if (interpret) r.AddInterpretWords("ALL");
    TProgramGenerator(seed, map).Build(t);
    // A store may switch ROML off while the subroutine runs from it or before it is called: the RAM
    // beneath holds another subroutine, made by the same rules, so that both runs go on in RAM alike.
    if (map == TMap::Cartridge) {
        for (uint32_t a = 0x8000; a < 0xC000; a++)
            t.Cpu->Ram[a] = uint8_t(~t.Cpu->Ram[a]);
        TProgramGenerator(seed ^ 0x5A5A0000u, map).BuildSubroutine(t);
    }
    for (int i = 0; i < 200 && !t.Cpu->Halted; i++)
        t.Cpu->Execute(1000);
    TProcessorSnapshot snapshot = TakeSnapshot(*t.Cpu);
    // What the chips hold goes with it: the colour RAM and the last bus value.
    const TVIC& vic = *t.Machine->VIC;
    snapshot.Ram.insert(snapshot.Ram.end(), vic.ColorRAM, vic.ColorRAM + 1024);
    snapshot.Ram.push_back(vic.LastBusValue);
    return snapshot;
}

// runtimeOperands: every load, compare, arithmetic and store of the zero-page and absolute modes,
// every JMP and JSR to an absolute address, reads its operand at run time from its first
// translation on.
void Compare(TMap map, uint32_t seeds, bool runtimeOperands = false) {
    TTestMachine t;
    ASSERT_NE(t.Cpu->Recompiler, nullptr);
    if (runtimeOperands) t.Cpu->Recompiler->SetRuntimeOperandAfter(0);

    uint32_t halted = 0;
    for (uint32_t seed = 1; seed <= seeds; seed++) {
        const TProcessorSnapshot a = Run(t, seed, map, true);
        const TProcessorSnapshot b = Run(t, seed, map, false);
        if (!a.Halted || !b.Halted) continue; // a loop made by self-modifying stores: stop points differ
        halted++;
        SCOPED_TRACE("seed " + std::to_string(seed));
        ExpectSameState(a, b);
        for (size_t i = 65536; i < a.Ram.size(); i++)
            if (a.Ram[i] != b.Ram[i]) {
                ADD_FAILURE() << (i < 65536 + 1024 ? "colour RAM cell " : "bus value ") << i - 65536 << ": "
                              << int(a.Ram[i]) << " interpreted, " << int(b.Ram[i]) << " translated";
                break;
            }
        if (testing::Test::HasFailure()) return;
    }
    EXPECT_GE(halted, seeds * 9 / 10);
}

} // namespace

TEST(RecompilerDifferential, GeneratedProgramsInAllRam) {
    Compare(TMap::AllRam, 200);
}

TEST(RecompilerDifferential, GeneratedProgramsWithRomAndIoVisible) {
    Compare(TMap::Standard, 200);
}

TEST(RecompilerDifferential, GeneratedProgramsOnVideoRegistersColourRamAndOpenBus) {
    Compare(TMap::Io, 200);
}

TEST(RecompilerDifferential, GeneratedProgramsWithACartridgeMapped) {
    Compare(TMap::Cartridge, 200);
}

TEST(RecompilerDifferential, GeneratedProgramsWithOperandsReadAtRunTime) {
    for (TMap map : {TMap::AllRam, TMap::Standard, TMap::Io, TMap::Cartridge}) {
        SCOPED_TRACE(int(map));
        Compare(map, 100, true);
    }
}
