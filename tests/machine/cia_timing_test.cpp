// CIA timing seen by 6510 programs in the machine, interpreted and translated: timer reads at known
// cycles, interrupt data reads around an underflow, interrupts taken right after the instruction in
// which they came, and the KERNAL's jiffy rate. The timed stretches use only instructions whose cycle
// counts are fixed (immediate and absolute loads and stores, zero-page stores, NOP).
#include <gtest/gtest.h>
#include <vector>

#include "cia/cia.h"
#include "common/machine_ptr.h"
#include "common/rom_env.h"
#include "common/test_machine.h"
#include "video/vic.h"

namespace {

// Runs the program at kTestCode until the processor halts (a JAM); false if it never does.
bool RunToJam(TTestMachine& t, const std::vector<uint8_t>& program, bool translated) {
    if (!translated) t.InterpreterOnly();
    uint16_t at = kTestCode;
    for (uint8_t b : program)
        t.Cpu->Ram[at++] = b;
    t.Poke(kTestIrq, {0x02});
    t.Poke(kTestNmi, {0x02});
    for (int line = 0; line < 100 && !t.Cpu->Halted; line++)
        t.Machine->RunLine();
    return t.Cpu->Halted != 0;
}

// The start of every program: timer A of the CIA at $DC00 or $DD00 stopped with counter `n`, and
// the interrupt mask written with `mask`.
std::vector<uint8_t> TimerSetup(uint8_t page, uint16_t n, uint8_t mask) {
    return {0xA9, mask, 0x8D, 0x0D, page, 0xA9, uint8_t(n), 0x8D, 0x04, page, 0xA9, uint8_t(n >> 8),
            0x8D, 0x05, page};
}

void Append(std::vector<uint8_t>& to, std::initializer_list<uint8_t> bytes) {
    to.insert(to.end(), bytes);
}

TEST(CiaTiming, TimerReadsAtKnownCyclesAfterStartForceLoadAndOneShot) {
    for (bool translated : {false, true}) {
        SCOPED_TRACE(translated ? "translated" : "interpreted");
        TTestMachine t;
        std::vector<uint8_t> p = TimerSetup(0xDC, 0xFFFF, 0x00);
        Append(p, {
                      0xA9, 0x01, 0x8D, 0x0E, 0xDC, // start, written in cycle t
                      0xAD, 0x04, 0xDC, 0x85, 0x10, // read in t+4: counts in t+3 and t+4
                      0xAD, 0x04, 0xDC, 0x85, 0x11, // t+11
                      0xEA, 0xEA,                   //
                      0xAD, 0x04, 0xDC, 0x85, 0x12, // t+22
                      0xA9, 0x11, 0x8D, 0x0E, 0xDC, // force load in w = t+31: loads in w+2, rests in w+3
                      0xAD, 0x04, 0xDC, 0x85, 0x13, // w+4
                      0xA9, 0x10, 0x8D, 0x04, 0xDC, // latch $0010
                      0xA9, 0x00, 0x8D, 0x05, 0xDC, // (running: the latch only)
                      0xA9, 0x19, 0x8D, 0x0E, 0xDC, // one-shot, force load in v: counts from v+4
                      0xAD, 0x04, 0xDC, 0x85, 0x14, // v+4
                      0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,
                      0xEA, 0xEA, 0xAD, 0x04, 0xDC, 0x85, 0x15, // v+31: underflowed in v+19 and stopped
                      0xAD, 0x0E, 0xDC, 0x85, 0x16,             //
                      0x02,
                  });
        ASSERT_TRUE(RunToJam(t, p, translated));
        const uint8_t* r = &t.Cpu->Ram[0x10];
        EXPECT_EQ(std::vector<int>(r, r + 7), (std::vector<int>{0xFD, 0xF6, 0xEB, 0xFE, 0x0F, 0x10, 0x08}));
    }
}

TEST(CiaTiming, InterruptDataReadAroundTheUnderflow) {
    // One-shot timer A from 10 started in cycle t underflows in u = t+12; bit 7 follows in u+1. The
    // read comes in u + At, a second one 11 cycles later; I is set, so no interrupt is taken.
    struct {
        int At;
        std::initializer_list<uint8_t> Pad; // 8 + At cycles
        uint8_t First, Second;
    } const cases[] = {
        {-1, {0xEA, 0xEA, 0x85, 0xFB}, 0x00, 0x81},
        {0, {0xEA, 0xEA, 0xEA, 0xEA}, 0x01, 0x00}, // no bit 7, and the interrupt never comes
        {1, {0xEA, 0xEA, 0xEA, 0x85, 0xFB}, 0x81, 0x00},
        {2, {0xEA, 0xEA, 0xEA, 0xEA, 0xEA}, 0x81, 0x00},
    };
    for (bool translated : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (translated ? "translated, " : "interpreted, ") << c.At);
            TTestMachine t;
            std::vector<uint8_t> p = {0x78}; // SEI
            const std::vector<uint8_t> setup = TimerSetup(0xDC, 10, 0x81);
            p.insert(p.end(), setup.begin(), setup.end());
            Append(p, {0xA9, 0x09, 0x8D, 0x0E, 0xDC});
            p.insert(p.end(), c.Pad);
            Append(p, {0xAD, 0x0D, 0xDC, 0x85, 0x10, 0xEA, 0xEA, 0xAD, 0x0D, 0xDC, 0x85, 0x11, 0x02});
            ASSERT_TRUE(RunToJam(t, p, translated));
            EXPECT_EQ(t.Cpu->Ram[0x10], c.First);
            EXPECT_EQ(t.Cpu->Ram[0x11], c.Second);
            EXPECT_FALSE(t.Machine->CIA1->InterruptActive());
        }
}

