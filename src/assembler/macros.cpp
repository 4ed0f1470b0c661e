#include "assembler/macros.h"

#include "assembler/messages.h"
#include "assembler/scan.h"

#include <algorithm>

using namespace asm_scan;

namespace {

// Splits off the text before the first comma (the comma is dropped); the whole text when there
// is none. Both parts are trimmed.
std::string_view SplitItem(std::string_view& list) {
    const size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : TrimView(list.substr(comma + 1));
    return TrimView(item);
}

// Replaces every whole-word occurrence of `name` by `value`, left to right, without searching the
// inserted text again. False when the result would be longer than `maxSize`.
bool ReplaceWord(std::string& body, std::string_view name, std::string_view value, size_t maxSize) {
    size_t at = FindWord(body, name);
    if (at == std::string::npos) return true;
    std::string result;
    size_t from = 0;
    for (; at != std::string::npos; at = FindWord(body, name, from)) {
        if (result.size() + (at - from) + value.size() > maxSize) return false;
        result.append(body, from, at - from);
        result += value;
        from = at + name.size();
    }
    if (result.size() + (body.size() - from) > maxSize) return false;
    result.append(body, from);
    body = std::move(result);
    return true;
}

// Lines of a body as ReadLine returns them: CR, LF, CR LF and LF CR each end one line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.emplace_back(text.substr(pos, end - pos));
        if (end < text.size()) {
            const char ender = text[end++];
            if (end < text.size() && text[end] != ender && (text[end] == '\r' || text[end] == '\n')) ++end;
        }
        pos = end;
    }
    return lines;
}

// Local labels: every '@' goes; one followed by a word becomes `prefix` in front of that word.
std::string RenameLocalLabels(std::string_view body, std::string_view prefix) {
    std::string result;
    result.reserve(body.size());
    size_t from = 0;
    for (size_t at = body.find('@'); at != std::string_view::npos; at = body.find('@', from)) {
        result.append(body, from, at - from);
        from = at + 1;
        const size_t len = WordLength(body, from);
        if (len > 0) {
            result += prefix;
            result.append(body, from, len);
            from += len;
        }
    }
    result.append(body, from);
    return result;
}

} // namespace

void TTextMacros::Add(TMacro macro) {
    FirstByName.emplace(macro.Name, int32_t(Items.size()));
    ShortestName = std::min(ShortestName, macro.Name.size());
    LongestName = std::max(LongestName, macro.Name.size());
    Items.push_back(std::move(macro));
}

int32_t TTextMacros::Find(const std::string& upperName) const {
    auto it = FirstByName.find(upperName);
    return it == FirstByName.end() ? -1 : it->second;
}

TSubstitution SubstituteParameters(std::string& body, std::string_view parameters, std::string_view arguments,
                                   size_t maxSize) {
    std::string_view params = TrimView(parameters);
    std::string_view args = TrimView(arguments);
    while (!params.empty() && !args.empty()) {
        const std::string_view name = SplitItem(params);
        const std::string_view value = SplitItem(args);
        // An argument that names its own parameter would be replaced again and again.
        if (FindWord(value, name) != std::string_view::npos) continue;
        if (!ReplaceWord(body, name, value, maxSize)) return TSubstitution::TooLong;
    }
    return params.empty() && args.empty() ? TSubstitution::Done : TSubstitution::WrongCount;
}

// A macro name is a whole word of the line, so the words of the line are looked up by name: the
// macro defined first among them wins, at its first place.
bool TTextMacroExpander::FindFirst(const std::string& line, size_t& at, int32_t& index) {
    index = -1;
    size_t pos = 0;
    while (pos < line.size()) {
        if (!IsWordChar(line[pos])) {
            ++pos;
            continue;
        }
        const size_t len = WordLength(line, pos);
        if (len >= Macros.ShortestName && len <= Macros.LongestName) {
            Key.assign(line, pos, len);
            for (char& c : Key)
                c = Upper(c);
            const int32_t found = Macros.Find(Key);
            if (found >= 0 && (index < 0 || found < index)) {
                index = found;
                at = pos;
                if (found == 0) return true;
            }
        }
        pos += len;
    }
    return index >= 0;
}

