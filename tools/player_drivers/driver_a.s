; Player driver A: PSID version 1, PSID version 2 with flags bit 1, and RSID tunes.
; The loader relocates the text segment to D-10, writes the reset vector into the
; KERNAL copy and stores the rest at D. Parameter block at D:
;   D+0 song-1, D+1 speed bit, D+2/3 init, D+4/5 play, D+6/7 power-on delay counts,
;   D+8 memory configuration for init (0 = none), D+9 for play, D+10 video standard
;   for the I/O initialisation, D+11 4 (0 for RSID), D+12 status register for init.

IOINIT  = $FDA3         ; KERNAL I/O initialisation (CIAs, SID, port, CIA 1 timer A)
IRQEND  = $EA81         ; KERNAL: pull Y, X, A and return from interrupt
IRQKERN = $EA31         ; KERNAL interrupt routine (keyboard, clock)
PALNTSC = $02A6
IRQVEC  = $0314

.segment "CODE"
vectors:
        .word reset             ; reset, into the KERNAL copy at $FFFC
        .word IRQKERN           ; IRQ, to $0314
        .word brkentry               ; BRK, to $0316
        .word nmi               ; NMI, to $0318
        .word idle              ; STOP, to $0328 (BASIC's main loop ends here)

song:     .byte 0
speedbit: .byte 0
initaddr: .word 0
playaddr: .word 0
delay:    .byte $22, $44
initcfg:  .byte 0
playcfg:  .byte 0
videostd: .byte 1               ; 1 = PAL
rsidflag: .byte 4
initsr:   .byte $04             ; I set while init runs

reset:  sei
        cld
        ldx #$ff
        txs
        lda PALNTSC
        pha
        lda videostd
        sta PALNTSC
        jsr IOINIT
        pla
        sta PALNTSC

        ; raster compare: line 311 for a PAL PSID with an init configuration, else line 0
        lda $d011
        and #$7f
        sta $d011
        lda #0
        ldx videostd
        beq @compare
        ldx rsidflag
        beq @compare
        ldx initcfg
        beq @compare
        lda $d011
        ora #$80
        sta $d011
        lda #$37
@compare:
        sta $d012

        ; the play handler takes the IRQ vector when init and play both have a configuration
        lda initcfg
        beq @delay
        lda playcfg
        beq @delay
        lda #<playirq
        sta IRQVEC
        lda #>playirq
        sta IRQVEC+1

@delay: ldy delay+1
@outer: ldx delay
@inner: dex
        bne @inner
        dey
        bne @outer

        ; speed bit 0: the raster interrupt times the song instead of CIA 1
        lda speedbit
        bne @init
        lda #$7f
        sta $dc0d
        lda $dc0d
        lda #$01
        sta $d01a
        sta $d019

@init:  lda initcfg
        bne @map
        lda #$37
@map:   sta $01
        lda initsr
        pha
        lda song
        plp
        jsr callinit
        lda initcfg
        beq idle
        lda playcfg
        beq @cli
        lda #$37
        sta $01
@cli:   cli
idle:   jmp idle

callinit:
        .byte $6c               ; jmp (initaddr): the pointer never ends a page
        .word initaddr

; Reached through $0314 with A, X and Y on the stack.
playirq:
        lda $01
        pha
        lda playcfg
        sta $01
        jsr callplay
        pla
        sta $01
        lda #$ff
        sta $d019
        lda $dc0d
brkentry:    jmp IRQEND

callplay:
        .byte $6c               ; jmp (playaddr)
        .word playaddr

nmi:    bit $dd0d
        rti
