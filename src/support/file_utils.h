// Text and path helpers. Texts are byte strings; case conversions are plain ASCII. Paths may use
// "/", ":" or "\" as separators.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

// A set of byte values, e.g. the delimiters of SplitToken.
using TCharSet = std::bitset<256>;
TCharSet MakeCharSet(std::string_view bytes);

// Cuts the token before the first delimiter off `text` (the delimiter goes too); without a
// delimiter the token is the whole text. With `skipDelimiters`, delimiters that follow are dropped.
std::string SplitToken(std::string& text, const TCharSet& delimiters, bool skipDelimiters);

std::string Int64ToText(int64_t value);

// True when the file exists as a regular file that can be opened (for reading and writing, or
// for reading where its permissions allow only that).
bool FileExists(const std::string& fileName);

// Reads a whole file into `bytes`, refusing one larger than `limit` bytes before reading it.
enum class TFileRead { Ok, Unreadable, TooLarge };
TFileRead ReadFileUpTo(const std::string& fileName, uintmax_t limit, std::string& bytes);

std::string ExtractFileExt(const std::string& path);  // ".ext" after the last separator, or ""
std::string ExtractFileName(const std::string& path); // after the last separator
std::string ExtractFilePath(const std::string& path); // up to and including the last separator

std::string TrimText(const std::string& text); // without leading and trailing bytes <= 32
std::string UpperText(const std::string& text);
std::string LowerText(const std::string& text);
uint32_t UpperChar(uint32_t c); // the low byte converted; the upper 24 bits are kept
