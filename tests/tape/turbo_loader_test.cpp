// A turbo loader of our own reads a tape through the cassette port as the fast tape loaders of the
// C64 do: one pulse per bit, its length read off CIA 1's timer A at each edge of the read line
// (FLAG). The two lengths are 60 cycles apart, less than a raster line: edges must come at their
// own cycles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/crt_builder.h"
#include "common/test_machine.h"

namespace {

// Polls the interrupt data for FLAG and takes timer A's low byte there (the timer runs freely); the
// difference to the last edge's is the pulse, longer than 180 cycles for a 1. Bits come in from the
// top: after eight pulses the first one is bit 0. 32 bytes go to $4000, then the processor jams.
const char* const kLoader = R"(.START $1000
.CODE
        SEI
        LDA #$2F
        STA $00
        LDA #$17          ; motor on
        STA $01
        LDA #$0B          ; screen off: no bad lines stop the processor (as tape loaders do)
        STA $D011
        LDA #$7F
        STA $DC0D
        LDA #$FF
        STA $DC04
        STA $DC05
        LDA #$11          ; timer A from $FFFF, continuous
        STA $DC0E
        LDA $DC0D
        JSR EDGE          ; the first edge only gives the starting count
        LDY #0
BYTE:   LDX #8
BIT:    LDA $FB
        STA $FD
        JSR EDGE
        LDA $FD
        SEC
        SBC $FB           ; the pulse's cycles, modulo 256
        CMP #180          ; carry: a long pulse
        ROR $FC
        DEX
        BNE BIT
        LDA $FC
        STA $4000,Y
        INY
        CPY #32
        BNE BYTE
        DB $02

EDGE:   LDA $DC0D
        AND #$10
        BEQ EDGE
        LDA $DC04
        STA $FB
        RTS
)";

TEST(TurboLoader, ReadsOnePulsePerBitAtTheirCycles) {
    const std::string code = AssembleBlock(kLoader);
    ASSERT_FALSE(code.empty()) << AssemblerErrors();
    for (const bool translated : {true, false}) {
        SCOPED_TRACE(translated ? "translated" : "interpreted");
        TTestMachine t;
        if (!translated) t.InterpreterOnly();
        for (size_t i = 0; i < code.size(); ++i)
            t.Cpu->Ram[kTestCode + i] = uint8_t(code[i]);
        std::string expected;
        std::vector<uint32_t> pulses = {150};
        for (int i = 0; i < 32; ++i) {
            const uint8_t byte = uint8_t(i * 37 + 5);
            expected += char(byte);
            for (int bit = 0; bit < 8; ++bit)
                pulses.push_back(byte >> bit & 1 ? 210 : 150);
        }
        pulses.push_back(150);
        t.Machine->InsertTape(pulses, "turbo.tap");
        t.Machine->PressPlay();
        for (int line = 0; line < 2000 && !t.Cpu->Halted; ++line)
            t.Machine->RunLine();
        ASSERT_TRUE(t.Cpu->Halted) << "the loader did not finish";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.Cpu->Ram + 0x4000), 32), expected);
    }
}

} // namespace
