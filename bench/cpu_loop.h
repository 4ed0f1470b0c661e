// The CPU-bound 6510 loop both processor benchmarks run: copying, arithmetic, indirect and
// zero-page accesses and a subroutine call. Loaded at $1000, its subroutine at $1030.
#pragma once
#include <cstdint>
#include <vector>

inline const std::vector<uint8_t> kCpuBenchLoop = {
    0xA9, 0x00, 0x85, 0xFB, 0xA9, 0x20, 0x85, 0xFC,                   // LDA #0; STA $FB; LDA #$20; STA $FC
    0xA0, 0x00,                                                       // LDY #0
    0xA2, 0x00,                                                       // outer: LDX #0
    0xBD, 0x00, 0x20,                                                 // copy: LDA $2000,X
    0x9D, 0x00, 0x30,                                                 // STA $3000,X
    0x18, 0x69, 0x01,                                                 // CLC; ADC #1
    0x51, 0xFB,                                                       // EOR ($FB),Y
    0xE6, 0x02,                                                       // INC $02
    0xE8,                                                             // INX
    0xD0, 0xF0,                                                       // BNE copy
    0x20, 0x30, 0x10,                                                 // JSR sub
    0x4C, 0x0A, 0x10,                                                 // JMP outer
    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, // $1022
    0x48, 0xC8, 0x98, 0x0A, 0x68, 0x60,                               // $1030 sub: PHA INY TYA ASL PLA RTS
};
