// Helpers for driving the SID directly in tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "sound/sid.h"

// Writes (register, value) pairs.
inline void WriteAll(TSID& sid, std::initializer_list<std::pair<uint32_t, uint8_t>> writes) {
    for (auto [reg, value] : writes)
        sid.WriteRegister(reg, value);
}

// Reads the samples of a 16-bit mono WAV file written by the chip (header checked by the caller).
inline std::vector<int16_t> ReadWavSamples(const std::string& path) {
    std::vector<int16_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    std::fseek(f, 44, SEEK_SET);
    uint8_t b[2];
    while (std::fread(b, 1, 2, f) == 2)
        out.push_back(static_cast<int16_t>(b[0] | (b[1] << 8)));
    std::fclose(f);
    return out;
}

// A fresh file name in the process's scratch folder, which goes with everything in it at exit.
inline std::string TempPath(const char* name) {
    static TTempDir folder("sid");
    static int serial = 0;
    return folder.File(std::to_string(serial++) + "_" + name);
}

// Every sample the chip produces between Start and Stop, the block not yet full at Stop included:
// what a recording of the chip holds. Start switches sound generation on.
struct TSampleRecorder final : TSampleSink {
    std::vector<int16_t> Samples;
    void Start(TSID& sid) {
        sid.Sink = this;
        sid.SoundGeneration = true;
    }
    std::vector<int16_t> Stop(TSID& sid) {
        int32_t count = 0;
        const int16_t* rest = sid.PartialBlock(count);
        Samples.insert(Samples.end(), rest, rest + count);
        sid.Sink = nullptr;
        return Samples;
    }
    void TakeBlock(const int16_t* samples, int32_t count) override {
        Samples.insert(Samples.end(), samples, samples + count);
    }
};

// Runs the chip as the machine does (cycles per raster line, catch-up at frame end) for a number
// of frames and returns the samples it produced.
inline std::vector<int16_t> Render(TSID& sid, int32_t frames) {
    TSampleRecorder recorder;
    recorder.Start(sid);
    for (int32_t f = 0; f < frames; f++) {
        for (int line = 0; line < 312; line++)
            sid.AddCycles(63);
        sid.FinishFrame();
    }
    return recorder.Stop(sid);
}

// Magnitude of the frequency component at hz (Goertzel).
inline double Magnitude(const std::vector<int16_t>& s, double hz, double rate = 44100.0) {
    const double pi = 3.14159265358979323846;
    double coeff = 2 * std::cos(2 * pi * hz / rate), s1 = 0, s2 = 0;
    for (int16_t x : s) {
        double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - coeff * s1 * s2) / static_cast<double>(s.size());
}

// Frequency of the strongest component between lo and hi Hz, refined to 0.01 Hz.
inline double StrongestFrequency(const std::vector<int16_t>& s, double lo, double hi, double rate = 44100.0) {
    double best = lo, bestMag = -1;
    for (double step : {1.0, 0.1, 0.01}) {
        for (double f = lo; f <= hi; f += step) {
            double m = Magnitude(s, f, rate);
            if (m > bestMag) bestMag = m, best = f;
        }
        lo = best - step;
        hi = best + step;
    }
    return best;
}

// Frequency register value for hz at the PAL clock.
inline uint16_t FrequencyRegister(double hz) {
    return static_cast<uint16_t>(std::lround(hz * 16777216.0 / 985248.0));
}
