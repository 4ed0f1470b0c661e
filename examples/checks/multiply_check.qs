// A check script for `zantrix --test`: assembles an 8 x 8 bit multiplication with the built-in
// cross-assembler, calls it for a table of cases and compares the 16-bit products through Peek.
// The exit status is the verdict: 0 when every product is right.
// Run: zantrix --test examples/checks            (or zantrix --headless examples/checks/multiply_check.qs)

int failures = 0;

// Puts the factors into $FB and $FC, calls the routine at $C000 and waits for it to set $02 to 1.
int Multiply(int a, int b) {
    int ra; int rx; int ry; int s; int p; int pc; int halted;
    Poke(251, a);
    Poke(252, b);
    Poke(2, 0);
    GetCPU(&ra, &rx, &ry, &s, &p, &pc, &halted);
    SetCPU(0, 0, 0, s, p, 49152, 0);
    int lines = 0;
    while ((Peek(2) == 0) && (lines < 100)) {
        EmulateLine();
        lines = lines + 1;
    }
    if (Peek(2) == 0) return -1;
    return Peek(253) + 256 * Peek(254);
}

void Check(int a, int b) {
    int product = Multiply(a, b);
    if (product != a * b) {
        printf("FAIL: ", a, " * ", b, " gave ", product, ", expected ", a * b, "\n");
        failures = failures + 1;
    } else {
        printf("ok: ", a, " * ", b, " = ", product, "\n");
    }
}

int main() {
    RunFrames(150); // power-on to READY

    // Shift and add: the multiplier's bits leave $FB at the bottom while the product's low byte
    // comes in at the top; the high byte builds up in A.
    string source = ".START $C000\r\n" +
                    ".CODE\r\n" +
                    "        LDA #0\r\n" +
                    "        LDX #8\r\n" +
                    "        LSR $FB\r\n" +
                    "STEP:\r\n" +
                    "        BCC NOADD\r\n" +
                    "        CLC\r\n" +
                    "        ADC $FC\r\n" +
                    "NOADD:\r\n" +
                    "        ROR A\r\n" +
                    "        ROR $FB\r\n" +
                    "        DEX\r\n" +
                    "        BNE STEP\r\n" +
                    "        STA $FE\r\n" +
                    "        LDA $FB\r\n" +
                    "        STA $FD\r\n" +
                    "        LDA #1\r\n" +
                    "        STA $02\r\n" +
                    "DONE:\r\n" +
                    "        JMP DONE\r\n";
    if (!Assemble(source)) {
        printf("FAIL: the source did not assemble:\n", AssemblerErrors(), "\n");
        Quit(1);
        return 1;
    }
    RunFrames(50); // the loader typed SYS 49152; the first call ends in the loop at DONE

    Check(0, 0);
    Check(1, 255);
    Check(12, 34);
    Check(128, 2);
    Check(255, 255);

    Quit(failures != 0);
    return 0;
}
