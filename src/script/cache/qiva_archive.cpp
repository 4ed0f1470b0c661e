#include "script/cache/qiva_archive.h"

#include "script/cache/aplib.h"
#include "support/crc32.h"
#include "support/file_utils.h"
#include "support/qiva_file_stream.h"

#include <array>
#include <cstring>

namespace {

constexpr int32_t kEntryHeaderSize = 11;
constexpr int32_t kPieceSize = 8192;

// A fixed permutation of the byte values (a Fisher-Yates shuffle driven by an LCG).
constexpr std::array<uint8_t, 256> MakeScrambleTable() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = uint8_t(i);
    uint32_t x = 0x51A7C0DEu;
    for (int i = 255; i > 0; --i) {
        x = x * 1103515245u + 12345u;
        int j = int((x >> 16) % uint32_t(i + 1));
        uint8_t v = t[i];
        t[i] = t[j];
        t[j] = v;
    }
    return t;
}

constexpr auto kScrambleTable = MakeScrambleTable();

uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Store32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char(v >> shift));
}

void Scramble(const std::string& key, std::string& bytes, size_t from = 0) {
    TArchiveScrambler(key).Apply(reinterpret_cast<uint8_t*>(bytes.data()) + from, bytes.size() - from);
}

} // namespace

TArchiveScrambler::TArchiveScrambler(const std::string& key)
    : Key(key), State(Crc32(key.data(), key.size()) ^ uint32_t(key.size()) * 0x9E3779B9u) {}

void TArchiveScrambler::Apply(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i, ++Index) {
        State = State * 0x41C64E6Du + 0x3039u;
        uint8_t keyByte = Key.empty() ? 0 : uint8_t(Key[Index % Key.size()]);
        data[i] ^= kScrambleTable[uint8_t(State >> 24) ^ keyByte] ^ uint8_t(State >> 13);
    }
}

TQivaArchive::TQivaArchive(std::unique_ptr<TQivaStream> stream, std::string firstKey, std::string secondKey)
    : Stream(std::move(stream)), FirstKey(std::move(firstKey)), SecondKey(std::move(secondKey)) {}

// The signature, then the checksum over everything behind the header.
bool TQivaArchive::Verify() {
    const int32_t size = Stream->Size();
    uint8_t header[kHeaderSize];
    if (size < kHeaderSize || Stream->ReadAt(0, header, kHeaderSize) != kHeaderSize ||
        std::memcmp(header, kSignature, 17) != 0)
        return false;
    std::string piece(kPieceSize, '\0');
    uint32_t crc = 0;
    for (int32_t pos = kHeaderSize; pos < size;) {
        const int32_t n = std::min(kPieceSize, size - pos);
        if (Stream->ReadAt(pos, piece.data(), n) != n) return false;
        crc = Crc32(piece.data(), size_t(n), crc);
        pos += n;
    }
    return crc == Load32(header + 17);
}

bool TQivaArchive::Extract(const std::string& name, TQivaStream& output) {
    if (!IsUsable || !Stream) return false;
    if (!Verified) {
        IsUsable = Verify();
        Verified = true;
        if (!IsUsable) return false;
    }
    const int32_t size = Stream->Size();
    // Every read below stays inside [0, size): a memory stream would grow on a seek past its end.
    int64_t pos = kHeaderSize;
    while (pos < size) {
        uint8_t header[kEntryHeaderSize + 4];
        if (size - pos < int64_t(sizeof header) ||
            Stream->ReadAt(int32_t(pos), header, sizeof header) != sizeof header)
            return false;
        TArchiveScrambler(FirstKey).Apply(header, kEntryHeaderSize);
        TQivaArchiveFileParam entry;
        entry.Size = Load32(header);
        entry.KeyCheck = Load32(header + 4);
        entry.Unused = uint16_t(header[8] | header[9] << 8);
        entry.Kind = header[10];
        uint32_t nameLength = Load32(header + kEntryHeaderSize);
        pos += sizeof header;
        if (nameLength > size - pos) return false;
        entry.Name.resize(nameLength);
        if (nameLength &&
            Stream->ReadAt(int32_t(pos), entry.Name.data(), int32_t(nameLength)) != int32_t(nameLength))
            return false;
        Scramble(FirstKey, entry.Name);
        pos += nameLength;
        if (entry.Size > size - pos) return false;

        if (entry.Kind == 1 && entry.Name == name) {
            if (entry.KeyCheck != Crc32(SecondKey.data(), SecondKey.size())) return false;
            std::string block(entry.Size, '\0');
            TArchiveScrambler first(FirstKey), second(SecondKey);
            for (uint32_t done = 0; done < entry.Size;) {
                int32_t piece = int32_t(std::min<uint32_t>(kPieceSize, entry.Size - done));
                auto* p = reinterpret_cast<uint8_t*>(block.data()) + done;
                if (Stream->ReadAt(int32_t(pos + done), p, piece) != piece) return false;
                first.Apply(p, size_t(piece));
                second.Apply(p, size_t(piece));
                done += uint32_t(piece);
            }
            std::string data;
            if (!AplibDecompress(block, data)) return false;
            return data.empty() || output.Write(data.data(), int32_t(data.size())) == int32_t(data.size());
        }
        pos += entry.Size;
    }
    return false;
}

std::unique_ptr<TQivaArchive> OpenQivaArchive(const std::string& path, const std::string& firstKey,
                                              const std::string& secondKey) {
    if (!FileExists(path)) return nullptr;
    return std::make_unique<TQivaArchive>(std::make_unique<TQivaFileStream>(path), firstKey, secondKey);
}

void SealQivaArchive(std::string& bytes) {
    if (bytes.size() < size_t(TQivaArchive::kHeaderSize)) return;
    const uint32_t crc =
        Crc32(bytes.data() + TQivaArchive::kHeaderSize, bytes.size() - TQivaArchive::kHeaderSize);
    for (int i = 0; i < 4; ++i)
        bytes[17 + i] = char(crc >> (8 * i));
}

std::string BuildQivaArchive(const std::vector<std::pair<TQivaArchiveFileParam, std::string>>& files,
                             const std::string& firstKey, const std::string& secondKey) {
    std::string out = TQivaArchive::kSignature;
    out.resize(TQivaArchive::kHeaderSize, '\0'); // the checksum's place
    for (const auto& [param, contents] : files) {
        std::string data = AplibCompress(contents);
        Scramble(secondKey, data);
        Scramble(firstKey, data);
        std::string header;
        Store32(header, uint32_t(data.size()));
        Store32(header, param.KeyCheck ? param.KeyCheck : Crc32(secondKey.data(), secondKey.size()));
        header.push_back(char(param.Unused));
        header.push_back(char(param.Unused >> 8));
        header.push_back(char(param.Kind));
        Scramble(firstKey, header);
        std::string name = param.Name;
        Scramble(firstKey, name);
        out += header;
        Store32(out, uint32_t(name.size()));
        out += name + data;
    }
    SealQivaArchive(out);
    return out;
}
