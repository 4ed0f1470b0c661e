// The SID inside the machine: a 6510 program writes the registers through the memory map, the
// core reports the cycles it ran, and the frame end hands the samples to the WAV recording.
#include <gtest/gtest.h>

#include <set>

#include "common/test_machine.h"
#include "machine/sound_output.h"
#include "sid_test_util.h"
#include "sound/sid.h"
#include "video/vic.h"

namespace {

// Runs frames of 312 raster lines and ends each frame.
void RunFrames(TC64Core* machine, int frames) {
    for (int f = 0; f < frames; f++) {
        for (int line = 0; line < 312; line++)
            machine->RunLine();
        machine->EndFrame();
    }
}

// A program at the reset address that copies 25 bytes from $1100 to $D400-$D418 and then waits.
void PokeRegisterWriter(TTestMachine& m, const uint8_t (&registers)[25]) {
    m.Poke(kTestCode, {0x78, 0xA2, 0x00,             // sei; ldx #0
                       0xBD, 0x00, 0x11,             // loop: lda $1100,x
                       0x9D, 0x00, 0xD4,             // sta $d400,x
                       0xE8, 0xE0, 0x19, 0xD0, 0xF5, // inx; cpx #25; bne loop
                       0x4C, 0x0E, 0x10});           // jmp *
    for (int i = 0; i < 25; i++)
        m.Cpu->Ram[0x1100 + i] = registers[i];
}

} // namespace

TEST(SidMachine, SawtoothAt440HzRecordedThroughTheMachine) {
    TTestMachine m;
    uint16_t f = FrequencyRegister(440.0); // 7,493 at 985,248 Hz
    uint8_t regs[25] = {};
    regs[0x00] = uint8_t(f), regs[0x01] = uint8_t(f >> 8);
    regs[0x05] = 0x09, regs[0x06] = 0xF0;
    regs[0x04] = 0x21; // sawtooth, gate
    regs[0x18] = 0x0F;
    PokeRegisterWriter(m, regs);

    std::string path = TempPath("machine.wav");
    ASSERT_TRUE(m.Machine->Sound->StartWav(path));
    RunFrames(m.Machine, 100);
    m.Machine->Sound->StopWav();
    std::vector<int16_t> s = ReadWavSamples(path);
    std::remove(path.c_str());

    // Two emulated seconds: 44,100 samples per 985,248 cycles the processor ran.
    EXPECT_NEAR(static_cast<double>(s.size()), 100 * 312 * 63 * 44100.0 / 985248.0, 90.0);
    std::vector<int16_t> tail(s.begin() + 22050, s.end());
    double f0 = StrongestFrequency(tail, 300, 600);
    EXPECT_NEAR(f0, 440.0, 440.0 * 0.005);
    std::printf("measured fundamental %.2f Hz\n", f0);
    EXPECT_GT(Magnitude(tail, f0), 500.0);
    EXPECT_EQ(m.Cpu->ReadByte(0xD41C), 0); // voice 3 was never gated
}

TEST(SidMachine, SoundKeepsTheSystemClockThroughBadLinesAndFollowsTheTiming) {
    TTestMachine m;
    // Display on: 25 bad lines per frame take 40 cycles each from the processor.
    m.Poke(kTestCode,
           {0x78, 0xA9, 0x1B, 0x8D, 0x11, 0xD0, 0x4C, 0x06, 0x10}); // sei; lda #$1b; sta $d011; jmp *
    TSID& sid = *m.Machine->SID;
    sid.SoundGeneration = true;
    RunFrames(m.Machine, 2);
    uint64_t before = sid.SamplesProduced;
    RunFrames(m.Machine, 50);
    // 50 frames of 312 x 63 cycles of sound, not of the processor's 18,656 per frame.
    EXPECT_NEAR(static_cast<double>(sid.SamplesProduced - before), 50 * 19656 * 44100.0 / 985248.0, 30.0);
    EXPECT_TRUE(m.Machine->Sound->StandardTiming);

    m.Machine->VIC->SetTiming(true, 65, 25);
    RunFrames(m.Machine, 1);
    EXPECT_FALSE(m.Machine->Sound->StandardTiming);
    m.Machine->VIC->SetTiming(true, 63, 23);
    RunFrames(m.Machine, 1);
    EXPECT_TRUE(m.Machine->Sound->StandardTiming);
}

