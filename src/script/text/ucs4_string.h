// Strings of 32-bit code points and their conversions to and from 8-bit text and UTF-8.
//
// The preprocessor holds all text this way: a file without a byte-order mark becomes one code point
// per byte, a file with one is decoded from UTF-8, and the result goes back to 8-bit text by keeping
// the low 8 bits of each code point. Empty and absent are the same.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

using TUCS4STRING = std::u32string;
using TUCS4VIEW = std::u32string_view;

// Removes `count` code points from 0-based `start`; nothing when start is past the end; count is cut
// to what exists.
void Ucs4Delete(TUCS4STRING& s, size_t start, size_t count);
bool Ucs4Equal(TUCS4VIEW a, TUCS4VIEW b);
// Same length as the 8-bit text and every code point equals its byte.
bool Ucs4EqualsText(TUCS4VIEW a, std::string_view text);
void Ucs4Clear(TUCS4STRING& s);
void Ucs4AppendText(TUCS4STRING& s, std::string_view text);
void Ucs4AppendChar(TUCS4STRING& s, uint32_t c);
void Ucs4AppendByte(TUCS4STRING& s, uint8_t b);
void Ucs4Append(TUCS4STRING& s, TUCS4VIEW t);

// UTF-8 with up to six bytes per code point (31-bit values); values of 80000000 and above are left out.
std::string Ucs4ToUtf8(TUCS4VIEW s);
// Decodes UTF-8 (overlong forms and surrogates accepted). A malformed or cut-short sequence anywhere
// gives an empty string, never a partial one.
TUCS4STRING Utf8ToUcs4(std::string_view text);
// Low 8 bits of each code point.
std::string Ucs4ToBytes(TUCS4VIEW s);
// One code point 0-255 per byte.
TUCS4STRING BytesToUcs4(std::string_view text);