TEST(CiaTiming, InterruptIsTakenAfterTheInstructionInWhichItCame) {
    // Timer A from n started in cycle t underflows in t+n+2; the output goes active in t+n+3 (the
    // 6526A: t+n+2) and the 6510 takes the interrupt after the instruction that contains the cycle
    // after. The NOPs after the start run in cycles t+1+2k and t+2+2k: the interrupt comes after
    // NOP (n+3)/2 (the 6526A: (n+2)/2).
    for (bool newModel : {false, true})
        for (bool translated : {false, true})
            for (uint8_t page : {0xDC, 0xDD}) // IRQ from CIA 1, NMI from CIA 2
                for (uint16_t n : {10, 11, 12, 13, 40, 41}) {
                    SCOPED_TRACE(testing::Message() << (newModel ? "6526A, " : "6526, ")
                                                    << (translated ? "translated" : "interpreted") << ", $"
                                                    << std::hex << int(page) << "00, n " << std::dec << n);
                    TTestMachine t;
                    t.Machine->SetCIAModel(newModel);
                    std::vector<uint8_t> p = {0x58}; // CLI
                    const std::vector<uint8_t> setup = TimerSetup(page, n, 0x81);
                    p.insert(p.end(), setup.begin(), setup.end());
                    Append(p, {0xA9, 0x01, 0x8D, 0x0E, page});
                    const uint16_t nops = uint16_t(kTestCode + p.size());
                    p.insert(p.end(), 60, 0xEA);
                    p.push_back(0x02);
                    ASSERT_TRUE(RunToJam(t, p, translated));
                    EXPECT_EQ(t.Cpu->PC, (page == 0xDC ? kTestIrq : kTestNmi) + 1);
                    EXPECT_EQ(t.Cpu->S, 0xFC);
                    const uint16_t back = uint16_t(t.Cpu->Ram[0x1FE] | t.Cpu->Ram[0x1FF] << 8);
                    EXPECT_EQ(back - nops, (n + (newModel ? 2 : 3)) / 2 + 1);
                }
}

TEST(CiaTiming, ReadOfTheInterruptDataAsTheIrqComes) {
    // Timer A from n started in one-shot mode in cycle t: the output goes active in t+n+3. LDA $DC0D
    // after four NOPs reads in t+12; the line goes high as the next cycle begins, so an output active
    // in the cycle before the read is taken after the LDA although the read acknowledged it.
    struct {
        uint16_t N;
        uint8_t Got;
        int After; // the interrupt is taken after: 1 the LDA, 2 the STA after it, 0 never
    } const cases[] = {{8, 0x81, 1}, {9, 0x81, 0}, {10, 0x01, 0}, {11, 0x00, 2}};
    for (bool translated : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (translated ? "translated" : "interpreted") << ", n " << c.N);
            TTestMachine t;
            std::vector<uint8_t> p = {0x58}; // CLI
            const std::vector<uint8_t> setup = TimerSetup(0xDC, c.N, 0x81);
            p.insert(p.end(), setup.begin(), setup.end());
            Append(p, {0xA9, 0x09, 0x8D, 0x0E, 0xDC, 0xEA, 0xEA, 0xEA, 0xEA});
            const uint16_t load = uint16_t(kTestCode + p.size());
            Append(p, {0xAD, 0x0D, 0xDC, 0x85, 0x20});
            p.insert(p.end(), 10, 0xEA);
            p.push_back(0x02);
            ASSERT_TRUE(RunToJam(t, p, translated));
            EXPECT_EQ(t.Cpu->A, c.Got);
            if (c.After == 0) {
                EXPECT_NE(t.Cpu->PC, kTestIrq + 1);
                continue;
            }
            EXPECT_EQ(t.Cpu->PC, kTestIrq + 1);
            const uint16_t back = uint16_t(t.Cpu->Ram[0x1FE] | t.Cpu->Ram[0x1FF] << 8);
            EXPECT_EQ(back, load + (c.After == 1 ? 3 : 5));
        }
}

