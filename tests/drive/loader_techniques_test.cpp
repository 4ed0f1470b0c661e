// A 1-bit loader and an IRQ loader of our own through the true drive, beside the 2-bit one in
// fast_loader_test.cpp. Both drive sides read the file's blocks with the DOS's job queue into buffer
// 1 ($0400) and send each block as its count of data bytes and the bytes (a count of 0 ends the
// file); they differ in how a byte crosses the bus:
//
// 1-bit: a four-phase handshake per bit with no timing on either side. The drive pulls CLK for a 0
// or DATA for a 1; the computer answers by pulling the other line; the drive lets go of its line,
// then the computer of its. The computer runs with the screen on and the KERNAL's interrupt.
//
// IRQ loader: the computer clocks the transfer with ATN, its own line, so it may be held up anywhere
// (here by a raster interrupt twice a frame). Each edge on ATN asks for the next bit pair; the drive
// puts it on CLK and DATA and sets its ATN acknowledge to match ATN, so the acknowledge hardware
// leaves DATA alone; the computer reads the pair a fixed time after its edge, later than the
// drive's slowest answer. A block waits until the drive pulls CLK, which it does once it waits for
// the first edge (earlier, the first pair would come late), and ends with a byte of $FF, which
// leaves both lines released for that wait.
#include "drive/loader_fixture.h"

namespace {

// The drive side's frame at $0300: `first` (track and sector of the file) at $0303, then the block
// loop; each technique adds `send` (A out), `ready` (before a block) and `ending` (after one).
const char* kDriveFrame = R"(
        * = $0300
        jmp start
first   .byte 0, 0
start   sei
        lda #0
        sta $1800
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
        jsr ready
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
        jsr ending
        lda $0400
        beq done
        sta $08
        lda $0401
        sta $09
        jmp next
done    jsr ready
        lda #0
        jsr send
        jsr ending
        lda #0
        sta $1800
        sta $7c         ; an ATN the DOS noted meanwhile was the transfer's
        cli
        rts
byte    .byte 0
savex   .byte 0
savey   .byte 0
)";

const char* kOneBitDrive = R"(
ready   rts
ending  rts
send    sta byte
        stx savex
        ldx #8
nextbit lda #$08        ; a 0: CLK low
        asl byte
        bcc +
        lda #$02        ; a 1: DATA low
+       sta $1800
-       lda $1800       ; the answer: both lines low
        and #$05
        cmp #$05
        bne -
        lda #0          ; let go
        sta $1800
-       lda $1800       ; until the computer lets go too
        and #$05
        bne -
        dex
        bne nextbit
        ldx savex
        rts
)";

const char* kOneBitComputer = R"(
        * = $c100
ptr     = $fb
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
fin     rts

get     ldy #8
gbit    lda $dd00       ; a bit: one line low
        and #$c0
        cmp #$c0
        beq gbit
        cmp #$80        ; CLK low: a 0 (carry set)
        bcc one
        lda #$23        ; answer on DATA
        sta $dd00
-       bit $dd00       ; until CLK is let go
        bvc -
        clc
        bcc keep
one     lda #$13        ; answer on CLK
        sta $dd00
-       bit $dd00       ; until DATA is let go
        bpl -
        sec
keep    rol acc
        lda #$03        ; let go
        sta $dd00
        dey
        bne gbit
        lda acc
        rts
acc     .byte 0
)";

const char* kIrqDrive = R"(
ready   lda #$08        ; a block to send: CLK low once the drive waits for the first edge
        sta signal
        rts
ending  lda #$ff        ; both lines released at the end
send    stx savex
        sty savey
        eor #$ff        ; a released line reads 1: the complement's pairs pull the lines
        sta byte
        ldx #4
pair    lda byte
        and #3
        tay
        lda pairs,y
        sta out
        lsr byte
        lsr byte
        lda signal      ; a block's first pair: now CLK low says the drive waits
        beq +
        sta $1800
        lda #0
        sta signal
+
-       lda $1800       ; wait for the computer's next edge on ATN
        and #$80
        cmp atn
        beq -
        sta atn
        cmp #$80
        bne +
        lda out         ; ATN low: the acknowledge set, so the hardware leaves DATA alone
        ora #$10
        sta $1800
        dex
        bne pair
        beq sent
+       lda out         ; ATN released: the acknowledge clear
        sta $1800
        dex
        bne pair
sent    ldx savex
        ldy savey
        rts
