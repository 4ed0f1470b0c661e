// A 2-bit fast loader of our own through the true drive: drive code uploaded with M-W and started
// with M-E reads the file's blocks itself with the DOS's job queue and sends every byte as four bit
// pairs on CLK and DATA at once, timed by counting cycles on both sides after a handshake. It only
// works when the drive's and the computer's cycles meet where the programs expect them.
#include "drive/loader_fixture.h"

namespace {

// Drive side, at $0300 (buffer 0); blocks are read into buffer 1 ($0400, job $01, track/sector $08/$09).
// Each block goes out as its count of data bytes and the bytes; a count of 0 ends the file.
const char* kDriveCode = R"(
        * = $0300
        lda first
        sta $08
        lda first+1
        sta $09
next    cli
        lda #$80        ; read the block into buffer 1
        sta $01
wait    lda $01
        bmi wait
        sei
        ldy #254
        lda $0400
        bne full
        ldy $0401       ; the last block: bytes 2..(link sector)
        dey
full    tya
        jsr send
        ldx #2
bytes   lda $0400,x
        jsr send
        inx
        dey
        bne bytes
        lda $0400
        beq done
        sta $08
        lda $0401
        sta $09
        jmp next
done    lda #0
        jsr send
        lda #0
        sta $1800
        cli
        rts

; Sends A: the computer reads a released line as 1, so the complement's pairs pull the lines.
send    stx savex
        eor #$ff
        sta byte
        and #3
        tax
        lda pairs,x
        sta p0
        lda byte
        lsr
        lsr
        sta byte
        and #3
        tax
        lda pairs,x
        sta p1
        lda byte
        lsr
        lsr
        sta byte
        and #3
        tax
        lda pairs,x
        sta p2
        lda byte
        lsr
        lsr
        tax
        lda pairs,x
        sta p3
        lda #$08        ; ready: CLK low
        sta $1800
w1      lda $1800       ; wait for the request: DATA low
        lsr
        bcc w1
w2      lda $1800       ; and its end, the moment both sides count from
        lsr
        bcs w2
        lda p0          ; a pair every 20 cycles, the first 12 cycles after the release was seen
        sta $1800
        nop
        nop
        nop
        nop
        nop
        nop
        lda p1
        sta $1800
        nop
        nop
        nop
        nop
        nop
        nop
        lda p2
        sta $1800
        nop
        nop
        nop
        nop
        nop
        nop
        lda p3
        sta $1800
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        lda #0
        sta $1800
        ldx savex
        rts

pairs   .byte $00, $08, $02, $0a    ; pair bit 1 on DATA out, bit 0 on CLK out
first   .byte 0, 0
byte    .byte 0
p0      .byte 0
p1      .byte 0
p2      .byte 0
p3      .byte 0
savex   .byte 0
)";

// Computer side, at $C100: receives the file to $2000 with the screen off and interrupts masked.
const char* kComputerCode = R"(
        * = $c100
ptr     = $fb
        sei
        lda #$0b        ; screen off, and no bad lines from the next frame on
        sta $d011
-       bit $d011
        bpl -
-       bit $d011
        bmi -
        lda #$03        ; ATN, CLK and DATA released, VIC bank 0
        sta $dd00
        lda #$00
        sta ptr
        lda #$20
        sta ptr+1
block   jsr get
        beq fin
        tax
loop    jsr get
        ldy #0
        sta (ptr),y
        inc ptr
        bne +
        inc ptr+1
+       dex
        bne loop
        jmp block
fin     lda #$1b
        sta $d011
        cli
        rts

get     bit $dd00       ; wait for the drive: CLK low
        bvs get
        lda #$23        ; request: DATA low
        sta $dd00
        nop
        nop
        nop
        nop
        nop
        nop
        lda #$03        ; release: both sides count from here
        sta $dd00
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        lda $dd00       ; 26 cycles after the release, then every 20: amid each pair

        sta r0
        nop
        nop
        nop
        nop
        nop
        nop
        lda $dd00
        sta r1
        nop
        nop
        nop
        nop
        nop
        nop
        lda $dd00
        sta r2
        nop
        nop
        nop
        nop
        nop
        nop
        lda $dd00
        sta r3
        lda r3          ; DATA in bit 7, CLK in bit 6: pair 3 in bits 6-7, pair 0 in bits 0-1
        and #$c0
        sta acc
        lda r2
        and #$c0
        lsr
        lsr
        ora acc
        sta acc
        lda r1
        and #$c0
        lsr
        lsr
        lsr
        lsr
        ora acc
        sta acc
        lda r0
        and #$c0
        lsr
        lsr
        lsr
        lsr
        lsr
        lsr
        ora acc
        rts
