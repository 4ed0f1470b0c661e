// Side-by-side check of our SID against another emulation of the chip.
//
//   sid_compare write DIR   writes DIR/sequence.sid (a tiny PSID tune that plays the register
//                           sequence below, one frame of writes per 50 Hz play call) and
//                           DIR/ours.wav (the same sequence rendered by TSID)
//   sid_compare compare OURS.wav PEER.wav
//                           measures pitch, envelope timing and level of every note and the
//                           filter sweep in both files and prints them side by side
//
// Built and run by compare.sh; it is a development tool, not part of the emulator.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sound/sid.h"

namespace {

constexpr int kCyclesPerFrame = 312 * 63;
constexpr double kFramesPerSecond = 985248.0 / kCyclesPerFrame;

struct Write {
    int frame;
    uint8_t reg, value;
};

struct Note {
    const char* name;
    int on, off, end; // frames: gate on, gate off, next event
    double hz;
};

// Frequency register value for hz at the PAL clock.
uint16_t Freq(double hz) {
    return static_cast<uint16_t>(std::lround(hz * 16777216.0 / 985248.0));
}

const Note kNotes[] = {
    {"saw 440 Hz, AD $28 SR $A6", 10, 60, 95, 440.0},
    {"pulse 220 Hz, AD $4A SR $88", 95, 145, 180, 220.0},
    {"triangle 880 Hz, AD $00 SR $F0", 180, 220, 250, 880.0},
    {"saw 110 Hz low-pass sweep", 250, 350, 380, 110.0},
};

std::vector<Write> Sequence() {
    std::vector<Write> w;
    auto put = [&](int frame, std::initializer_list<std::pair<int, int>> regs) {
        for (auto [r, v] : regs)
            w.push_back({frame, uint8_t(r), uint8_t(v)});
    };
    put(0, {{0x18, 0x0F}});
    uint16_t f = Freq(440);
    put(10, {{0x00, f & 0xFF}, {0x01, f >> 8}, {0x05, 0x28}, {0x06, 0xA6}, {0x04, 0x21}});
    put(60, {{0x04, 0x20}});
    f = Freq(220);
    put(95, {{0x07, f & 0xFF},
             {0x08, f >> 8},
             {0x09, 0x00},
             {0x0A, 0x08},
             {0x0C, 0x4A},
             {0x0D, 0x88},
             {0x0B, 0x41}});
    put(145, {{0x0B, 0x40}});
    f = Freq(880);
    put(180, {{0x0E, f & 0xFF}, {0x0F, f >> 8}, {0x13, 0x00}, {0x14, 0xF0}, {0x12, 0x11}});
    put(220, {{0x12, 0x10}});
    f = Freq(110);
    put(250, {{0x15, 0x00},
              {0x16, 0x00},
              {0x17, 0xF1},
              {0x18, 0x1F},
              {0x00, f & 0xFF},
              {0x01, f >> 8},
              {0x05, 0x00},
              {0x06, 0xF0},
              {0x04, 0x21}});
    for (int i = 1; i < 100; i++)
        put(250 + i, {{0x16, i * 255 / 99}}); // cutoff sweep upwards
    put(350, {{0x04, 0x20}});
    return w;
}

constexpr int kTotalFrames = 400;

void Put16(std::vector<uint8_t>& b, int v) {
    b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v));
}

