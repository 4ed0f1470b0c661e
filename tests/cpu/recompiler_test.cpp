// The translation cache and execution loop: self-modifying code, configuration changes, dynamic
// jumps, the jam, the interpret list, and the shapes of emitted code that rules fix.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cia/cia.h"
#include "common/temp_dir.h"
#include "common/test_machine.h"
#include "common/x64_disasm.h"
#include "cpu/memory_resolve.h"
#include "cpu/recompiler.h"
#include "processor_snapshot.h"
#include "video/vic.h"

namespace {

using TResult = TProcessorSnapshot;

using TPieces = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;

// Runs the code at kTestCode (with extra pieces poked elsewhere) until the processor halts, with
// the words of an interpret list ("ALL": everything interpreted).
TResult RunProgram(TTestMachine& t, const TPieces& pieces, const char* interpretWords = "",
                   void (*setup)(TTestMachine&) = nullptr) {
    t.Machine->Reset();
    t.Cpu->Recompiler->ClearInterpretList();
    t.Cpu->Recompiler->AddInterpretWords(interpretWords);
    if (setup) setup(t);
    for (const auto& [at, bytes] : pieces)
        for (size_t i = 0; i < bytes.size(); i++)
            t.Cpu->Ram[at + i] = bytes[i];
    for (int i = 0; i < 1000 && !t.Cpu->Halted; i++)
        t.Cpu->Execute(1000);
    return TakeSnapshot(*t.Cpu);
}

// Runs a program translated and interpreted; both must agree. Returns the translated run.
TResult RunBoth(TTestMachine& t, const TPieces& pieces) {
    const TResult slow = RunProgram(t, pieces, "ALL");
    const TResult fast = RunProgram(t, pieces);
    EXPECT_NE(slow.Halted, 0);
    EXPECT_EQ(fast.Halted, 1); // the program ends with a translated jam
    ExpectSameState(slow, fast);
    return fast;
}

std::string Hex(const void* p) {
    char b[32];
    std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}

// The disassembly of the slot of address, one instruction per line.
std::vector<std::string> Lines(const TRecompiler& r, uint32_t address) {
    const std::string text =
        DisassembleX64(r.Slot(address), r.SlotFill(address), reinterpret_cast<uintptr_t>(r.Slot(address)));
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

} // namespace

TEST(Recompiler, SelfModifyingCodeSeesItsNewOperand) {
    TTestMachine t;
    // Twice round a loop: the second pass stores $42 into the operand of LDY.
    const TResult r = RunBoth(t, {{kTestCode,
                                   {
                                       0xA2, 0x02,       // LDX #2
                                       0xA0, 0x00,       // loop: LDY #0 (operand at $1003)
                                       0x8C, 0x10, 0x00, // STY $10
                                       0xA9, 0x42,       // LDA #$42
                                       0x8D, 0x03, 0x10, // STA $1003
                                       0xCA,             // DEX
                                       0xD0, 0xF3,       // BNE loop
                                       0x02,             // JAM
                                   }}});
    EXPECT_EQ(r.Ram[0x10], 0x42);
}

TEST(Recompiler, ReusedTranslationsMatchTheEmitter) {
    // The operand of LDA $A00n cycles through four values. With BASIC banked in and out on
    // alternate passes, the slot comes back under both configurations and later passes copy
    // remembered translations; without banking the new operand is patched into the slot. RAM under
    // BASIC differs from the ROM there.
    struct Case {
        const char* Name;
        bool Banking;
        uint8_t LastPass, Before; // $21 (X = 1, operand $A000) and $22 (X = 2, operand $A003)
    } const cases[] = {{"memo", true, 0xB0, 0x44}, {"patch", false, 0xB0, 0xB3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        TTestMachine t;
        const uint8_t bank = k.Banking ? 0x85 : 0xA5; // STA $01 or LDA $01
        const TResult r = RunBoth(t, {{0xA000, {0x11, 0x22, 0x33, 0x44}},
                                      {kTestCode,
                                       {
                                           0xA9, 0x2F, 0x85, 0x00, // LDA #$2F; STA $00
                                           0xA2, 0x10,             // LDX #16
                                           0x8A, 0x29, 0x01,       // loop: TXA; AND #1
                                           0x09, 0x36, bank, 0x01, // ORA #$36; STA $01: BASIC in on odd X
                                           0xEE, 0x19, 0x10,       // INC $1019: the operand's low byte
                                           0xAD, 0x19, 0x10,       // LDA $1019
                                           0x29, 0x03,             // AND #3
                                           0x8D, 0x19, 0x10,       // STA $1019
                                           0xAD, 0x00, 0xA0,       // $1018: LDA $A000
                                           0x95, 0x20,             // STA $20,X
                                           0xCA, 0xD0, 0xE6,       // DEX; BNE loop
                                           0x02,                   // JAM
                                       }}});
        EXPECT_EQ(r.Ram[0x21], k.LastPass);
        EXPECT_EQ(r.Ram[0x22], k.Before);
        TRecompiler& rec = *t.Cpu->Recompiler;
        EXPECT_GT(rec.TranslationsFromMemo(), 0u);
        // Every slot valid now holds what the emitter writes for it.
        rec.ForgetMemo();
        for (uint32_t a = kTestCode; a <= kTestCode + 0x20; a++) {
            if (rec.SlotSignature(a) == TRecompiler::kNoSignature || rec.SlotStamp(a) != t.Cpu->CurrentStamp)
                continue;
            SCOPED_TRACE(a);
            const std::vector<uint8_t> kept(rec.Slot(a), rec.Slot(a) + rec.SlotFill(a));
            rec.TranslateInstruction(t.Cpu->Ram[a], a);
            EXPECT_EQ(kept, std::vector<uint8_t>(rec.Slot(a), rec.Slot(a) + rec.SlotFill(a)));
        }
    }
}

TEST(Recompiler, StoreAfterCodeRestampsUnlessTheSlotDependsOnTheConfiguration) {
    struct Case {
        uint8_t Op, Operand; // the two-byte instruction right before the data byte
        uint64_t Translations;
    } const cases[] = {
        {0xA2, 0xEA, 5}, // LDX #$EA: no host pointer, only re-stamped
        {0xA5, 0x30, 6}, // LDA $30: reads RAM directly, retranslated
    };
    for (const Case& c : cases) {
        TTestMachine t;
        SCOPED_TRACE(int(c.Op));
        const TPieces program = {{kTestCode,
                                  {
                                      0xA9, 0x12,       // LDA #$12
                                      0x8D, 0x08, 0x10, // STA $1008: the data byte, stored unchanged
                                      0xEA,             // NOP
                                      c.Op, c.Operand,  // $1006, made stale by the store
                                      0x12,             // $1008: the data byte, an unnamed jam
                                  }}};
        RunBoth(t, program);
        const uint64_t before = t.Cpu->Recompiler->Translations();
        RunProgram(t, program);
        // LDA, STA, NOP, the instruction and the jam; then the instruction again if it depends.
        EXPECT_EQ(t.Cpu->Recompiler->Translations() - before, c.Translations);
    }
}

TEST(Recompiler, ResetMakesEverySlotStale) {
    TTestMachine t;
    RunBoth(t, {{kTestCode, {0xE8, 0x02}}});
    TRecompiler& r = *t.Cpu->Recompiler;
    EXPECT_EQ(r.SlotStamp(kTestCode), t.Cpu->CurrentStamp);
    t.Machine->Reset();
    EXPECT_NE(r.SlotStamp(kTestCode), t.Cpu->CurrentStamp);
    EXPECT_EQ(r.SlotSignature(kTestCode), TRecompiler::kNoSignature);
}

// Slots are written when first used, so a machine starts without touching the 16 MiB area. Code
// that the program writes and then jumps to, statically and through a vector, runs all the same.
TEST(Recompiler, SlotsAreWrittenOnFirstUse) {
    TTestMachine t;
    TRecompiler& r = *t.Cpu->Recompiler;
    EXPECT_EQ(r.SlotFill(0x9000), 0);
    const TResult result = RunBoth(t, {{kTestCode,
                                        {
                                            0xA9, 0xE8, 0x8D, 0x00, 0x90, // LDA #$E8 (INX); STA $9000
                                            0xA9, 0x6C, 0x8D, 0x01, 0x90, // LDA #$6C; STA $9001: JMP ($2000)
                                            0xA9, 0x00, 0x8D, 0x02, 0x90, // $9002/3: the vector's address
                                            0xA9, 0x20, 0x8D, 0x03, 0x90, 0x4C, 0x00, 0x90, // JMP $9000
                                        }},
                                       {0x2000, {0x00, 0x58}},   // the vector: $5800
                                       {0x5800, {0xC8, 0x02}}}); // INY; jam
    EXPECT_EQ(result.X, 1);
    EXPECT_EQ(result.Y, 1);
    EXPECT_GT(r.SlotFill(0x9000), 0);
    EXPECT_EQ(r.SlotFill(0x5000), 0) << "never reached, never written";
}

TEST(Recompiler, BankingThroughThePortFromTranslatedCode) {
    TTestMachine t;
    // BASIC out and in again, twice round a loop; RAM under BASIC holds $55, the test ROM $B0 at $A000.
    const TResult r = RunBoth(t, {{0xA000, {0x55}},
                                  {kTestCode,
                                   {
                                       0xA9, 0x2F, 0x85, 0x00, // LDA #$2F; STA $00
                                       0xA2, 0x02,             // LDX #2
                                       0xA9, 0x37, 0x85, 0x01, // loop: LDA #$37; STA $01 (BASIC in)
                                       0xAD, 0x00, 0xA0,       // LDA $A000
                                       0x95, 0x0F,             // STA $0F,X
                                       0xA9, 0x36, 0x85, 0x01, // LDA #$36; STA $01 (BASIC out)
                                       0xAD, 0x00, 0xA0,       // LDA $A000
                                       0x95, 0x1F,             // STA $1F,X
                                       0xA9, 0x77,             // LDA #$77
                                       0xA0, 0x01,             // LDY #1
                                       0xA9, 0x37, 0x85, 0x01, // LDA #$37; STA $01 (BASIC in)
                                       0x99, 0xFF, 0x9F,       // STA $9FFF,Y: RAM under BASIC
                                       0xB9, 0xFF, 0x9F,       // LDA $9FFF,Y: still the ROM
                                       0x95, 0x2F,             // STA $2F,X
                                       0xCA, 0xD0, 0xDB,       // DEX; BNE loop
                                       0x02,                   // JAM
                                   }}});
    for (int x : {1, 2}) {
        EXPECT_EQ(r.Ram[0x0F + x], 0xB0);
        EXPECT_EQ(r.Ram[0x2F + x], 0xB0);
    }
    EXPECT_EQ(r.Ram[0x20], 0x37); // the second pass reads what the first stored under BASIC
    EXPECT_EQ(r.Ram[0x21], 0x55);
    EXPECT_EQ(r.Ram[0xA000], 0x37);
}

// Code in a ROM that switches that ROM out through the port goes on at the next address in the RAM
// beneath, on every pass: the ROM's translation of that address is not run under the new key.
TEST(Recompiler, RomSwitchedOutUnderRunningCodeContinuesInRam) {
    struct TCase {
        uint16_t At;  // where the routine lies in the ROM and in the RAM beneath
        uint8_t Port; // the $01 value that switches that ROM out
    };
    static constexpr TCase kCases[] = {{0xE000, 0x35}, {0xA000, 0x36}, {0xA000, 0x34}};
    static uint16_t at; // the setup hook takes no context
    for (const TCase& c : kCases) {
        SCOPED_TRACE("routine at " + std::to_string(c.At) + ", port " + std::to_string(c.Port));
        at = c.At;
        // ROM: LDA #port; STA $01; LDA #$99; STA $20,X; RTS. RAM from the fifth byte on: LDA #$42 instead.
        static uint8_t routine[9];
        const uint8_t rom[9] = {0xA9, c.Port, 0x85, 0x01, 0xA9, 0x99, 0x95, 0x20, 0x60};
        std::memcpy(routine, rom, sizeof routine);
        TTestMachine t;
        auto setup = [](TTestMachine& m) {
            uint8_t* image = at >= 0xE000 ? m.Machine->KernalRom : m.Machine->BasicRom;
            std::memcpy(image + (at & 0x1FFF), routine, sizeof routine);
            m.Cpu->InvalidateAll();
        };
        const uint8_t lo = uint8_t(c.At), hi = uint8_t(c.At >> 8);
        const TPieces pieces = {{uint16_t(c.At + 4), {0xA9, 0x42, 0x95, 0x20, 0x60}},
                                {kTestCode,
                                 {
                                     0xA9, 0x2F, 0x85, 0x00, // LDA #$2F; STA $00
                                     0xA2, 0x03,             // LDX #3
                                     0xA9, 0x37, 0x85, 0x01, // loop: LDA #$37; STA $01 (ROMs in)
                                     0x20, lo, hi,           // JSR routine
                                     0xCA, 0xD0, 0xF6,       // DEX; BNE loop
                                     0x02,                   // JAM
                                 }}};
        const TResult slow = RunProgram(t, pieces, "ALL", setup);
        const TResult fast = RunProgram(t, pieces, "", setup);
        EXPECT_EQ(fast.Halted, 1);
        ExpectSameState(slow, fast);
        for (int x : {1, 2, 3})
            EXPECT_EQ(fast.Ram[0x20 + x], 0x42) << "pass " << x;
    }
}

TEST(Recompiler, IndexedStoreOverCodeIsSeen) {
    TTestMachine t;
    const TResult r = RunBoth(t, {{0x0410, {0xA9, 0x11, 0x60}}, // $0410: LDA #$11; RTS
                                  {kTestCode,
                                   {
                                       0x20,
                                       0x10,
                                       0x04, // JSR $0410
                                       0x85,
                                       0x20, // STA $20
                                       0xA9,
                                       0x22, // LDA #$22
                                       0xA2,
                                       0x11, // LDX #$11
                                       0x9D,
                                       0x00,
                                       0x04, // STA $0400,X: the operand of LDA at $0410
                                       0x20,
                                       0x10,
                                       0x04, // JSR $0410
                                       0x85,
                                       0x21, // STA $21
                                       0x02,
                                   }}});
    EXPECT_EQ(r.Ram[0x20], 0x11);
    EXPECT_EQ(r.Ram[0x21], 0x22);
}

TEST(Recompiler, DynamicJumpsAgreeWithTheInterpreter) {
    TTestMachine t;
    const TResult r = RunBoth(t, {{kTestCode,
                                   {
                                       0xA9, 0x10, 0x48, // LDA #$10; PHA
                                       0xA9, 0x1F, 0x48, // LDA #$1F; PHA
                                       0xA9, 0xC3, 0x48, // LDA #$C3; PHA
                                       0x40,             // RTI to $101F with P = $C3
                                   }},
                                  {0x101F,
                                   {
                                       0xEA,             // NOP
                                       0x00, 0xEA,       // BRK (and its padding byte) to $3000
                                       0x6C, 0xFF, 0x20, // JMP ($20FF): $3040, the high byte from $2000
                                   }},
                                  {0x3000, {0xE8, 0x40}}, // INX; RTI
                                  {0x20FF, {0x40}},
                                  {0x2000, {0x30}},
                                  {0x3040,
                                   {
                                       0xC8, // INY
                                       0x08,
                                       0x68, // PHP; PLA
                                       0x85,
                                       0x30, // STA $30
                                       0x20,
                                       0x50,
                                       0x30, // JSR $3050
                                       0x02,
                                   }},
                                  {0x3050, {0xE8, 0x60}}}); // INX; RTS
    EXPECT_EQ(r.X, 2);
    EXPECT_EQ(r.Y, 1);
    EXPECT_EQ(r.Ram[0x30], 0x71); // RTI took $F3 as BRK pushed it (B, bit 5 set); INY cleared N and Z
    EXPECT_EQ(r.PC, 0x3049);
}

TEST(Recompiler, JamHaltsWithOneAndThePcAfterIt) {
    for (uint8_t jam : {0x02, 0x12, 0xD2}) {
        TTestMachine t;
        const TResult r = RunProgram(t, {{kTestCode, {0xE8, jam, 0xE8}}});
        EXPECT_EQ(r.Halted, 1);
        EXPECT_EQ(r.PC, kTestCode + 2);
        EXPECT_EQ(r.X, 1);
        EXPECT_EQ(t.Cpu->Execute(50), 50); // nothing runs while halted
    }
}

TEST(Recompiler, EdgeCasesOfTranslatedInstructions) {
    TTestMachine t;
    // ROL A with C set and A = $80; LDA $12FF,X with X = 1 (5 cycles: the index crosses a page).
    RunProgram(t, {{kTestCode, {0xA9, 0x80, 0x38, 0x2A, 0x85, 0x10, 0x08, 0x68, 0x85, 0x11, 0x02}}});
    EXPECT_EQ(t.Cpu->Ram[0x10], 0x01);
    EXPECT_EQ(t.Cpu->Ram[0x11] & 0x83, 0x01); // C = 1, Z = 0, N = 0
    for (bool interpret : {true, false}) {
        RunProgram(t, {{kTestCode, {0xA2, 0x01, 0xBD, 0xFF, 0x12, 0x02}}}, interpret ? "ALL" : "");
        // LDX 2 + LDA 4 + 1 + JAM 0
        EXPECT_EQ(t.Cpu->CycleCounter, 7);
    }
}

TEST(Recompiler, InterpretFileAddsMnemonicsAndOpcodes) {
    TTestMachine t;
    TRecompiler& r = *t.Cpu->Recompiler;
    TTempDir dir;
    dir.Write("opcodestointerpret.txt", "  lda \t$EA   69\r\n$1FF zz ADCX $G1\n");
    r.ClearInterpretList();
    ASSERT_TRUE(r.LoadInterpretList(dir.File("opcodestointerpret.txt")));
    std::vector<int> listed;
    for (int op = 0; op < 256; op++)
        if (r.InInterpretList(uint8_t(op))) listed.push_back(op);
    EXPECT_EQ(listed, (std::vector<int>{0x69, 0xA1, 0xA5, 0xA9, 0xAD, 0xB1, 0xB5, 0xB9, 0xBD, 0xEA}));
    r.ClearInterpretList();
    r.AddInterpretWords("ALL");
    for (int op = 0; op < 256; op++)
        EXPECT_TRUE(r.InInterpretList(uint8_t(op)));
    EXPECT_FALSE(r.LoadInterpretList(dir.File("missing.txt")));

    // A listed opcode runs in the interpreter: its slot holds the interpret stub.
    const TResult result = RunProgram(t, {{kTestCode, {0xA9, 0x05, 0xEA, 0x02}}}, "lda");
    EXPECT_EQ(result.A, 5);
    const std::string stub = DisassembleX64(r.Slot(kTestCode), r.SlotFill(kTestCode));
    EXPECT_NE(stub.find("mov dword ptr [" + Hex(&t.Cpu->InterpretNext) + "], 0x01"), std::string::npos)
        << stub;
    EXPECT_EQ(DisassembleX64(r.Slot(kTestCode + 2), r.SlotFill(kTestCode + 2)).find("InterpretNext"),
              std::string::npos);
}

TEST(Recompiler, SlotsKeepTheShapesTheirRulesFix) {
    TTestMachine t;
    TCPU& c = *t.Cpu;
    TRecompiler& r = *c.Recompiler;
    // RAM, BASIC ROM, a video chip register and CIA 1's interrupt data.
    const uint16_t operands[] = {0x2000, 0xA123, 0xD020, 0xDC0D};
    TPieces program = {{kTestCode, {}}};
    for (uint16_t a : operands)
        program[0].second.insert(program[0].second.end(), {0xAD, uint8_t(a), uint8_t(a >> 8)}); // LDA a
    program[0].second.push_back(0x02);
    RunProgram(t, program);
    for (size_t i = 0; i < std::size(operands); i++) {
        const uint32_t at = kTestCode + 3 * uint32_t(i);
        const std::vector<std::string> lines = Lines(r, at);
        SCOPED_TRACE(testing::Message() << "LDA $" << std::hex << operands[i]);
        // The stamp check, with the stamp at its fixed offset, and the budget check open every slot.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0].rfind("cmp ebp, ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1].rfind("jnz ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], "test edi, edi");
        EXPECT_EQ(lines[3].rfind("js ", 0), 0u) << lines[3];
        EXPECT_EQ(r.SlotStamp(at), c.CurrentStamp);
        const std::string text = Join(lines);
        if (const uint8_t* p = ResolveRead(c, operands[i])) {
            // A byte whose read has no side effect: one load from its host address, no call.
            EXPECT_NE(text.find("[" + Hex(p) + "]"), std::string::npos) << text;
            EXPECT_EQ(text.find("call"), std::string::npos) << text;
        } else {
            // Everything else: the read gate, with the 6510 address in EDX.
            char call[64];
            std::snprintf(call, sizeof call, "mov edx, 0x%X\ncall ", operands[i]);
            EXPECT_NE(text.find(call), std::string::npos) << text;
        }
    }
}

TEST(Recompiler, DirectRegisterReadsMatchTheHandlers) {
    TTestMachine t;
    TCPU& c = *t.Cpu;
    // LDA $D012 (direct) and the handler read of the same register through LDA ($FB),Y.
    RunProgram(t, {{0xFB, {0x12, 0xD0}},
                   {kTestCode, {0xAD, 0x12, 0xD0, 0x85, 0x10, 0xA0, 0x00, 0xB1, 0xFB, 0x85, 0x11, 0x02}}});
    EXPECT_EQ(c.Ram[0x10], c.Ram[0x11]);
    for (int line = 0; line < 100; line++)
        t.Machine->VIC->StepLine();
    RunProgram(t,
               {{0xFB, {0x12, 0xD0}},
                {kTestCode, {0xAD, 0x12, 0xD0, 0x85, 0x10, 0xA0, 0x00, 0xB1, 0xFB, 0x85, 0x11, 0x02}}},
               "", [](TTestMachine& m) {
                   for (int line = 0; line < 100; line++)
                       m.Machine->VIC->StepLine();
               });
    EXPECT_EQ(c.Ram[0x10], 99);
    EXPECT_EQ(c.Ram[0x10], c.Ram[0x11]);
    // LDA $DC0D goes through the handler, which clears CIA 1's interrupt data.
    RunProgram(t, {{kTestCode, {0xAD, 0x0D, 0xDC, 0x85, 0x10, 0x02}}}, "",
               [](TTestMachine& m) { m.Machine->CIA1->Core.InterruptData = 0x81; });
    EXPECT_EQ(t.Machine->CIA1->Core.InterruptData, 0);
    EXPECT_EQ(c.Ram[0x10], 0x81);
}

TEST(Recompiler, EveryOpcodeInEveryMapTranslatesWithoutAnEncoderRefusal) {
    TTestMachine t;
    TCPU& c = *t.Cpu;
    for (uint8_t port : {0x30, 0x37}) { // all RAM; BASIC, I/O and KERNAL
        for (int op = 0; op < 256; op++) {
            SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << op << ", port $" << int(port));
            t.Machine->Reset();
            c.WriteByte(0, 0x2F);
            c.WriteByte(1, port);
            c.Ram[0x80] = 0x00; // (zp,X) and (zp),Y pointers to $2000
            c.Ram[0x81] = 0x20;
            t.Poke(kTestCode, {uint8_t(op), 0x80, 0x20, 0x02});
            c.PC = kTestCode;
            c.X = 0;
            c.Execute(50);
            EXPECT_EQ(c.Recompiler->EmitFailures(), 0u);
            if (c.Recompiler->EmitFailures() != 0) return;
        }
    }
}
