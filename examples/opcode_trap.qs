// A trap instruction ($F2 n, n from 8 to 255) in 6502 code calls the script's OpcodeTrap with n.
// Here the 6502 program asks the script for a service: trap 100 doubles the value at $FB, and the
// machine goes on after the trap instruction.
// Run: zantrix --headless examples/opcode_trap.qs      (exit status 0 when the check passes)

int traps = 0;

void OpcodeTrap(int number) {
    traps = traps + 1;
    if (number == 100) Poke(251, Peek(251) * 2);
}

int main() {
    RunFrames(150);
    string source = ".START $C000\r\n"
                    ".CODE\r\n"
                    "        LDA #21\r\n"
                    "        STA $FB\r\n"
                    "        DB $F2,100\r\n"
                    "        LDA $FB\r\n"
                    "        STA $C100\r\n"
                    "DONE    JMP DONE\r\n";
    if (!Assemble(source)) {
        printf("FAIL: ", AssemblerErrors(), "\n");
        Quit(1);
        return 1;
    }
    RunFrames(50);
    printf("traps: ", traps, ", result: ", Peek(49408), "\n");
    if (traps == 1 && Peek(49408) == 42) {
        printf("PASS\n");
        Quit(0);
    } else {
        printf("FAIL: one trap and 42 expected\n");
        Quit(1);
    }
    return 0;
}