// PSID v2 with a player at $1000: init sets a pointer to the frame table, play writes the
// (register, value) pairs of one frame to $D400+register until a $FF ends the frame.
bool WritePsid(const std::string& path) {
    std::vector<uint8_t> b = {'P', 'S', 'I', 'D'};
    Put16(b, 2);      // version
    Put16(b, 0x7C);   // data offset
    Put16(b, 0);      // load address: from the data
    Put16(b, 0x1000); // init
    Put16(b, 0x1009); // play
    Put16(b, 1);      // songs
    Put16(b, 1);      // start song
    for (int i = 0; i < 4; i++)
        b.push_back(0); // speed: vertical blank
    for (const char* text : {"SID comparison", "Zantrix", "2026"}) {
        char field[32] = {};
        std::strncpy(field, text, 31);
        b.insert(b.end(), field, field + 32);
    }
    Put16(b, 0x14); // PAL, 6581
    b.push_back(0), b.push_back(0), Put16(b, 0);
    b.push_back(0x00), b.push_back(0x10); // load address $1000
    const uint16_t data = 0x1028;
    const uint8_t player[] = {0xA9, data & 0xFF, 0x85, 0xFB, 0xA9, data >> 8, 0x85, 0xFC, 0x60, // init
                              0xA0, 0x00,                                // play: ldy #0
                              0xB1, 0xFB,        0xC9, 0xFF, 0xF0, 0x0B, // lda (ptr),y; cmp #$ff; beq done
                              0xAA, 0xC8,        0xB1, 0xFB, 0x9D, 0x00,      0xD4, 0xC8, 0x4C,
                              0x0B, 0x10, // tax; iny; lda; sta $d400,x; iny; jmp
                              0xC8, 0x98,        0x18, 0x65, 0xFB, 0x85,      0xFB, 0x90, 0x02,
                              0xE6, 0xFC, // done: advance the pointer
                              0x60};
    b.insert(b.end(), player, player + sizeof player);
    std::vector<Write> seq = Sequence();
    size_t i = 0;
    for (int frame = 0; frame < kTotalFrames + 100; frame++) {
        for (; i < seq.size() && seq[i].frame == frame; i++)
            b.push_back(seq[i].reg), b.push_back(seq[i].value);
        b.push_back(0xFF);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return true;
}

bool RenderOurs(const std::string& path) {
    TSID sid;
    if (!sid.StartWav(path)) return false;
    std::vector<Write> seq = Sequence();
    size_t i = 0;
    for (int frame = 0; frame < kTotalFrames; frame++) {
        for (; i < seq.size() && seq[i].frame == frame; i++)
            sid.WriteRegister(seq[i].reg, seq[i].value);
        sid.AddCycles(kCyclesPerFrame);
        sid.FinishFrame();
    }
    sid.StopWav();
    return true;
}

// ---- analysis ----

std::vector<double> ReadWav(const std::string& path) {
    std::vector<double> s;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    uint8_t h[44];
    if (std::fread(h, 1, 44, f) != 44) return s;
    int channels = h[22];
    uint8_t b[4];
    while (std::fread(b, 1, 2 * channels, f) == size_t(2 * channels))
        s.push_back(int16_t(b[0] | b[1] << 8));
    std::fclose(f);
    return s;
}

constexpr double kRate = 44100.0;
constexpr int kWindow = 220; // 5 ms

// RMS per 5 ms window of the signal with its local mean removed.
std::vector<double> Envelope(const std::vector<double>& s) {
    std::vector<double> e;
    for (size_t i = 0; i + kWindow <= s.size(); i += kWindow) {
        double mean = 0, sq = 0;
        for (int k = 0; k < kWindow; k++)
            mean += s[i + k];
        mean /= kWindow;
        for (int k = 0; k < kWindow; k++)
            sq += (s[i + k] - mean) * (s[i + k] - mean);
        e.push_back(std::sqrt(sq / kWindow));
    }
    return e;
}

// Window offset of b against a: the first note's onset (the first window above a tenth of the
// loudest) in each.
int Align(const std::vector<double>& a, const std::vector<double>& b) {
    auto onset = [](const std::vector<double>& e) {
        double top = *std::max_element(e.begin(), e.end());
        size_t i = 10; // skip the power-on settling
        while (i < e.size() && e[i] < 0.1 * top)
            i++;
        return int(i);
    };
    return onset(b) - onset(a);
}

double Goertzel(const std::vector<double>& s, size_t from, size_t to, double hz) {
    double c = 2 * std::cos(2 * M_PI * hz / kRate), s1 = 0, s2 = 0;
    for (size_t i = from; i < to; i++) {
        double s0 = s[i] + c * s1 - s2;
        s2 = s1, s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2));
}

double Pitch(const std::vector<double>& s, size_t from, size_t to, double lo, double hi) {
    double best = lo, mag = -1;
    for (double step : {1.0, 0.1, 0.01}) {
        for (double f = lo; f <= hi; f += step) {
            double m = Goertzel(s, from, to, f);
            if (m > mag) mag = m, best = f;
        }
        lo = best - step, hi = best + step;
    }
    return best;
}

struct Measure {
    double pitch, sustainRms, peakRms, attackMs, releaseMs;
};

