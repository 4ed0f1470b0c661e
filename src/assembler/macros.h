// Text macros (NAME[(params)] EQU text) and block macros (NAME MACRO params ... ENDMACRO).
//
// Text macros are replaced inside a line before it is parsed; block macros turn an invocation
// into the lines of their body, which are queued in front of the remaining source. Parameters are
// replaced as whole words, ignoring case, by the comma-separated arguments.
//
// A macro may use itself, directly or through others, and its argument may grow on every use:
// expansion is bounded in depth, in the size of one expansion and in the work of the whole run,
// and the first bound reached ends the expansions of the run with a message.
#pragma once
#include "assembler/source_model.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TAsmMessages;

struct TMacro {
    std::string Name;       // upper case
    std::string Parameters; // comma-separated names as written
    std::string Body;       // block macros: lines each ended by CR
};

using TMacros = std::vector<TMacro>;

// Text macros in definition order, with the first definition of each name found by name.
class TTextMacros {
  public:
    void Add(TMacro macro);
    bool Empty() const { return Items.empty(); }
    // Definition index of the first macro called `upperName`, or -1.
    int32_t Find(const std::string& upperName) const;
    const TMacro& operator[](int32_t index) const { return Items[size_t(index)]; }

  private:
    std::vector<TMacro> Items;
    std::unordered_map<std::string, int32_t> FirstByName;
    size_t ShortestName = SIZE_MAX, LongestName = 0;
    friend class TTextMacroExpander;
};

inline constexpr int32_t kMaxMacroDepth = 64;
inline constexpr int32_t kMaxMacroExpansions = 1000000;
inline constexpr int32_t kMaxTextMacroExpansionsPerLine = 1000;
// Longest text one expansion may make: a block macro's body, or a line after its text macros.
inline constexpr size_t kMaxExpansionSize = size_t(1) << 20;
// Bytes all block-macro expansions of a run may add to the source.
inline constexpr int64_t kMaxExpandedBytes = int64_t(4) << 20;
// Bytes of lines the text-macro search may read again after an expansion, in a whole run.
inline constexpr int64_t kMaxTextMacroWork = int64_t(64) << 20;

enum class TSubstitution { Done, WrongCount, TooLong };

// Replaces the parameters in `body` by the arguments. WrongCount when parameters or arguments
// are left over; TooLong (body unusable) when the result would exceed `maxSize` bytes.
TSubstitution SubstituteParameters(std::string& body, std::string_view parameters, std::string_view arguments,
                                   size_t maxSize = kMaxExpansionSize);

// Expands the text macros in the lines of one run, one line at a time.
class TTextMacroExpander {
  public:
    TTextMacroExpander(const TTextMacros& macros, TAsmMessages& messages)
        : Macros(macros), Messages(messages) {}

    // Expands the text macros in `line` until none applies. Adds "Wrong macro parameter count"
    // (and stops expanding the line) on a mismatch; a runaway expansion adds its message and
    // ends text-macro expansion for the rest of the run.
    void Expand(std::string& line);

  private:
    const TTextMacros& Macros;
    TAsmMessages& Messages;
    int64_t Work = 0;
    bool Stopped = false;
    std::string Key; // scratch: an upper-case word

    // Position and definition index of the first-defined macro that occurs in `line`.
    bool FindFirst(const std::string& line, size_t& at, int32_t& index);
    void Stop(const std::string& message);
};

// Block-macro expansion of one run.
struct TBlockMacroState {
    int32_t ExpansionCounter = 0; // expansions so far; names local labels
    int64_t ExpandedBytes = 0;    // bytes the expansions added
    bool Stopped = false;         // a runaway expansion was reported: no macro expands any more
};

// Expands an invocation of `macro`: substitutes the arguments, renames its local @labels with the
// expansion counter and inserts its lines at the front of `queue`. Returns false (with a message)
// when nothing was expanded.
bool ExpandBlockMacro(const TMacro& macro, std::string_view arguments, const TCodeLine& invokingLine,
                      TBlockMacroState& state, TCodeLines& queue, TAsmMessages& messages);
