// A trap instruction ($F2 n) at $E000 or above calls the script's OpcodeTrap with n when n is 8 or
// more; the machine then goes on after the two bytes. Below $E000, $F2 jams the processor, so the
// 6502 program here writes a trap routine into the RAM under the KERNAL, banks the KERNAL out and
// calls it: trap 100 asks the script to double the byte at $FB.
// Run: zantrix --headless examples/opcode_trap.qs      (exit status 0 when the check passes)

int traps = 0;
int lastTrap = 0;

void OpcodeTrap(int number) {
    traps = traps + 1;
    lastTrap = number;
    if (number == 100) Poke(251, Peek(251) * 2);
}

int main() {
    RunFrames(150); // power-on to READY
    string source = ".START $C000\r\n" +
                    ".CODE\r\n" +
                    "        LDA #$F2\r\n" +    // $E000: EMU 100; RTS (stores under ROM reach RAM)
                    "        STA $E000\r\n" +
                    "        LDA #100\r\n" +
                    "        STA $E001\r\n" +
                    "        LDA #$60\r\n" +
                    "        STA $E002\r\n" +
                    "        LDA #21\r\n" +
                    "        STA $FB\r\n" +
                    "        SEI\r\n" +         // no interrupts while the KERNAL is out
                    "        LDA #$35\r\n" +
                    "        STA $01\r\n" +
                    "        JSR $E000\r\n" +
                    "        LDA #$37\r\n" +
                    "        STA $01\r\n" +
                    "        CLI\r\n" +
                    "        LDA $FB\r\n" +
                    "        STA $C100\r\n" +
                    "        RTS\r\n";
    if (!Assemble(source)) {
        printf("FAIL: ", AssemblerErrors(), "\n");
        Quit(1);
        return 1;
    }
    RunFrames(50); // the loader typed SYS 49152
    printf("traps: ", traps, ", last: ", lastTrap, ", result: ", Peek(49408), "\n");
    if ((traps == 1) && (Peek(49408) == 42)) {
        printf("PASS\n");
        Quit(0);
    } else {
        printf("FAIL: one trap 100 and 42 expected\n");
        Quit(1);
    }
    return 0;
}
