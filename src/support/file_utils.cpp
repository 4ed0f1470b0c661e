#include "support/file_utils.h"

#include "support/file_io.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

size_t LastSeparator(const std::string& path) {
    return path.find_last_of("/:\\");
}

} // namespace

TCharSet MakeCharSet(std::string_view bytes) {
    TCharSet set;
    for (char c : bytes)
        set.set(uint8_t(c));
    return set;
}

std::string SplitToken(std::string& text, const TCharSet& delimiters, bool skipDelimiters) {
    size_t i = 0;
    while (i < text.size() && !delimiters.test(uint8_t(text[i])))
        ++i;
    std::string token = text.substr(0, i);
    if (i < text.size()) ++i;
    if (skipDelimiters)
        while (i < text.size() && delimiters.test(uint8_t(text[i])))
            ++i;
    text.erase(0, i);
    return token;
}

std::string Int64ToText(int64_t value) {
    return std::to_string(value);
}

bool FileExists(const std::string& fileName) {
    int fd = OpenExistingFile(fileName);
    if (fd < 0) return false;
    close(fd);
    return true;
}

TFileRead ReadFileUpTo(const std::string& fileName, uintmax_t limit, std::string& bytes) {
    bytes.clear();
    std::error_code code;
    const uintmax_t size = std::filesystem::file_size(fileName, code);
    std::ifstream in(fileName, std::ios::binary);
    if (code || !in) return TFileRead::Unreadable;
    if (size > limit) return TFileRead::TooLarge;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return TFileRead::Ok;
}

std::string ExtractFileExt(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t sep = LastSeparator(path);
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return std::string();
    return path.substr(dot);
}

std::string ExtractFileName(const std::string& path) {
    size_t sep = LastSeparator(path);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string ExtractFilePath(const std::string& path) {
    size_t sep = LastSeparator(path);
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string TrimText(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && uint8_t(text[begin]) <= 32)
        ++begin;
    while (end > begin && uint8_t(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

std::string UpperText(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return out;
}

std::string LowerText(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

uint32_t UpperChar(uint32_t c) {
    uint32_t low = c & 0xFF;
    return low >= 'a' && low <= 'z' ? c - 32 : c;
}
