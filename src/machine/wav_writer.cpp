#include "machine/wav_writer.h"

namespace {

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

} // namespace

bool TWavWriter::Open(const std::string& path) {
    Close();
    File = std::fopen(path.c_str(), "wb");
    if (!File) return false;
    DataBytes = 0;
    WriteHeader();
    return true;
}

// RIFF header of a PCM file: 1 channel, 44,100 Hz, 16 bits.
void TWavWriter::WriteHeader() {
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    Put32(h + 4, 36 + DataBytes);
    Put32(h + 16, 16);        // format chunk size
    Put16(h + 20, 1);         // PCM
    Put16(h + 22, 1);         // channels
    Put32(h + 24, 44100);     // samples per second
    Put32(h + 28, 44100 * 2); // bytes per second
    Put16(h + 32, 2);         // block align
    Put16(h + 34, 16);        // bits per sample
    h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
    Put32(h + 40, DataBytes);
    std::fseek(File, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, File);
    std::fseek(File, 0, SEEK_END);
}

void TWavWriter::Write(const int16_t* samples, int32_t count) {
    if (!File || count <= 0) return;
    uint8_t bytes[2 * 1024];
    while (count > 0) {
        int32_t n = count < 1024 ? count : 1024;
        for (int32_t i = 0; i < n; i++)
            Put16(bytes + 2 * i, static_cast<uint16_t>(samples[i]));
        std::fwrite(bytes, 2, static_cast<size_t>(n), File);
        DataBytes += static_cast<uint32_t>(2 * n);
        samples += n;
        count -= n;
    }
    // Keep the header current about once a second so an interrupted run leaves a readable file.
    if (++BlocksSinceHeader >= 50) {
        BlocksSinceHeader = 0;
        WriteHeader();
    }
}

void TWavWriter::Close() {
    if (!File) return;
    WriteHeader();
    std::fclose(File);
    File = nullptr;
}