r0      .byte 0
r1      .byte 0
r2      .byte 0
r3      .byte 0
acc     .byte 0
)";

// With the true drive from the start (1), and in the automatic mode (2), which stays with the
// high-level drive for a KERNAL load and switches when the drive code is started.
class FastLoaderTest : public LoaderTest, public testing::WithParamInterface<int> {};

TEST_P(FastLoaderTest, TwoBitLoaderLoadsAFileByteExact) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ZANTRIX_TOOL_OR_SKIP("64tass");
    Bytes drive = Assemble("drive", kDriveCode);
    const Bytes computer = Assemble("computer", kComputerCode);
    ASSERT_FALSE(drive.empty());
    ASSERT_FALSE(computer.empty());
    ASSERT_LE(drive.size(), 256u);

    Bytes file = {0x00, 0x30};
    const Bytes body = Pattern(5000, 5);
    file.insert(file.end(), body.begin(), body.end());
    const std::string image = MakeImage({{"loaded", file}});
    // The file's first block, from its directory entry, goes into the drive code.
    std::tie(drive[drive.size() - 8], drive[drive.size() - 7]) = FirstBlock(image);

    auto basic = Boot(roms, GetParam(), image);
    ASSERT_TRUE(basic);
    if (GetParam() == 2) {
        // A plain KERNAL load stays with the high-level drive.
        ASSERT_TRUE(basic->Type("LOAD\"*\",8,1")) << basic->ScreenText();
        EXPECT_EQ(basic->Machine->TrueDrive, nullptr);
        EXPECT_EQ(Bytes(basic->Ram() + 0x3000, basic->Ram() + 0x3000 + body.size()), body);
        std::fill(basic->Ram() + 0x3000, basic->Ram() + 0x3000 + body.size(), 0);
    }
    ASSERT_TRUE(Run(*basic, drive, computer)) << basic->ScreenText();
    EXPECT_NE(basic->Machine->TrueDrive, nullptr);
    EXPECT_EQ(Bytes(basic->Ram() + 0x2000, basic->Ram() + 0x2000 + file.size()), file);
    EXPECT_EQ(basic->Ram()[0xFB] | (basic->Ram()[0xFC] << 8), 0x2000 + int(file.size()));
}

INSTANTIATE_TEST_SUITE_P(DriveModes, FastLoaderTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& mode) {
                             return std::string(mode.param == 1 ? "TrueDrive" : "Automatic");
                         });

// B-E on a channel opened as "#2" starts the block read into buffer 2 ($0500): the automatic mode
// switches and the true drive runs it. On a plain "#" the buffer is the DOS's choice, unknown here:
// the high-level drive stays and refuses the command.
TEST_F(LoaderTest, BlockExecuteOnANamedBufferSwitchesTheAutomaticMode) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    // LDA #$42 : STA $05F0 : RTS
    const uint8_t code[] = {0xA9, 0x42, 0x8D, 0xF0, 0x05, 0x60};
    struct Case {
        const char* name;
        bool switches;
    } cases[] = {{"#2", true}, {"#", false}};
    for (const Case& c : cases) {
        const std::string image = MakeImage({{"a", Pattern(10)}});
        {
            TD64Image d64;
            ASSERT_TRUE(d64.Open(image));
            uint8_t block[256] = {};
            std::copy(std::begin(code), std::end(code), block);
            ASSERT_TRUE(d64.WriteBlock(35, 0, block));
        }
        auto basic = Boot(roms, 2, image);
        ASSERT_TRUE(basic);
        basic->EnterLine(std::string("10 OPEN15,8,15:OPEN2,8,2,\"") + c.name +
                         "\":PRINT#15,\"B-E:2,0,35,0\"");
        basic->EnterLine("20 FORI=1TO300:NEXT:CLOSE2:CLOSE15");
        ASSERT_TRUE(basic->Type("RUN")) << basic->ScreenText();
        ASSERT_EQ(basic->Machine->TrueDrive != nullptr, c.switches) << c.name;
        if (c.switches) {
            EXPECT_EQ(basic->Machine->TrueDrive->Cpu->Ram[0x5F0], 0x42);
        } else {
            EXPECT_EQ(basic->Machine->Drive.DriveCodeStart, -1);
        }
    }
}

} // namespace
