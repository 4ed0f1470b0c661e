// A machine on synthetic ROM images for processor and memory-map tests: BASIC and the character set
// hold recognisable bytes, the KERNAL is zero apart from its vectors (reset $1000, NMI $3100,
// IRQ $3000). The machine is reset; tests poke code into RAM and run it.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "cpu/cpu.h"
#include "cpu/recompiler.h"
#include "machine/c64_core.h"
#include "support/rom_images.h"

inline constexpr uint16_t kTestCode = 0x1000;
inline constexpr uint16_t kTestIrq = 0x3000;
inline constexpr uint16_t kTestNmi = 0x3100;

struct TTestMachine {
    TC64Core* Machine = nullptr;
    TCPU* Cpu = nullptr;

    TTestMachine() {
        auto roms = std::make_unique<TRomImages>();
        for (int i = 0; i < 8192; i++)
            roms->Basic[i] = uint8_t(0xB0 ^ i);
        for (int i = 0; i < 4096; i++)
            roms->Characters[i] = uint8_t(0xC0 ^ i);
        for (int i = 0; i < 8192; i++)
            roms->Kernal[i] = 0;
        auto vector = [&](uint16_t at, uint16_t to) {
            roms->Kernal[at & 0x1FFF] = uint8_t(to);
            roms->Kernal[(at + 1) & 0x1FFF] = uint8_t(to >> 8);
        };
        vector(0xFFFA, kTestNmi);
        vector(0xFFFC, kTestCode);
        vector(0xFFFE, kTestIrq);
        Machine = CreateMachine(*roms);
        Machine->Reset();
        Cpu = Machine->CPU;
    }
    ~TTestMachine() { DestroyMachine(Machine); }
    TTestMachine(const TTestMachine&) = delete;
    TTestMachine& operator=(const TTestMachine&) = delete;

    void Poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            Cpu->Ram[address++] = b;
    }
    // Port bits 000: RAM everywhere.
    void AllRam() {
        Cpu->WriteByte(0x0000, 0x2F);
        Cpu->WriteByte(0x0001, 0x30);
    }
    // Drops the recompiler: Execute then interprets every instruction, one per loop step, without
    // the translator's early returns (for tests of line sequencing and interpreted timing).
    void InterpreterOnly() {
        TRecompiler::Destroy(Cpu->Recompiler);
        Cpu->Recompiler = nullptr;
    }
    // Runs one instruction at PC; returns the cycles it cost.
    int32_t Step() { return 1000 - Cpu->Interpret(1000); }
};
