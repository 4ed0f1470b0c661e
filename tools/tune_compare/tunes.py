"""Writes the comparison set: small PSID tunes, each a stream of SID register writes played one
frame per 50 Hz call by a tiny player, each showing off one part of the chip (waveforms, envelopes,
filter modes and sweeps, sync, ring modulation, combined waveforms, noise, both models).
Usage: tunes.py DIR   (writes DIR/NAME.sid for every tune; prints the names)"""
import math, struct, sys

CLOCK = 985248
SECONDS = 20
FRAMES = SECONDS * 50


def freq(hz):
    return min(0xFFFF, int(round(hz * 16777216 / CLOCK)))


def note(n):  # MIDI note number -> Hz
    return 440.0 * 2 ** ((n - 69) / 12)


class Tune:
    def __init__(self, name, model=6581):
        self.name, self.model = name, model
        self.frames = [[] for _ in range(FRAMES)]

    def w(self, frame, reg, value):
        if 0 <= frame < FRAMES:
            self.frames[frame].append((reg, value & 0xFF))

    def freq(self, frame, voice, hz):
        f = freq(hz)
        self.w(frame, voice * 7, f & 0xFF)
        self.w(frame, voice * 7 + 1, f >> 8)

    def pulse(self, frame, voice, width):
        self.w(frame, voice * 7 + 2, width & 0xFF)
        self.w(frame, voice * 7 + 3, width >> 8)

    def adsr(self, frame, voice, ad, sr):
        self.w(frame, voice * 7 + 5, ad)
        self.w(frame, voice * 7 + 6, sr)

    def play(self, frame, voice, hz, wave, length):
        """A note: frequency, gate on with the waveform, gate off after length frames."""
        self.freq(frame, voice, hz)
        self.w(frame, voice * 7 + 4, wave | 1)
        self.w(frame + length, voice * 7 + 4, wave)

    def psid(self):
        player = bytes([0xA9, 0x00, 0x85, 0xFB, 0xA9, 0x11, 0x85, 0xFC, 0x60,  # init: ptr = $1100
                        0xA0, 0x00, 0xB1, 0xFB, 0xC9, 0xFF, 0xF0, 0x0B, 0xAA, 0xC8, 0xB1, 0xFB,
                        0x9D, 0x00, 0xD4, 0xC8, 0x4C, 0x0B, 0x10,  # play: pairs until $ff
                        0xC8, 0x98, 0x18, 0x65, 0xFB, 0x85, 0xFB, 0x90, 0x02, 0xE6, 0xFC, 0x60])
        data = bytearray()
        for f in self.frames:
            for reg, value in f:
                data += bytes([reg, value])
            data.append(0xFF)
        data += b"\xFF" * 256
        body = player + b"\0" * (0x100 - len(player)) + data
        assert 0x1000 + len(body) < 0xD000
        flags = 0x04 | (0x10 if self.model == 6581 else 0x20)  # PAL, the chip model
        header = struct.pack(">4sHHHHHHHI32s32s32sHBBH", b"PSID", 2, 124, 0, 0x1000, 0x1009, 1, 1, 0,
                             self.name.upper().encode(), b"ZANTRIX TESTS", b"2027", flags, 0, 0, 0)
        return header + b"\x00\x10" + body


def melody(t, voice, notes, start, step, wave, length, transpose=0):
    for i, n in enumerate(notes):
        if n is not None:
            t.play(start + i * step, voice, note(n + transpose), wave, length)


SCALE = [60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62]


