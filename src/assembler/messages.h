// The assembler's message collector.
//
// Every message is one text line ending in CR LF. Messages raised while a source line is parsed,
// tokenised or assembled carry a location prefix naming that line, for example
// "Error(file)[/\](12) " or "Error(macro)[DELAY](0) "; the reader and the final stages add theirs
// without it. The prefix is kept as its parts and formatted only when a message is added, so the
// passes can move it from statement to statement at no cost.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class TAsmMessages {
  public:
    // Too many messages (a faulty statement inside a long loop repeats its message on every run)
    // would only bury the first ones: beyond this count further messages are dropped.
    static constexpr int32_t kMaxMessages = 1000;

    // Location prefix: "Error(unknown)[unknown](0) " until a line is named.
    void SetUnknownLocation();
    void SetLocation(bool fromMacro, const std::string* sourceName, int32_t lineNumber);

    void Add(std::string_view message);      // with the location prefix
    void AddPlain(std::string_view message); // without it

    bool Empty() const { return AllText.empty(); }
    bool Full() const { return Count >= kMaxMessages; }
    const std::string& Text() const { return AllText; }
    void Clear();

  private:
    std::string AllText;
    int32_t Count = 0;
    bool Known = false;
    bool FromMacro = false;
    const std::string* SourceName = nullptr; // owned by the source list or the code line
    int32_t LineNumber = 0;
};
