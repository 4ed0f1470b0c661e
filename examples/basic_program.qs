// Types a BASIC program into the machine, runs it and checks what it printed.
// Run: zantrix --headless examples/basic_program.qs      (exit status 0 when the check passes)

void WaitFrames(int frames) {
    RunFrames(frames);
}

int main() {
    WaitFrames(150);                     // power-on to READY
    SetKernalKeyBuffer("10 PRINT 6*7\r20 PRINT \"DONE\"\rRUN\r");
    WaitFrames(100);
    string screen = ScreenText();
    printf(screen);
    if ((pos(" 42", screen, 0) >= 0) && (pos("DONE", screen, 0) >= 0)) {
        printf("PASS\n");
        Quit(0);
    } else {
        printf("FAIL: 42 and DONE expected on the screen\n");
        Quit(1);
    }
    return 0;
}
