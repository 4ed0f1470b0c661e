#include "media/drive_names.h"

namespace drive_names {

std::string Pad(const std::string& name) {
    std::string padded = name.substr(0, kNameLength);
    padded.resize(kNameLength, char(0xA0));
    return padded;
}

bool Matches(const std::string& pattern, const uint8_t* name) {
    for (int i = 0; i < kNameLength; ++i) {
        char c = pattern[i];
        if (c == '*') return true;
        // "?" stands for one character of the name, not for the padding behind it.
        if (c == '?' ? name[i] == 0xA0 : uint8_t(c) != name[i]) return false;
    }
    return true;
}

std::string FileName(const std::string& name) {
    size_t colon = name.find(':');
    std::string rest = colon == std::string::npos ? name : name.substr(colon + 1);
    return rest.substr(0, rest.find(','));
}

uint8_t SplitWriteType(std::string& name) {
    size_t comma = name.find(',');
    if (comma == std::string::npos) return 0x82;
    char letter = comma + 1 < name.size() ? name[comma + 1] : 'P';
    name.erase(comma);
    switch (letter) {
    case 'S': return 0x81;
    case 'U': return 0x83;
    default: return 0x82;
    }
}

} // namespace drive_names