def pulse_lead():
    t = Tune("pulse lead")
    t.w(0, 0x18, 0x0F)
    t.adsr(0, 0, 0x28, 0xA6)
    for f in range(FRAMES):
        t.pulse(f, 0, 0x200 + int(0x500 * (1 + math.sin(f / 20)) / 2))
    for r in range(FRAMES // (len(SCALE) * 12) + 1):
        melody(t, 0, SCALE, r * len(SCALE) * 12, 12, 0x40, 8)
    return t


def saw_bass_lowpass(model=6581):
    t = Tune("saw bass lowpass" + ("" if model == 6581 else " 8580"), model)
    t.w(0, 0x17, 0xF1)  # voice 1 filtered, resonance 15
    t.w(0, 0x18, 0x1F)  # low-pass
    t.adsr(0, 0, 0x09, 0x80)
    for f in range(FRAMES):
        cutoff = int(200 + 1400 * (1 + math.sin(f / 40)) / 2)
        t.w(f, 0x15, cutoff & 7)
        t.w(f, 0x16, cutoff >> 3)
    bass = [36, 36, 48, 36, 43, 36, 46, 48]
    for r in range(FRAMES // (len(bass) * 10) + 1):
        melody(t, 0, bass, r * len(bass) * 10, 10, 0x20, 6)
    return t


def triangle_arpeggio():
    t = Tune("triangle arpeggio")
    t.w(0, 0x18, 0x0F)
    t.adsr(0, 0, 0x00, 0xF0)
    t.w(0, 4, 0x11)
    chords = [(60, 64, 67), (57, 60, 64), (53, 57, 60), (55, 59, 62)]
    for f in range(FRAMES):
        chord = chords[(f // 50) % 4]
        t.freq(f, 0, note(chord[f % 3]))
    return t


def noise_drums():
    t = Tune("noise drums")
    t.w(0, 0x18, 0x0F)
    t.adsr(0, 0, 0x00, 0x09)  # hats
    t.adsr(0, 1, 0x00, 0x0A)  # snare
    t.adsr(0, 2, 0x00, 0x0A)  # kick
    t.pulse(0, 1, 0x800)
    for b in range(FRAMES // 12):
        f = b * 12
        t.play(f, 0, 9000, 0x80, 1)
        if b % 4 == 2:
            t.play(f, 1, 2500, 0x80, 2)
            t.w(f + 2, 1 * 7 + 4, 0x41)  # the snare's tone: pulse after the noise burst
            t.w(f + 5, 1 * 7 + 4, 0x40)
        if b % 4 == 0:
            for k in range(6):
                t.freq(f + k, 2, 160 - k * 22)
            t.w(f, 2 * 7 + 4, 0x11)
            t.w(f + 5, 2 * 7 + 4, 0x10)
    return t


def sync_lead():
    t = Tune("hard sync lead")
    t.w(0, 0x18, 0x0F)
    t.adsr(0, 1, 0x0A, 0xA8)
    t.w(0, 4, 0x00)  # voice 1 runs silent, syncing voice 2
    for f in range(FRAMES):
        n = SCALE[(f // 25) % len(SCALE)]
        t.freq(f, 0, note(n - 12))
        t.freq(f, 1, note(n - 12) * (2.5 + 1.5 * math.sin(f / 15)))
        if f % 25 == 0:
            t.w(f, 1 * 7 + 4, 0x23)
        if f % 25 == 20:
            t.w(f, 1 * 7 + 4, 0x22)
    return t


def ring_bells():
    t = Tune("ring bells")
    t.w(0, 0x18, 0x0F)
    t.adsr(0, 2, 0x09, 0x09)
    for i in range(FRAMES // 20):
        f = i * 20
        n = SCALE[i % len(SCALE)] + 12
        t.freq(f, 1, note(n) * 1.41)  # voice 2 modulates voice 3
        t.play(f, 2, note(n), 0x14, 2)
    return t


def combined_waves(model=6581):
    t = Tune("combined waves" + ("" if model == 6581 else " 8580"), model)
    t.w(0, 0x18, 0x0F)
    t.adsr(0, 0, 0x00, 0xF0)
    t.pulse(0, 0, 0x600)
    waves = [0x30, 0x50, 0x60, 0x70]
    for i in range(FRAMES // 25):
        f = i * 25
        t.play(f, 0, note(SCALE[i % len(SCALE)] - 12), waves[(i // 2) % 4], 20)
    return t


def bandpass_highpass():
    t = Tune("band and high pass")
    t.w(0, 0x17, 0x83)  # voices 1 and 2 filtered, resonance 8
    t.adsr(0, 0, 0x0A, 0xC8)
    t.adsr(0, 1, 0x0A, 0xC8)
    t.pulse(0, 0, 0x400)
    for f in range(FRAMES):
        mode = 0x2F if (f // 250) % 2 == 0 else 0x4F  # band-pass, then high-pass
        t.w(f, 0x18, mode)
        cutoff = int(300 + 1200 * (f % 125) / 125)
        t.w(f, 0x15, cutoff & 7)
        t.w(f, 0x16, cutoff >> 3)
    for i in range(FRAMES // 25):
        t.play(i * 25, 0, note(SCALE[i % len(SCALE)]), 0x40, 18)
        t.play(i * 25, 1, note(SCALE[(i + 4) % len(SCALE)] - 12), 0x20, 18)
    return t


def three_voice_song():
    t = Tune("three voice song")
    t.w(0, 0x17, 0x44)  # voice 3 (bass) filtered
    t.w(0, 0x16, 0x30)
    t.w(0, 0x18, 0x1F)
    t.adsr(0, 0, 0x19, 0x96)
    t.adsr(0, 1, 0x00, 0xA0)
    t.adsr(0, 2, 0x06, 0x68)
    t.pulse(0, 0, 0x800)
    chords = [(60, 64, 67), (57, 60, 64), (53, 57, 60), (55, 59, 62)]
    for i in range(FRAMES // 10):
        f = i * 10
        chord = chords[(i // 8) % 4]
        t.play(f, 0, note(SCALE[i % len(SCALE)] + 12), 0x40, 6)
        t.play(f, 2, note(chord[0] - 24), 0x20, 7)
        if i % 8 == 0:
            t.play(f, 1, note(chord[1]), 0x10, 70)
    return t


def envelopes():
    t = Tune("envelope shapes")
    t.w(0, 0x18, 0x0F)
    shapes = [(0x00, 0xF0), (0x49, 0x89), (0x8A, 0x4B), (0x06, 0x06), (0xC0, 0xF8), (0x0C, 0x00)]
    for i in range(FRAMES // 50):
        ad, sr = shapes[i % len(shapes)]
        t.adsr(i * 50, 0, ad, sr)
        t.play(i * 50, 0, note(57 + (i % 5) * 3), 0x20, 30)
    return t


TUNES = [pulse_lead, saw_bass_lowpass, triangle_arpeggio, noise_drums, sync_lead, ring_bells,
         combined_waves, bandpass_highpass, three_voice_song, envelopes,
         lambda: saw_bass_lowpass(8580), lambda: combined_waves(8580)]

if __name__ == "__main__":
    for make in TUNES:
        t = make()
        name = t.name.replace(" ", "_")
        open(f"{sys.argv[1]}/{name}.sid", "wb").write(t.psid())
        print(name)
