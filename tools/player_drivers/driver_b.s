; Player driver B: PSID version 2 tunes without flags bit 1.
; The loader relocates the text segment to D, stores it there, and plants a cartridge
; signature at $8000 so that the KERNAL's reset jumps to D. Parameter block at D:
;   D+3..D+11 the saved bytes of $8000-$8008, D+12 song (1-based), D+13 number of songs,
;   D+14/15 load, D+16/17 init, D+18/19 play, D+20..23 speed word, D+24 nonzero: PAL.

IRQEND  = $EA81         ; KERNAL: pull Y, X, A and return from interrupt

.segment "CODE"
        jmp start
saved:    .res 9
song:     .byte 1
songs:    .byte 1
loadaddr: .word 0
initaddr: .word 0
playaddr: .word 0
speed:    .dword 0
pal:      .byte 1
index:    .byte 0

start:  sei
        cld
        ldx #$ff
        txs
        lda #$2f
        sta $00
        lda #$36
        sta $01
        ldx #8
@restore:
        lda saved,x
        sta $8000,x
        dex
        bpl @restore

        ; every VIC and CIA interrupt off
        lda #0
        sta $d01a
        lda #$ff
        sta $d019
        lda #$7f
        sta $dc0d
        sta $dd0d
        lda $dc0d
        lda $dd0d

        ; the vectors, unless the tune itself loads below $031A
        lda loadaddr+1
        cmp #>$031a
        bcc @novec
        bne @vec
        lda loadaddr
        cmp #<$031a
        bcc @novec
@vec:   lda #<irq
        sta $0314
        lda #>irq
        sta $0315
        lda #<brkentry
        sta $0316
        lda #>brkentry
        sta $0317
        lda #<nmi
        sta $0318
        lda #>nmi
        sta $0319
@novec:
        ; raster compare line 0
        lda $d011
        and #$7f
        sta $d011
        lda #0
        sta $d012

        ; CIA 1 timer A: 60 Hz on PAL (16,421 cycles) or NTSC (17,045)
        ldx #<16421
        ldy #>16421
        lda pal
        bne @timer
        ldx #<17045
        ldy #>17045
@timer: stx $dc04
        sty $dc05
        lda #$11
        sta $dc0e

        lda #$0f
        sta $d418

        ; song index: song-1, or 0 when it is not below the number of songs
        ldx song
        dex
        cpx songs
        bcc @index
        ldx #0
@index: stx index

        ; speed bit of the song (songs past 32 use bit 31)
        txa
        cmp #32
        bcc @bit
        lda #31
@bit:   tax
        lsr a
        lsr a
        lsr a
        tay
        txa
        and #7
        tax
        lda #1
@shift: dex
        bmi @test
        asl a
        bne @shift
@test:  and speed,y
        bne @cia
        lda playaddr
        ora playaddr+1
        beq @cia
        lda #$01
        sta $d01a
        bne @go
@cia:   lda #$81
        sta $dc0d

@go:    lda initaddr+1
        jsr config
        sta $01
        lda index
        jsr callinit
        lda #$36
        sta $01
        cli
idle:   jmp idle

; A = high byte of a routine's address -> A = memory configuration to run it in
config: cmp #$e0
        bcs @kernal
        cmp #$d0
        bcs @io
        lda #$36
        rts
@kernal:
        lda #$35
        rts
@io:    lda #$34
        rts

callinit:
        .byte $6c               ; jmp (initaddr): the pointer never ends a page
        .word initaddr
callplay:
        .byte $6c               ; jmp (playaddr)
        .word playaddr

; Reached through $0314 with A, X and Y on the stack.
irq:    lda playaddr
        ora playaddr+1
        beq @ack
        lda playaddr+1
        jsr config
        sta $01
        jsr callplay
        lda #$36
        sta $01
@ack:   lda #$ff
        sta $d019
        lda $dc0d
brkentry:    jmp IRQEND

nmi:    bit $dd0d
        rti