// Headless, without sound generation: a program that waits on envelope 3 and takes random numbers
// from the noise through oscillator 3 runs to its end.
TEST(SidMachine, Oscillator3AndEnvelope3AdvanceWithSoundOff) {
    TTestMachine m;
    m.Poke(kTestCode, {0x78,               // sei
                       0xA9, 0xFF,         // lda #$ff
                       0x8D, 0x0E, 0xD4,   // sta $d40e: voice 3 at the top frequency
                       0x8D, 0x0F, 0xD4,   // sta $d40f
                       0xA9, 0x00,         // lda #$00
                       0x8D, 0x13, 0xD4,   // sta $d413: attack and decay 0
                       0xA9, 0xF0,         // lda #$f0
                       0x8D, 0x14, 0xD4,   // sta $d414: sustain 15
                       0xA9, 0x81,         // lda #$81
                       0x8D, 0x12, 0xD4,   // sta $d412: noise, gate
                       0xAD, 0x1C, 0xD4,   // wait: lda $d41c
                       0xC9, 0xFF,         // cmp #$ff
                       0xD0, 0xF9,         // bne wait
                       0xA2, 0x00,         // ldx #0
                       0xAD, 0x1B, 0xD4,   // collect: lda $d41b
                       0x9D, 0x00, 0x20,   // sta $2000,x
                       0xA0, 0x10,         // ldy #16
                       0x88, 0xD0, 0xFD,   // delay: dey; bne delay
                       0xE8, 0xE0, 0x10,   // inx; cpx #16
                       0xD0, 0xF0,         // bne collect
                       0xAD, 0x1B, 0xD4,   // random: lda $d41b
                       0xC9, 0x2A,         // cmp #$2a
                       0xD0, 0xF9,         // bne random
                       0x8D, 0x10, 0x20,   // sta $2010
                       0x4C, 0x3B, 0x10}); // jmp *
    TSID& sid = *m.Machine->SID;
    ASSERT_FALSE(sid.SoundGeneration);
    RunFrames(m.Machine, 50);
    EXPECT_EQ(m.Cpu->Ram[0x2010], 0x2A) << "the random loop never saw $2a";
    EXPECT_EQ(sid.Voice[2].EnvelopeCounter, 255u);
    std::set<uint8_t> values(m.Cpu->Ram + 0x2000, m.Cpu->Ram + 0x2010);
    EXPECT_GE(values.size(), 8u) << "the noise read through oscillator 3 hardly changes";
    EXPECT_EQ(sid.SamplesProduced, 0u);
}

// The chip is clocked up to every register access, not only at the end of the processor's run:
// oscillator 3 read every 16 cycles moves by 16 x the frequency each time, within a raster line
// as across its end.
TEST(SidMachine, RegisterAccessesSeeTheCycleTheyHappenIn) {
    for (bool sound : {false, true}) {
        TTestMachine m;
        m.Machine->SID->SoundGeneration = sound;
        m.Poke(kTestCode, {0x78,               // sei
                           0xA9, 0xFF,         // lda #$ff
                           0x8D, 0x0E, 0xD4,   // sta $d40e: voice 3 at frequency $ffff
                           0x8D, 0x0F, 0xD4,   // sta $d40f
                           0xA9, 0x20,         // lda #$20
                           0x8D, 0x12, 0xD4,   // sta $d412: sawtooth
                           0xA2, 0x00,         // ldx #0
                           0xAD, 0x1B, 0xD4,   // loop: lda $d41b (4 cycles)
                           0x9D, 0x00, 0x20,   // sta $2000,x (5)
                           0xE8,               // inx (2)
                           0xE0, 0x20,         // cpx #32 (2)
                           0xD0, 0xF5,         // bne loop (3)
                           0x4C, 0x1B, 0x10}); // jmp *
        RunFrames(m.Machine, 1);
        for (int i = 1; i < 32; i++) {
            const int step = uint8_t(m.Cpu->Ram[0x2000 + i] - m.Cpu->Ram[0x2000 + i - 1]);
            EXPECT_TRUE(step == 15 || step == 16)
                << "read " << i << " moved by " << step << ", sound " << sound;
        }
    }
}

