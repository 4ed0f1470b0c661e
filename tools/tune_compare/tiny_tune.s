; A tiny PSID tune: four sawtooth notes (C4 E4 G4 C5 at PAL rates), each started every 25
; play calls (half a second when the raster times the song), with a short attack and decay.
        .org $1000
        jmp init
        jmp play

init:   lda #0
        sta count
        sta note
        lda #$0f
        sta $d418
        lda #$09                ; attack 2 ms, decay 750 ms
        sta $d405
        lda #$a4                ; sustain 10, release 114 ms
        sta $d406
        rts

play:   dec count
        bpl done
        lda #24
        sta count
        lda #$20                ; gate off
        sta $d404
        ldx note
        lda freqlo,x
        sta $d400
        lda freqhi,x
        sta $d401
        lda #$21                ; sawtooth, gate on
        sta $d404
        inx
        txa
        and #3
        sta note
done:   rts

freqlo: .byte <4455, <5613, <6675, <8910
freqhi: .byte >4455, >5613, >6675, >8910
count:  .byte 0
note:   .byte 0