TEST(CiaTiming, EnablingALatchedSourceInterruptsAfterTheNextInstruction) {
    // The output goes active in the cycle after the mask write, during the first NOP, which the
    // interrupt follows.
    for (bool translated : {false, true}) {
        SCOPED_TRACE(translated ? "translated" : "interpreted");
        TTestMachine t;
        std::vector<uint8_t> p = TimerSetup(0xDC, 5, 0x00);
        Append(p, {0xA9, 0x01, 0x8D, 0x0E, 0xDC, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0x58, // underflows
                   0xA9, 0x81, 0x8D, 0x0D, 0xDC});
        const uint16_t nops = uint16_t(kTestCode + p.size());
        p.insert(p.end(), 10, 0xEA);
        p.push_back(0x02);
        ASSERT_TRUE(RunToJam(t, p, translated));
        EXPECT_EQ(t.Cpu->PC, kTestIrq + 1);
        EXPECT_EQ(uint16_t(t.Cpu->Ram[0x1FE] | t.Cpu->Ram[0x1FF] << 8), nops + 1);
    }
}

TEST(CiaTiming, NmiComesOnEdgesOfCia2sOutput) {
    // CIA 2's timer A underflows every 101 cycles; the NMI handler counts and returns. Unless it reads
    // $DD0D, the output stays active and no further edge comes.
    for (bool acknowledge : {false, true}) {
        SCOPED_TRACE(acknowledge ? "acknowledged" : "not acknowledged");
        TTestMachine t;
        std::vector<uint8_t> p = TimerSetup(0xDD, 100, 0x81);
        Append(p, {0xA9, 0x01, 0x8D, 0x0E, 0xDD, 0xE6, 0x20, 0x4C, uint8_t(kTestCode + p.size() + 5), 0x10});
        uint16_t at = kTestCode;
        for (uint8_t b : p)
            t.Cpu->Ram[at++] = b;
        if (acknowledge)
            t.Poke(kTestNmi, {0xE6, 0x21, 0xAD, 0x0D, 0xDD, 0x40}); // INC $21, LDA $DD0D, RTI
        else
            t.Poke(kTestNmi, {0xE6, 0x21, 0xEA, 0xEA, 0xEA, 0x40});
        for (int line = 0; line < 100; line++)
            t.Machine->RunLine();
        EXPECT_EQ(t.Cpu->Halted, 0);
        if (acknowledge)
            EXPECT_NEAR(t.Cpu->Ram[0x21], 100 * 63 / 101, 2);
        else
            EXPECT_EQ(t.Cpu->Ram[0x21], 1);
    }
}

TEST(CiaTiming, KernalJiffyRateIsExactOverAThousandFrames) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(folder);
    std::string report;
    TMachinePtr machine = MachineOnRoms(folder, report);
    ASSERT_TRUE(machine) << report;
    TC64Core& m = *machine;
    auto frames = [&](int count) {
        for (int f = 0; f < count; f++)
            for (int line = 0; line < 312; line++)
                m.RunLine();
    };
    frames(150); // the KERNAL is at the READY prompt, its timer running
    TCIA1& cia = *m.CIA1;
    const uint32_t period = uint32_t(cia.Core.A.Latch) + 1;
    ASSERT_EQ(cia.Core.CRA & 0x01, 0x01);
    // Measure between cycles far from an underflow, where the jiffy of the last one was counted.
    auto settle = [&] {
        for (;;) {
            cia.AdvanceTo(m.Cycle());
            const uint16_t counter = cia.Core.A.Counter;
            if (counter > 500 && uint32_t(counter) + 500 < period) return counter;
            m.RunLine();
        }
    };
    auto jiffies = [&] {
        const uint8_t* ram = m.CPU->Ram;
        return int64_t(ram[0xA0]) << 16 | ram[0xA1] << 8 | ram[0xA2];
    };
    const uint16_t counter = settle();
    const int64_t start = m.Cycle(), startJiffies = jiffies();
    frames(1000);
    settle();
    const int64_t cycles = m.Cycle() - start;
    EXPECT_GE(cycles, 1000 * 312 * 63);
    // The first underflow comes `counter` cycles after the start, then one every period.
    const int64_t underflows = cycles >= counter ? 1 + (cycles - counter) / period : 0;
    EXPECT_EQ(jiffies() - startJiffies, underflows);
    EXPECT_NEAR(double(underflows), 1000.0 * 312 * 63 / period, 1.5);
}

} // namespace

