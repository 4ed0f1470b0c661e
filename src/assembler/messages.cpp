#include "assembler/messages.h"

void TAsmMessages::SetUnknownLocation() {
    Known = false;
    SourceName = nullptr;
}

void TAsmMessages::SetLocation(bool fromMacro, const std::string* sourceName, int32_t lineNumber) {
    Known = true;
    FromMacro = fromMacro;
    SourceName = sourceName;
    LineNumber = lineNumber;
}

void TAsmMessages::Add(std::string_view message) {
    if (Full()) return;
    if (!Known || !SourceName) {
        AllText += "Error(unknown)[unknown](0) ";
    } else {
        AllText += FromMacro ? "Error(macro)[" : "Error(file)[";
        AllText += *SourceName;
        AllText += "](";
        AllText += std::to_string(LineNumber);
        AllText += ") ";
    }
    AllText += message;
    AllText += "\r\n";
    ++Count;
}

void TAsmMessages::AddPlain(std::string_view message) {
    if (Full()) return;
    AllText += message;
    AllText += "\r\n";
    ++Count;
}

void TAsmMessages::Clear() {
    AllText.clear();
    Count = 0;
    SetUnknownLocation();
}
