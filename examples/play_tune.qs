// Plays a SID tune for a number of seconds:
//   zantrix --headless --wav out.wav examples/play_tune.qs TUNE.SID [SECONDS]
// With --wav the sound is left in a WAV file; in the window it is heard.

// The decimal digits of a text as a number (0 when it has none).
int ReadNumber(string text) {
    int value = 0;
    int i = 0;
    while (i < length(text)) {
        int c = charat(text, i);
        if ((c >= 48) && (c <= 57)) value = value * 10 + c - 48;
        i = i + 1;
    }
    return value;
}

int main() {
    if (paramcount() < 2) {
        printf("usage: zantrix [--wav FILE] play_tune.qs TUNE.SID [SECONDS]\n");
        Quit(2);
        return 2;
    }
    int seconds = 5;
    if (paramcount() >= 3) seconds = ReadNumber(paramstr(3));
    LoadPRG(paramstr(2)); // a tune goes to the tune loader, which starts its player
    SetSID(1);            // sound generation on (a WAV recording has switched it on already)
    RunFrames(seconds * 50);
    printf("played ", paramstr(2), " for ", seconds, " s\n");
    return 0;
}