pairs   .byte $00, $08, $02, $0a    ; pair bit 1 on DATA out, bit 0 on CLK out
out     .byte 0
atn     .byte 0
signal  .byte 0
)";

const char* kIrqComputer = R"(
        * = $c100
ptr     = $fb
count   = $fd
        sei
        lda #<irq
        sta $0314
        lda #>irq
        sta $0315
        lda #$7f        ; CIA 1's interrupts off, the raster's on (lines $30 and $b0)
        sta $dc0d
        lda $dc0d
        lda #$30
        sta line
        sta $d012
        lda $d011
        and #$7f
        sta $d011
        lda #$01
        sta $d01a
        lda #$ff
        sta $d019
        lda #$00
        sta count
        sta count+1
        sta ptr
        lda #$20
        sta ptr+1
        lda #$03        ; ATN, CLK and DATA released, VIC bank 0
        sta state
        sta $dd00
        cli
block   bit $dd00       ; a block: CLK low
        bvs block
        jsr get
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
        jsr get         ; the block's end
        jmp block
fin     jsr get
        sei
        lda #$00
        sta $d01a
        lda #$ff
        sta $d019
        lda #$31
        sta $0314
        lda #$ea
        sta $0315
        lda #$81
        sta $dc0d
        cli
        rts

get     ldy #4
-       lda state       ; an edge on ATN asks for the next pair
        eor #$08
        sta state
        sta $dd00
        jsr pause       ; the drive answers within about 32 cycles; this reads after 68
        lsr acc
        lsr acc
        lda $dd00       ; DATA in bit 7, CLK in bit 6: the pair, pair 0 ending in bits 0-1
        and #$c0
        ora acc
        sta acc
        dey
        bne -
        lda acc
        rts
pause   .fill 20, $ea   ; NOPs
        rts

irq     inc count
        bne +
        inc count+1
+       inc $d020
        ldx #40         ; about 200 cycles of work
-       dex
        bne -
        dec $d020
        lda line
        eor #$80
        sta line
        sta $d012
        lda #$ff
        sta $d019
        jmp $ea81       ; the KERNAL's end of an interrupt
line    .byte 0
state   .byte 0
acc     .byte 0
)";

class LoaderTechniqueTest : public LoaderTest {
  protected:
    // Loads a 5,000-byte file through the loader in both modes of the true drive; the file must
    // arrive byte-exact at $2000, and the computer side count at least `interrupts` at $FD-$FE.
    void LoadWith(const std::string& roms, const char* driveSide, const char* computerSide, int interrupts) {
        const Bytes computer = Assemble("computer", computerSide);
        Bytes drive = Assemble("drive", std::string(kDriveFrame) + driveSide);
        ASSERT_FALSE(computer.empty());
        ASSERT_FALSE(drive.empty());
        ASSERT_LE(drive.size(), 256u);
        Bytes file = {0x00, 0x30};
        const Bytes body = Pattern(5000, 5);
        file.insert(file.end(), body.begin(), body.end());
        const std::string image = MakeImage({{"loaded", file}});
        std::tie(drive[3], drive[4]) = FirstBlock(image);
        for (int mode : {1, 2}) {
            SCOPED_TRACE(mode == 1 ? "true drive" : "automatic");
            auto basic = Boot(roms, mode, image);
            ASSERT_TRUE(basic);
            ASSERT_TRUE(Run(*basic, drive, computer)) << basic->ScreenText();
            EXPECT_NE(basic->Machine->TrueDrive, nullptr);
            EXPECT_EQ(Bytes(basic->Ram() + 0x2000, basic->Ram() + 0x2000 + file.size()), file);
            EXPECT_EQ(basic->Ram()[0xFB] | (basic->Ram()[0xFC] << 8), 0x2000 + int(file.size()));
            if (interrupts > 0) {
                EXPECT_GE(basic->Ram()[0xFD] | (basic->Ram()[0xFE] << 8), interrupts);
            }
        }
    }
};

TEST_F(LoaderTechniqueTest, OneBitLoaderWithAHandshakePerBit) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ZANTRIX_TOOL_OR_SKIP("64tass");
    LoadWith(roms, kOneBitDrive, kOneBitComputer, 0);
}

// The raster interrupt ran all along: twice a frame for the second or so of the load.
TEST_F(LoaderTechniqueTest, IrqLoaderClockedByAtnLoadsUnderARasterInterrupt) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    ZANTRIX_TOOL_OR_SKIP("64tass");
    LoadWith(roms, kIrqDrive, kIrqComputer, 20);
}

} // namespace
