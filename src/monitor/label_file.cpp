#include "monitor/label_file.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {
std::string_view NextWord(std::string_view& line) {
    size_t i = 0;
    while (i < line.size() && std::isspace(uint8_t(line[i])))
        i++;
    size_t j = i;
    while (j < line.size() && !std::isspace(uint8_t(line[j])))
        j++;
    const std::string_view word = line.substr(i, j - i);
    line.remove_prefix(j);
    return word;
}

bool ParseHexAddress(std::string_view word, uint16_t& address) {
    if (word.size() > 2 && word[1] == ':') word.remove_prefix(2); // memory space: C:
    if (!word.empty() && word[0] == '$') word.remove_prefix(1);
    if (word.empty() || word.size() > 6) return false;
    uint32_t value = 0;
    for (char c : word) {
        if (!std::isxdigit(uint8_t(c))) return false;
        value =
            value * 16 + uint32_t(std::isdigit(uint8_t(c)) ? c - '0' : (std::tolower(uint8_t(c)) - 'a' + 10));
    }
    if (value > 0xFFFF) return false;
    address = uint16_t(value);
    return true;
}

std::string_view Bare(std::string_view name) {
    if (!name.empty() && name[0] == '.') name.remove_prefix(1);
    return name;
}
} // namespace

int32_t TLabelTable::AddFileText(std::string_view text) {
    int32_t bad = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::string_view command = NextWord(line);
        if (command != "al") continue;
        uint16_t address = 0;
        const std::string_view where = NextWord(line);
        const std::string_view name = Bare(NextWord(line));
        if (!ParseHexAddress(where, address) || name.empty()) {
            bad++;
            continue;
        }
        Add(std::string(name), address);
    }
    return bad;
}

bool TLabelTable::LoadFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Cannot read " + path;
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    const int32_t bad = AddFileText(text);
    if (bad > 0) error = std::to_string(bad) + " malformed lines in " + path;
    return true;
}

void TLabelTable::Add(std::string name, uint16_t address) {
    Remove(name);
    ByAddress[address].push_back(name);
    ByName.emplace(std::move(name), address);
}

bool TLabelTable::Remove(std::string_view name) {
    auto it = ByName.find(Bare(name));
    if (it == ByName.end()) return false;
    auto& names = ByAddress[it->second];
    std::erase(names, it->first);
    if (names.empty()) ByAddress.erase(it->second);
    ByName.erase(it);
    return true;
}

void TLabelTable::Clear() {
    ByName.clear();
    ByAddress.clear();
}

int32_t TLabelTable::Find(std::string_view name) const {
    auto it = ByName.find(Bare(name));
    return it == ByName.end() ? -1 : it->second;
}

const std::string* TLabelTable::NameAt(uint16_t address) const {
    auto it = ByAddress.find(address);
    return it == ByAddress.end() || it->second.empty() ? nullptr : &it->second.front();
}

std::string TLabelTable::FileText() const {
    std::string text;
    char line[16];
    for (const auto& [address, names] : ByAddress)
        for (const std::string& name : names) {
            std::snprintf(line, sizeof line, "al C:%04X .", address);
            text += line + name + "\n";
        }
    return text;
}