void TTextMacroExpander::Stop(const std::string& message) {
    Messages.Add(message);
    Stopped = true;
}

void TTextMacroExpander::Expand(std::string& line) {
    if (Macros.Empty() || Stopped) return;
    int32_t expansions = 0;
    for (;;) {
        size_t at = 0;
        int32_t index = -1;
        if (expansions > 0) {
            Work += int64_t(line.size());
            if (Work > kMaxTextMacroWork) return Stop("Text macros expand too much");
        }
        if (!FindFirst(line, at, index)) return;
        const TMacro& found = Macros[index];
        if (++expansions > kMaxTextMacroExpansionsPerLine)
            return Stop("Recursive text macro \"" + found.Name + "\"");
        line.erase(at, found.Name.size());
        std::string arguments;
        if (at < line.size() && line[at] == '(') {
            size_t p = at + 1;
            while (p < line.size()) {
                const char c = line[p++];
                if (c == ')') break;
                if (c != '(') arguments += c;
            }
            line.erase(at, p - at);
        }
        std::string body = found.Body;
        const size_t room = kMaxExpansionSize - std::min(kMaxExpansionSize, line.size());
        const TSubstitution s = SubstituteParameters(body, found.Parameters, arguments, room);
        if (s == TSubstitution::WrongCount) {
            Messages.Add("Wrong macro parameter count");
            return;
        }
        if (s == TSubstitution::TooLong || body.size() > room)
            return Stop("Text macro \"" + found.Name + "\" expands too long");
        line.insert(at, body);
    }
}

bool ExpandBlockMacro(const TMacro& macro, std::string_view arguments, const TCodeLine& invokingLine,
                      TBlockMacroState& state, TCodeLines& queue, TAsmMessages& messages) {
    // After a runaway expansion has been reported, no macro expands any more: the run has failed,
    // and the pending invocations would each repeat the message.
    if (state.Stopped) return false;
    auto stop = [&](const std::string& message) {
        messages.Add(message);
        state.Stopped = true;
        return false;
    };
    if (state.ExpansionCounter >= kMaxMacroExpansions) return stop("Too many macro expansions");
    if (invokingLine.MacroDepth >= kMaxMacroDepth) return stop("Recursive macro \"" + macro.Name + "\"");
    std::string body = macro.Body;
    const TSubstitution s = SubstituteParameters(body, macro.Parameters, TrimView(arguments));
    if (s == TSubstitution::WrongCount) {
        messages.Add("Wrong macro parameter count");
        return false;
    }
    if (s == TSubstitution::TooLong) return stop("Macro \"" + macro.Name + "\" expands too long");

    // Local labels: @name becomes MACRO<name of the macro><counter>name.
    body = RenameLocalLabels(body, "MACRO" + macro.Name + std::to_string(state.ExpansionCounter));
    if (body.size() > kMaxExpansionSize) return stop("Macro \"" + macro.Name + "\" expands too long");
    ++state.ExpansionCounter;
    state.ExpandedBytes += int64_t(body.size());
    if (state.ExpandedBytes > kMaxExpandedBytes) return stop("Too many macro expansions");

    std::vector<std::string> lines = SplitLines(body);
    std::vector<TCodeLine> expanded(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        TCodeLine& l = expanded[i];
        l.FromMacro = true;
        l.SourceName = macro.Name;
        l.FileIndex = invokingLine.FileIndex;
        l.LineNumber = int32_t(i);
        l.Text = std::move(lines[i]);
        l.MacroDepth = invokingLine.MacroDepth + 1;
    }
    queue.insert(queue.begin(), std::make_move_iterator(expanded.begin()),
                 std::make_move_iterator(expanded.end()));
    return true;
}
