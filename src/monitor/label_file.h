// Symbol tables of the VICE label format, as ld65 (-Ln), 64tass (--vice-labels) and ACME write them:
// one "al ADDRESS .NAME" command a line, the address in hexadecimal, optionally with a memory space
// prefix ("C:0810") and of up to six digits (ld65 writes "al 000810 .start"). Other commands and
// blank lines are passed over; a line that starts with "al" but does not parse is counted as bad.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class TLabelTable {
  public:
    // Adds the labels of a label file's text; returns how many lines were malformed.
    int32_t AddFileText(std::string_view text);
    // Reads a label file; false (with the reason) when it cannot be read.
    bool LoadFile(const std::string& path, std::string& error);
    void Add(std::string name, uint16_t address);
    bool Remove(std::string_view name);
    void Clear();

    // The address of a name (with or without the leading '.'), or -1.
    int32_t Find(std::string_view name) const;
    // The first name given to an address, or null.
    const std::string* NameAt(uint16_t address) const;
    // Every label as the file format writes it: "al C:0810 .start" lines, by address.
    std::string FileText() const;
    size_t Size() const { return ByName.size(); }
    const std::map<std::string, uint16_t, std::less<>>& All() const { return ByName; }

  private:
    std::map<std::string, uint16_t, std::less<>> ByName;
    std::map<uint16_t, std::vector<std::string>> ByAddress;
};