// The usual model check: the test bit holds voice 3 at frequency $ffff, a sawtooth write lets it
// go, and the read 4 cycles later finds 3 on the 6581, 2 on the 8580.
TEST(SidMachine, TheModelCheckOfProgramsTellsTheModelsApart) {
    for (auto [model, expected] : {std::pair{6581, 3}, {8580, 2}}) {
        TTestMachine m;
        m.Machine->SID->Model = model;
        m.Poke(kTestCode, {0x78,               // sei
                           0xA9, 0xFF,         // lda #$ff
                           0x8D, 0x12, 0xD4,   // sta $d412: test bit
                           0x8D, 0x0E, 0xD4,   // sta $d40e
                           0x8D, 0x0F, 0xD4,   // sta $d40f
                           0xA9, 0x20,         // lda #$20
                           0x8D, 0x12, 0xD4,   // sta $d412: sawtooth, the oscillator runs
                           0xAD, 0x1B, 0xD4,   // lda $d41b
                           0x8D, 0x00, 0x20,   // sta $2000
                           0x4C, 0x17, 0x10}); // jmp *
        RunFrames(m.Machine, 1);
        EXPECT_EQ(m.Cpu->Ram[0x2000], expected) << model;
    }
}

// Paddles through CIA 1's switch: port A lines 6 and 7 choose control port 1 or 2, and after a
// wait of more than one 512-cycle measurement POTX and POTY read that pair; nothing connected
// reads $FF.
TEST(SidMachine, PotRegistersReadThePaddlesCIA1SwitchesIn) {
    TTestMachine m;
    m.Machine->Paddle[0][0] = 100;
    m.Machine->Paddle[0][1] = 200;
    m.Machine->Paddle[1][0] = 10;          // port 2: X only
    m.Poke(kTestCode, {0x78,               // sei
                       0xA9, 0xC0,         // lda #$c0
                       0x8D, 0x02, 0xDC,   // sta $dc02: lines 6-7 output
                       0xA2, 0x00,         // ldx #0
                       0xBD, 0x00, 0x11,   // next: lda $1100,x
                       0x8D, 0x00, 0xDC,   // sta $dc00
                       0xA0, 0x00,         // ldy #0
                       0x88, 0xD0, 0xFD,   // wait: dey; bne wait (1,280 cycles)
                       0xAD, 0x19, 0xD4,   // lda $d419
                       0x9D, 0x00, 0x20,   // sta $2000,x
                       0xAD, 0x1A, 0xD4,   // lda $d41a
                       0x9D, 0x10, 0x20,   // sta $2010,x
                       0xE8, 0xE0, 0x03,   // inx; cpx #3
                       0xD0, 0xE4,         // bne next
                       0x4C, 0x24, 0x10}); // jmp *
    const uint8_t select[3] = {0x40, 0x80, 0x00};
    for (int i = 0; i < 3; i++)
        m.Cpu->Ram[0x1100 + i] = select[i];
    RunFrames(m.Machine, 1);
    const uint8_t expected[3][2] = {{100, 200}, {10, 0xFF}, {0xFF, 0xFF}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(m.Cpu->Ram[0x2000 + i], expected[i][0]) << i;
        EXPECT_EQ(m.Cpu->Ram[0x2010 + i], expected[i][1]) << i;
    }
}
