#include "script/text/ucs4_string.h"

void Ucs4Delete(TUCS4STRING& s, size_t start, size_t count) {
    if (start >= s.size()) return;
    s.erase(start, count); // erase cuts count to what exists
}

bool Ucs4Equal(TUCS4VIEW a, TUCS4VIEW b) {
    return a == b;
}

bool Ucs4EqualsText(TUCS4VIEW a, std::string_view text) {
    if (a.size() != text.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] != char32_t(uint8_t(text[i]))) return false;
    return true;
}

void Ucs4Clear(TUCS4STRING& s) {
    s.clear();
}

void Ucs4AppendText(TUCS4STRING& s, std::string_view text) {
    size_t at = s.size();
    s.resize(at + text.size());
    for (size_t i = 0; i < text.size(); i++)
        s[at + i] = uint8_t(text[i]);
}

void Ucs4AppendChar(TUCS4STRING& s, uint32_t c) {
    s.push_back(char32_t(c));
}

void Ucs4AppendByte(TUCS4STRING& s, uint8_t b) {
    s.push_back(char32_t(b));
}

void Ucs4Append(TUCS4STRING& s, TUCS4VIEW t) {
    s.append(t);
}

std::string Ucs4ToUtf8(TUCS4VIEW s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t ch : s) {
        uint32_t c = ch;
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        int extra;
        uint8_t lead;
        if (c < 0x800)
            extra = 1, lead = 0xC0;
        else if (c < 0x10000)
            extra = 2, lead = 0xE0;
        else if (c < 0x200000)
            extra = 3, lead = 0xF0;
        else if (c < 0x4000000)
            extra = 4, lead = 0xF8;
        else if (c < 0x80000000)
            extra = 5, lead = 0xFC;
        else
            continue; // not representable
        out.push_back(char(lead | (c >> (6 * extra))));
        for (int i = extra - 1; i >= 0; i--)
            out.push_back(char(0x80 | ((c >> (6 * i)) & 0x3F)));
    }
    return out;
}

namespace {

// Continuation bytes that follow a lead byte; -1 for a byte that cannot start a sequence.
int Utf8Extra(uint8_t b) {
    if (b < 0x80) return 0;
    if (b < 0xC0) return -1;
    if (b < 0xE0) return 1;
    if (b < 0xF0) return 2;
    if (b < 0xF8) return 3;
    if (b < 0xFC) return 4;
    if (b < 0xFE) return 5;
    return -1;
}

} // namespace

TUCS4STRING Utf8ToUcs4(std::string_view text) {
    // First pass: the whole text must be well formed; count the code points.
    size_t count = 0;
    for (size_t i = 0; i < text.size(); count++) {
        int extra = Utf8Extra(uint8_t(text[i]));
        if (extra < 0 || text.size() - i - 1 < size_t(extra)) return {};
        for (int k = 1; k <= extra; k++)
            if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return {};
        i += size_t(extra) + 1;
    }
    TUCS4STRING out;
    out.resize(count);
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        uint8_t b = uint8_t(text[i]);
        int extra = Utf8Extra(b);
        uint32_t c = extra == 0 ? b : b & (0x3Fu >> extra);
        for (int k = 1; k <= extra; k++)
            c = (c << 6) | (uint8_t(text[i + k]) & 0x3F);
        out[n++] = char32_t(c);
        i += size_t(extra) + 1;
    }
    return out;
}

std::string Ucs4ToBytes(TUCS4VIEW s) {
    std::string out(s.size(), '\0');
    for (size_t i = 0; i < s.size(); i++)
        out[i] = char(uint8_t(s[i]));
    return out;
}

TUCS4STRING BytesToUcs4(std::string_view text) {
    TUCS4STRING out;
    Ucs4AppendText(out, text);
    return out;
}
