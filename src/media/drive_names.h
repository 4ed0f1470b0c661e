// File names as the drive handles them: 16 bytes padded with $A0, matched with "*" and "?".
#pragma once
#include <cstdint>
#include <string>

namespace drive_names {

constexpr int kNameLength = 16;
// File types in the low bits of a directory entry's type byte.
constexpr uint8_t kSequentialType = 1, kProgramType = 2, kUserType = 3;

// The name cut to 16 bytes and padded with $A0.
std::string Pad(const std::string& name);
// A padded pattern against 16 name bytes: "*" matches the rest, "?" any one character.
bool Matches(const std::string& pattern, const uint8_t* name);
// The file name of an open: after the first ":" (if any), before the first "," (if any).
std::string FileName(const std::string& name);
// A name to open with its parameters: "[@][0]:name[,type][,mode]". The type letter is S, P or U,
// the mode letter R (read), W (write) or A (append); they may come in either order.
struct TOpenName {
    std::string Name;     // the file name alone
    uint8_t Type = 0;     // kSequentialType, kProgramType or kUserType; 0 when none was given
    char Mode = 0;        // 'R', 'W' or 'A'; 0 when none was given
    bool Replace = false; // "@0:" or "@:" in front: an existing file is replaced
};
TOpenName ParseOpenName(const std::string& text);

} // namespace drive_names
