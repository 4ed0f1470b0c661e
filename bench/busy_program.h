// The busy load of the machine benchmarks, in the project's assembler, and the assembling of it.
#pragma once
#include <cstring>
#include <string>

#include "assembler/assembler.h"
#include "support/qiva_stream.h"

// The busy load: a raster IRQ at line 250 that moves eight multicolour sprites (X at three speeds
// across the left 256 pixels, Y bouncing), scrolls rows 10-14 by $D016 and a character every eight pixels,
// and plays three voices through the low-pass filter with a sweeping cutoff, then goes on through the
// KERNAL's IRQ.
inline const char* const kBusyCode = R"(.START $C000
.CODE
        SEI
        LDA #$7F
        STA $DC0D
        LDA $DC0D
        LDA #<IRQ
        STA $0314
        LDA #>IRQ
        STA $0315
        LDA #250
        STA $D012
        LDA $D011
        AND #$7F
        STA $D011
        LDA #1
        STA $D01A
        STA $D019
        LDX #62
FILL:   TXA
        AND #3
        TAY
        LDA PATTERN,Y
        STA $0340,X
        DEX
        BPL FILL
        LDX #7
        LDY #14
PLACE:  LDA #13
        STA $07F8,X
        TXA
        ASL A
        ASL A
        ASL A
        ASL A
        STA $02
        ASL A
        ADC #24
        STA $D000,Y
        LDA $02
        ADC #60
        STA $D001,Y
        TXA
        CLC
        ADC #2
        STA $D027,X
        DEY
        DEY
        DEX
        BPL PLACE
        LDA #$FF
        STA $D015
        STA $D01C
        LDA #$0A
        STA $D025
        LDA #$05
        STA $D026
        LDA #$09
        STA $D405
        STA $D40C
        STA $D413
        LDA #$F8
        STA $D406
        STA $D40D
        STA $D414
        LDA #$08
        STA $D40A
        LDA #$F7
        STA $D417
        LDA #$1F
        STA $D418
        CLI
        RTS

IRQ:    LDA #1
        STA $D019
        LDX #0
        LDY #0
MOVE:   LDA $D000,Y
        CLC
        ADC SPEED,X
        STA $D000,Y
        LDA $D001,Y
        CLC
        ADC DIRY,X
        STA $D001,Y
        CMP #220
        BCC LOW
        LDA #$FF
        STA DIRY,X
        BNE NEXT
LOW:    CMP #50
        BCS NEXT
        LDA #1
        STA DIRY,X
NEXT:   INY
        INY
        INX
        CPX #8
        BNE MOVE

        DEC SCROLL
        LDA SCROLL
        AND #7
        ORA #$C0
        STA $D016
        AND #7
        CMP #7
        BNE MUSIC
        LDX #0
SHIFT:  LDA $0591,X
        STA $0590,X
        LDA $05B9,X
        STA $05B8,X
        LDA $05E1,X
        STA $05E0,X
        LDA $0609,X
        STA $0608,X
        LDA $0631,X
        STA $0630,X
        INX
        CPX #39
        BNE SHIFT
        LDA FRAME
        AND #$3F
        STA $05B7
        STA $05DF
        STA $0607
        STA $062F
        STA $0657

MUSIC:  INC FRAME
        LDA FRAME
        STA $D416
        AND #7
        BNE DONE
        LDX NOTE
        INX
        TXA
        AND #15
        STA NOTE
        TAX
        LDA NOTES,X
        STA $D401
        LSR A
        STA $D408
        LSR A
        STA $D40F
        LDA #$20
        STA $D404
        LDA #$40
        STA $D40B
        LDA #$10
        STA $D412
        LDA #$21
        STA $D404
        LDA #$41
        STA $D40B
        LDA #$11
        STA $D412
DONE:   JMP $EA31

PATTERN: DB $E4, $1B, $B1, $4E
SPEED:  DB 1, 2, 3, 1, 2, 3, 1, 2
DIRY:   DB 1, 255, 1, 255, 1, 255, 1, 255
NOTES:  DB 20, 22, 25, 27, 30, 33, 37, 40, 44, 40, 37, 33, 30, 27, 25, 22
FRAME:  DB 0
NOTE:   DB 0
SCROLL: DB 0
)";

// The program file (load address first) the assembler makes of `source`; empty on an error.
inline std::string AssembleProgram(const char* source) {
    TQivaStream in, out;
    in.Write(source, int32_t(std::strlen(source)));
    in.Seek(0);
    if (!AssembleStreams(&in, &out, "") || out.Size() < 2) return {};
    std::string program(size_t(out.Size()), '\0');
    out.Seek(0);
    out.Read(program.data(), out.Size());
    return program;
}
