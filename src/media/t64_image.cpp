#include "media/t64_image.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 64;
constexpr size_t kEntrySize = 32;
constexpr size_t kNameSize = 16;
const char* const kSignatures[] = {"C64 tape image file", "C64S tape file", "C64S tape image file"};

uint32_t Word(const std::string& bytes, size_t at) {
    return uint8_t(bytes[at]) | uint32_t(uint8_t(bytes[at + 1])) << 8;
}

uint32_t Long(const std::string& bytes, size_t at) {
    return Word(bytes, at) | Word(bytes, at + 2) << 16;
}

// Names are padded with spaces ($20) or shifted spaces ($A0); zero bytes end them early.
std::string TrimName(std::string name) {
    size_t zero = name.find('\0');
    if (zero != std::string::npos) name.resize(zero);
    while (!name.empty() && (name.back() == ' ' || uint8_t(name.back()) == 0xA0))
        name.pop_back();
    return name;
}

std::string Hex(uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "$";
    for (int shift = value > 0xFFFF ? 16 : 12; shift >= 0; shift -= 4)
        text += digits[(value >> shift) & 15];
    return text;
}

} // namespace

bool HasT64Signature(const std::string& head) {
    for (const char* signature : kSignatures)
        if (head.compare(0, std::strlen(signature), signature) == 0) return true;
    return false;
}

bool ParseT64(const std::string& file, TT64Image& image, std::string& problem) {
    image = {};
    if (!HasT64Signature(file)) return problem = "no T64 signature", false;
    if (file.size() < kHeaderSize) return problem = "the header is cut short", false;
    image.TapeName = TrimName(file.substr(0x28, 24));
    // The directory size is often wrong in the other direction too; read as many entries as fit.
    const size_t slots = std::max<uint32_t>(Word(file, 0x22), 1);
    if (file.size() < kHeaderSize + kEntrySize) return problem = "the directory is cut short", false;
    const size_t fitting = (file.size() - kHeaderSize) / kEntrySize;
    for (size_t slot = 0; slot < std::min(slots, fitting); ++slot) {
        const size_t at = kHeaderSize + slot * kEntrySize;
        const uint8_t type = uint8_t(file[at]);
        if (type == 0) continue;
        TT64Entry entry;
        entry.Start = uint16_t(Word(file, at + 2));
        entry.End = Word(file, at + 4);
        if (entry.End == 0) entry.End = 0x10000; // a program that runs to the end of memory
        entry.Offset = Long(file, at + 8);
        entry.Name = TrimName(file.substr(at + 16, kNameSize));
        if (entry.Offset >= file.size()) continue; // points nowhere: nothing to load
        image.Entries.push_back(entry);
    }
    if (image.Entries.empty()) return problem = "the archive holds no program", false;

    // Each program's data reaches to the next one's offset, or the end of the file.
    std::vector<uint32_t> offsets;
    for (const TT64Entry& entry : image.Entries)
        offsets.push_back(entry.Offset);
    std::sort(offsets.begin(), offsets.end());
    for (TT64Entry& entry : image.Entries) {
        auto next = std::upper_bound(offsets.begin(), offsets.end(), entry.Offset);
        const uint32_t limit = next == offsets.end() ? uint32_t(file.size()) : *next;
        const uint32_t held = std::min<uint32_t>(limit - entry.Offset, 0x10000 - entry.Start);
        const uint32_t declared = entry.End > entry.Start ? entry.End - entry.Start : 0;
        if (declared == held) continue;
        entry.Repair = "\"" + entry.Name + "\": end address " + Hex(entry.End & 0xFFFF) +
                       " in the directory is wrong; loading the " + std::to_string(held) +
                       " bytes the archive holds, to " + Hex(entry.Start + held);
        entry.End = entry.Start + held;
    }
    return true;
}

std::string T64ProgramFile(const std::string& file, const TT64Entry& entry) {
    std::string program;
    program += char(entry.Start & 0xFF);
    program += char(entry.Start >> 8);
    program += file.substr(entry.Offset, entry.Length());
    return program;
}
