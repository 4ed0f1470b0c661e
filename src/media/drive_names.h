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
// Cuts a ",type[,mode]" suffix off a name to write and returns the entry type it asks for:
// SEQ, USR or PRG (the default), closed.
uint8_t SplitWriteType(std::string& name);

} // namespace drive_names
