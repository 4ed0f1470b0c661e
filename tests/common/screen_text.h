// The C64's text screen as test text: screen codes of the upper-case character set to ASCII and back,
// rows of screen memory as lines, and lines joined for failure messages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Screen codes of an upper-case text as the KERNAL writes it to screen memory ('@' = 0, 'A' = 1 ...,
// '[' = 27, ']' = 29; space, digits and punctuation as in ASCII).
inline std::string ScreenCodes(const std::string& text) {
    std::string codes;
    for (char c : text)
        codes += char(c >= '@' && c <= '_' ? c - '@' : c);
    return codes;
}

// The character a screen code shows in the upper-case set; reverse video (bit 7) reads as plain.
// Graphics characters read as `unknown`.
inline char ScreenCodeChar(uint8_t code, char unknown = '?') {
    code &= 0x7F;
    if (code == 0) return '@';
    if (code <= 26) return char('A' + code - 1);
    if (code == 27) return '[';
    if (code == 29) return ']';
    if (code >= 32 && code < 64) return char(code);
    return unknown;
}

// Row `row` of a 40-column screen starting at `screen`, trailing blanks removed.
inline std::string ScreenRow(const uint8_t* screen, int row, char unknown = '?') {
    std::string line;
    for (int column = 0; column < 40; ++column)
        line += ScreenCodeChar(screen[row * 40 + column], unknown);
    return line.erase(line.find_last_not_of(' ') + 1);
}

// True when some line of `screen` contains `text`.
inline bool ScreenHas(const std::vector<std::string>& screen, const std::string& text) {
    for (const std::string& line : screen)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The lines with a line break after each, for failure messages.
inline std::string Join(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}
