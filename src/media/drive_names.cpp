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

TOpenName ParseOpenName(const std::string& text) {
    TOpenName open;
    std::string rest = text;
    // "@" asks for a replacement; the drive number "0:" (or ":" alone) is not part of the name.
    if (rest.rfind("@0:", 0) == 0 || rest.rfind("@:", 0) == 0) {
        rest.erase(0, rest.find(':') + 1);
        open.Replace = true;
    } else if (rest.rfind("0:", 0) == 0 || rest.rfind(":", 0) == 0) {
        rest.erase(0, rest.find(':') + 1);
    }
    size_t comma = rest.find(',');
    open.Name = rest.substr(0, comma);
    while (comma != std::string::npos) {
        size_t next = rest.find(',', comma + 1);
        char letter = comma + 1 < rest.size() ? rest[comma + 1] : 0;
        switch (letter) {
        case 'S': open.Type = kSequentialType; break;
        case 'P': open.Type = kProgramType; break;
        case 'U': open.Type = kUserType; break;
        case 'R':
        case 'W':
        case 'A': open.Mode = letter; break;
        default: break;
        }
        comma = next;
    }
    return open;
}

} // namespace drive_names
