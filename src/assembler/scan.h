// Character classes and word searches shared by the assembler's reader, parser and macros.
//
// Words of the source language are made of letters, digits and '_' and compared without regard to
// ASCII case; every byte of value 32 or less counts as blank.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace asm_scan {

constexpr bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
constexpr bool IsWordStart(char c) {
    return IsLetter(c) || c == '_';
}
constexpr bool IsWordChar(char c) {
    return IsLetter(c) || IsDigit(c) || c == '_';
}
constexpr bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
constexpr char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

inline std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

inline std::string UpperCopy(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = Upper(c);
    return r;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// Length of the word (letters, digits, '_') that starts at `from`.
inline size_t WordLength(std::string_view s, size_t from) {
    size_t e = from;
    while (e < s.size() && IsWordChar(s[e]))
        ++e;
    return e - from;
}

// True when `s` begins with `keyword` (upper case) ignoring case, followed by the end or a blank.
inline bool StartsWithKeyword(std::string_view s, std::string_view keyword) {
    if (s.size() < keyword.size() || !EqualsIgnoringCase(s.substr(0, keyword.size()), keyword)) return false;
    return s.size() == keyword.size() || IsBlank(s[keyword.size()]);
}

// First position at or after `from` where `pattern` occurs as a whole word, ignoring case;
// std::string_view::npos when there is none.
inline size_t FindWord(std::string_view text, std::string_view pattern, size_t from = 0) {
    if (pattern.empty() || text.size() < pattern.size()) return std::string_view::npos;
    const char first = Upper(pattern[0]);
    for (size_t i = from; i + pattern.size() <= text.size(); ++i) {
        if (Upper(text[i]) != first) continue;
        if (i > 0 && IsWordChar(text[i - 1])) continue;
        const size_t end = i + pattern.size();
        if (end < text.size() && IsWordChar(text[end])) continue;
        if (EqualsIgnoringCase(text.substr(i, pattern.size()), pattern)) return i;
    }
    return std::string_view::npos;
}

} // namespace asm_scan
