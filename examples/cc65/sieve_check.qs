// A check script for `zantrix --test`: runs sieve.prg (built from sieve.c with cc65, beside this
// script) and checks what it leaves behind: the count of primes below 1000 at $033C, the done flag
// at $033E and the line it printed on the screen. The exit status is the verdict.
// Build and run:  cl65 -t c64 -O -o examples/cc65/sieve.prg examples/cc65/sieve.c
//                 zantrix --test examples/cc65

// The folder of this script (paramstr(1)), with its trailing slash; "" for the current folder.
string ScriptFolder() {
    string path = paramstr(1);
    int end = 0;
    int i = 0;
    while (i < length(path)) {
        if (charat(path, i) == 47) end = i + 1; // after the last '/'
        i = i + 1;
    }
    return copy(path, 0, end);
}

int main() {
    string program = ScriptFolder() + "sieve.prg";
    LoadPRG(program);
    int frames = 0;
    while ((Peek(830) != 85) && (frames < 600)) {
        RunFrames(1);
        frames = frames + 1;
    }
    if (Peek(830) != 85) {
        printf("FAIL: ", program, " did not finish within 600 frames\n");
        return 1;
    }
    int count = Peek(828) + 256 * Peek(829);
    if (count != 168) {
        printf("FAIL: the program counted ", count, " primes below 1000, expected 168\n");
        return 1;
    }
    RunFrames(5); // BASIC's READY. after the program's line
    if (pos("168 PRIMES BELOW 1000", ScreenText(), 1) == 0) {
        printf("FAIL: the screen does not show the count:\n", ScreenText(), "\n");
        return 1;
    }
    printf("ok: 168 primes below 1000 after ", frames, " frames\n");
    return 0;
}
