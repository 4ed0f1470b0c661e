#include "tape/tap_writer.h"

#include <algorithm>

namespace {

using namespace tapewriter;

constexpr size_t kHeaderSize = 192;

class TBlockWriter {
  public:
    explicit TBlockWriter(std::vector<uint32_t>& pulses) : Pulses(pulses) {}

    void Tone(uint32_t shorts) { Pulses.insert(Pulses.end(), shorts, kShort); }

    void Byte(uint8_t value) {
        Pair(kLong, kMedium);
        uint8_t parity = 1;
        for (int bit = 0; bit < 8; ++bit) {
            const bool one = (value >> bit) & 1;
            Bit(one);
            parity ^= uint8_t(one);
        }
        Bit(parity != 0);
    }

    // One copy of a block: its countdown, its bytes, the checksum and the end-of-data marker.
    void Copy(const std::string& bytes, bool repeat) {
        for (uint8_t n = 9; n >= 1; --n)
            Byte(uint8_t(repeat ? n : 0x80 | n));
        uint8_t check = 0;
        for (char c : bytes) {
            Byte(uint8_t(c));
            check ^= uint8_t(c);
        }
        Byte(check);
        Pair(kLong, kShort);
    }

    void Block(const std::string& bytes, uint32_t leader, const TTapeLayout& layout) {
        Tone(leader);
        Copy(bytes, false);
        Tone(layout.Gap);
        Copy(bytes, true);
        Tone(layout.Trailer);
    }

  private:
    void Pair(uint32_t a, uint32_t b) {
        Pulses.push_back(a);
        Pulses.push_back(b);
    }
    void Bit(bool one) { one ? Pair(kMedium, kShort) : Pair(kShort, kMedium); }

    std::vector<uint32_t>& Pulses;
};

std::string Header(const TTapeFile& file) {
    std::string header(kHeaderSize, ' ');
    const uint32_t end = file.Start + uint32_t(file.Bytes.size());
    header[0] = char(file.Type);
    header[1] = char(file.Start & 0xFF);
    header[2] = char(file.Start >> 8);
    header[3] = char(end & 0xFF);
    header[4] = char((end >> 8) & 0xFF);
    header.replace(5, std::min<size_t>(file.Name.size(), 16), file.Name.substr(0, 16));
    return header;
}

void Append24(std::string& out, uint32_t value) {
    out += '\0';
    for (int i = 0; i < 3; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

} // namespace

std::vector<uint32_t> KernalTapePulses(const std::vector<TTapeFile>& files, const TTapeLayout& layout) {
    std::vector<uint32_t> pulses;
    TBlockWriter writer(pulses);
    for (const TTapeFile& file : files) {
        writer.Block(Header(file), layout.HeaderLeader, layout);
        writer.Block(file.Bytes, layout.DataLeader, layout);
    }
    return pulses;
}

std::string TapImageFile(const std::vector<uint32_t>& pulses, uint8_t version) {
    std::string data;
    for (uint32_t pulse : pulses) {
        // Version 2 stores each pulse as its two half waves.
        const int halves = version == 2 ? 2 : 1;
        const uint32_t part = pulse / uint32_t(halves);
        for (int h = 0; h < halves; ++h) {
            const uint32_t units = (part + 4) / 8;
            if (units >= 1 && units <= 255)
                data += char(units);
            else if (version == 0)
                data += '\0';
            else
                Append24(data, part);
        }
    }
    std::string file = "C64-TAPE-RAW";
    file += char(version);
    file += std::string(3, '\0'); // platform C64, PAL, reserved
    const uint32_t size = uint32_t(data.size());
    for (int i = 0; i < 4; ++i)
        file += char((size >> (8 * i)) & 0xFF);
    return file + data;
}