Measure MeasureNote(const std::vector<double>& s, const std::vector<double>& env, int shift, const Note& n) {
    auto win = [&](int frame) { return long(frame / kFramesPerSecond * kRate / kWindow) + shift; };
    long on = win(n.on), off = win(n.off), end = std::min<long>(win(n.end), long(env.size()));
    Measure m{};
    m.peakRms = *std::max_element(env.begin() + on, env.begin() + off);
    long peakAt = on;
    while (env[size_t(peakAt)] < 0.9 * m.peakRms)
        peakAt++;
    m.attackMs = (peakAt - on) * 5.0;
    // Sustain: the last fifth of the held note.
    long from = off - (off - on) / 5;
    double sum = 0;
    for (long i = from; i < off; i++)
        sum += env[size_t(i)];
    m.sustainRms = sum / double(off - from);
    long rel = off;
    while (rel < end && env[size_t(rel)] > 0.1 * m.sustainRms)
        rel++;
    m.releaseMs = (rel - off) * 5.0;
    m.pitch = Pitch(s, size_t(from * kWindow), size_t(off * kWindow), n.hz * 0.8, n.hz * 1.2);
    return m;
}

int Compare(const std::string& oursPath, const std::string& peerPath) {
    std::vector<double> ours = ReadWav(oursPath), peer = ReadWav(peerPath);
    if (ours.empty() || peer.empty()) {
        std::fprintf(stderr, "cannot read the WAV files\n");
        return 1;
    }
    std::vector<double> eo = Envelope(ours), ep = Envelope(peer);
    int shift = Align(eo, ep);
    std::printf("peer starts %.0f ms later\n\n", shift * 5.0);
    std::printf("%-32s %-10s %10s %10s %7s\n", "note", "measure", "ours", "peer", "ratio");
    for (const Note& n : kNotes) {
        if (std::string(n.name).find("sweep") != std::string::npos) continue;
        Measure a = MeasureNote(ours, eo, 0, n), b = MeasureNote(peer, ep, shift, n);
        auto row = [&](const char* what, double x, double y) {
            std::printf("%-32s %-10s %10.2f %10.2f %7.3f\n", n.name, what, x, y, y != 0 ? x / y : 0.0);
        };
        row("pitch Hz", a.pitch, b.pitch);
        row("attack ms", a.attackMs, b.attackMs);
        row("release ms", a.releaseMs, b.releaseMs);
        row("peak rms", a.peakRms, b.peakRms);
        row("sustain", a.sustainRms, b.sustainRms);
    }
    // Filter sweep: level and brightness (share of harmonics 10-60, 1.1-6.6 kHz) in ten steps.
    const Note& sweep = kNotes[3];
    std::printf("\nlow-pass sweep of a 110 Hz sawtooth, cutoff $00 -> $FF: rms and brightness per step\n");
    std::printf("%5s %6s %10s %10s %8s %8s\n", "step", "$D416", "ours rms", "peer rms", "ours br", "peer br");
    for (int k = 0; k < 10; k++) {
        int f0 = sweep.on + 5 + k * 9, f1 = f0 + 9;
        double v[2][2];
        const std::vector<double>* sig[2] = {&ours, &peer};
        const std::vector<double>* en[2] = {&eo, &ep};
        for (int w = 0; w < 2; w++) {
            long a = long(f0 / kFramesPerSecond * kRate / kWindow) + (w ? shift : 0);
            long b = long(f1 / kFramesPerSecond * kRate / kWindow) + (w ? shift : 0);
            double sum = 0;
            for (long i = a; i < b; i++)
                sum += (*en[w])[size_t(i)];
            v[w][0] = sum / double(b - a);
            double lower = 0, upper = 0;
            for (int h = 1; h <= 60; h++) {
                double m = Goertzel(*sig[w], size_t(a * kWindow), size_t(b * kWindow), 110.0 * h);
                (h >= 10 ? upper : lower) += m;
            }
            v[w][1] = upper / (lower + upper);
        }
        std::printf("%5d %6X %10.1f %10.1f %8.3f %8.3f\n", k, (f0 + 4 - sweep.on) * 255 / 99, v[0][0],
                    v[1][0], v[0][1], v[1][1]);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "write") {
        std::string dir = argv[2];
        if (!WritePsid(dir + "/sequence.sid") || !RenderOurs(dir + "/ours.wav")) {
            std::fprintf(stderr, "cannot write to %s\n", dir.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "compare") return Compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: sid_compare write DIR | sid_compare compare OURS.wav PEER.wav\n");
    return 2;
}
