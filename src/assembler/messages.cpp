#include "assembler/messages.h"

void TAsmMessages::SetUnknownLocation() {
    known_ = false;
    sourceName_ = nullptr;
}

void TAsmMessages::SetLocation(bool fromMacro, const std::string* sourceName, int32_t lineNumber) {
    known_ = true;
    fromMacro_ = fromMacro;
    sourceName_ = sourceName;
    lineNumber_ = lineNumber;
}

void TAsmMessages::Add(std::string_view message) {
    if (Full()) return;
    if (!known_ || !sourceName_) {
        text_ += "Error(unknown)[unknown](0) ";
    } else {
        text_ += fromMacro_ ? "Error(macro)[" : "Error(file)[";
        text_ += *sourceName_;
        text_ += "](";
        text_ += std::to_string(lineNumber_);
        text_ += ") ";
    }
    text_ += message;
    text_ += "\r\n";
    ++count_;
}

void TAsmMessages::AddPlain(std::string_view message) {
    if (Full()) return;
    text_ += message;
    text_ += "\r\n";
    ++count_;
}

void TAsmMessages::Clear() {
    text_.clear();
    count_ = 0;
    SetUnknownLocation();
}