namespace {

// One timed instruction (or short sequence): `Setup` runs first, untimed; `Body` runs between two
// reads of timer A at `At` (the two filler bytes `Skip` follow a branch that jumps over them).
struct TTimedCase {
    const char* Name;
    std::vector<uint8_t> Setup;
    std::vector<uint8_t> Body;
    int Cycles;
    uint16_t At = 0; // where Body starts; 0: right after the first read
};

// Cycles between the reads of LDA $DC04 around `c.Body`, less the STA $10 that stores the first one
// and the LDA $DC04 that reads the second (3 + 4 cycles).
int MeasureCycles(const TTimedCase& c, bool translated) {
    TTestMachine t;
    if (!translated) t.InterpreterOnly();
    std::vector<uint8_t> p = TimerSetup(0xDC, 0xFFFF, 0x00);
    Append(p, {0xA9, 0x01, 0x8D, 0x0E, 0xDC, 0xA2, 0x01, 0xA0, 0x01}); // continuous from $FFFF; X = Y = 1
    p.insert(p.end(), c.Setup.begin(), c.Setup.end());
    Append(p, {0xAD, 0x04, 0xDC, 0x85, 0x10}); // LDA $DC04, STA $10
    if (c.At) {
        // The first read ends so that the body starts at `At`: NOPs before it fill the gap.
        const size_t end = kTestCode + p.size();
        if (end > c.At) return -1;
        p.insert(p.end() - 5, c.At - end, 0xEA);
    }
    p.insert(p.end(), c.Body.begin(), c.Body.end());
    Append(p, {0xAD, 0x04, 0xDC, 0x85, 0x11, 0x02}); // LDA $DC04, STA $11, JAM
    uint16_t at = kTestCode;
    for (uint8_t b : p)
        t.Cpu->Ram[at++] = b;
    t.Poke(0x3200, {0x60});                                 // RTS
    t.Poke(0x30, {0xFF, 0x20});                             // ($30) = $20FF
    t.Poke(kTestIrq, {0xAD, 0x04, 0xDC, 0x85, 0x11, 0x02}); // BRK lands here: the second read
    for (int line = 0; line < 100 && !t.Cpu->Halted; line++)
        t.Machine->RunLine();
    if (!t.Cpu->Halted) return -1;
    return uint8_t(t.Cpu->Ram[0x10] - t.Cpu->Ram[0x11]) - 7;
}

TEST(CiaTiming, InstructionCyclesMeasuredWithTimerA) {
    const TTimedCase cases[] = {
        {"NOP", {}, {0xEA}, 2},
        {"LDA #", {}, {0xA9, 0x00}, 2},
        {"LDA abs", {}, {0xAD, 0x00, 0x20}, 4},
        {"LDA abs,X in the page", {}, {0xBD, 0x00, 0x20}, 4},
        {"LDA abs,X across a page", {0xA2, 0xFF}, {0xBD, 0x01, 0x20}, 5},
        {"LDA (zp),Y in the page", {0xA0, 0x00}, {0xB1, 0x30}, 5},
        {"LDA (zp),Y across a page", {}, {0xB1, 0x30}, 6},
        {"STA abs,X in the page", {}, {0x9D, 0x00, 0x20}, 5},
        {"STA abs,X across a page", {0xA2, 0xFF}, {0x9D, 0x01, 0x20}, 5},
        {"STA (zp),Y", {}, {0x91, 0x30}, 6},
        {"STA (zp),Y in the page", {0xA0, 0x00}, {0x91, 0x30}, 6},
        {"ASL zp", {}, {0x06, 0x40}, 5},
        {"INC abs", {}, {0xEE, 0x00, 0x20}, 6},
        {"INC abs,X", {}, {0xFE, 0x00, 0x20}, 7},
        {"ROR zp,X", {}, {0x76, 0x40}, 6},
        {"BCC not taken", {0x38}, {0x90, 0x00}, 2},
        {"BCC taken", {0x18}, {0x90, 0x00}, 3},
        {"BCC taken across a page", {0x18}, {0x90, 0x02, 0xEA, 0xEA}, 4, 0x10FC},
        {"BCC taken to the next page start", {0x18}, {0x90, 0x00}, 3, 0x10FE},
        {"JMP abs", {}, {0x4C, 0x83, 0x10}, 3, 0x1080}, // to the instruction after it
        {"JSR, RTS", {}, {0x20, 0x00, 0x32}, 12},
        {"PHA, PLA", {}, {0x48, 0x68}, 7},
        {"BRK (the interrupt sequence)", {}, {0x00}, 7},
    };
    for (bool translated : {false, true})
        for (const TTimedCase& c : cases) {
            SCOPED_TRACE(testing::Message() << (translated ? "translated, " : "interpreted, ") << c.Name);
            EXPECT_EQ(MeasureCycles(c, translated), c.Cycles);
        }
}

} // namespace
