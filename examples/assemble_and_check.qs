// Assembles 6502 source with the built-in cross-assembler, loads the program into the machine, lets
// it run and checks memory and the processor's registers.
// Run: zantrix --headless examples/assemble_and_check.qs      (exit status 0 when the checks pass)

int failures = 0;

void Expect(string what, int actual, int expected) {
    if (actual != expected) {
        printf("FAIL: ", what, " is ", actual, ", expected ", expected, "\n");
        failures = failures + 1;
    } else {
        printf("ok: ", what, " = ", actual, "\n");
    }
}

int main() {
    RunFrames(150); // power-on to READY

    // Fills $C200-$C2FF with 0..255, stores the sum of 1..10 at $C300, then loops at DONE.
    string source = ".START $C000\r\n" +
                    ".CODE\r\n" +
                    "        LDX #0\r\n" +
                    "FILL:\r\n" +
                    "        TXA\r\n" +
                    "        STA $C200,X\r\n" +
                    "        INX\r\n" +
                    "        BNE FILL\r\n" +
                    "        LDA #0\r\n" +
                    "        LDY #10\r\n" +
                    "SUM:\r\n" +
                    "        CLC\r\n" +
                    "        STY $FB\r\n" +
                    "        ADC $FB\r\n" +
                    "        DEY\r\n" +
                    "        BNE SUM\r\n" +
                    "        STA $C300\r\n" +
                    "DONE:\r\n" +
                    "        JMP DONE\r\n";
    if (!Assemble(source)) {
        printf("FAIL: the source did not assemble:\n", AssemblerErrors(), "\n");
        Quit(1);
        return 1;
    }
    RunFrames(50); // the loader typed SYS 49152; let it run

    Expect("PEEK(49664+77)", Peek(49664 + 77), 77);
    Expect("PEEK(49664+255)", Peek(49664 + 255), 255);
    Expect("sum at $C300", Peek(49920), 55);

    int a; int x; int y; int s; int p; int pc; int halted;
    GetCPU(&a, &x, &y, &s, &p, &pc, &halted);
    Expect("A", a, 55);
    Expect("X", x, 0);
    Expect("Y", y, 0);
    Expect("halted", halted, 0);
    if ((pc < 49152) || (pc > 49152 + 40)) {
        printf("FAIL: PC is ", pc, ", expected inside the program\n");
        failures = failures + 1;
    }

    Quit(failures != 0);
    return 0;
}
