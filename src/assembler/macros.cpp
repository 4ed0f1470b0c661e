#include "assembler/macros.h"

#include "assembler/messages.h"
#include "assembler/scan.h"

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
// inserted text again.
void ReplaceWord(std::string& body, std::string_view name, std::string_view value) {
    size_t from = 0;
    for (;;) {
        const size_t at = FindWord(body, name, from);
        if (at == std::string::npos) return;
        body.replace(at, name.size(), value);
        from = at + value.size();
    }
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

} // namespace

bool SubstituteParameters(std::string& body, std::string_view parameters, std::string_view arguments) {
    std::string_view params = TrimView(parameters);
    std::string_view args = TrimView(arguments);
    while (!params.empty() && !args.empty()) {
        const std::string_view name = SplitItem(params);
        const std::string_view value = SplitItem(args);
        // An argument that names its own parameter would be replaced again and again.
        if (FindWord(value, name) != std::string_view::npos) continue;
        ReplaceWord(body, name, value);
    }
    return params.empty() && args.empty();
}

void ExpandTextMacros(std::string& line, const TMacros& textMacros, TAsmMessages& messages) {
    int32_t expansions = 0;
    for (;;) {
        const TMacro* found = nullptr;
        size_t at = std::string::npos;
        for (const TMacro& m : textMacros) {
            at = FindWord(line, m.Name);
            if (at != std::string::npos) {
                found = &m;
                break;
            }
        }
        if (!found) return;
        if (++expansions > kMaxTextMacroExpansionsPerLine) {
            messages.Add("Recursive text macro \"" + found->Name + "\"");
            return;
        }
        line.erase(at, found->Name.size());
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
        std::string body = found->Body;
        if (!SubstituteParameters(body, found->Parameters, arguments)) {
            messages.Add("Wrong macro parameter count");
            return;
        }
        line.insert(at, body);
    }
}

bool ExpandBlockMacro(const TMacro& macro, std::string_view arguments, const TCodeLine& invokingLine,
                      int32_t& expansionCounter, TCodeLines& queue, TAsmMessages& messages) {
    // After a runaway expansion has been reported, no macro expands any more: the run has failed,
    // and the pending invocations would each repeat the message.
    constexpr int32_t kStopped = kMaxMacroExpansions + 1;
    if (expansionCounter >= kMaxMacroExpansions) {
        if (expansionCounter == kMaxMacroExpansions) messages.Add("Too many macro expansions");
        expansionCounter = kStopped;
        return false;
    }
    if (invokingLine.MacroDepth >= kMaxMacroDepth) {
        messages.Add("Recursive macro \"" + macro.Name + "\"");
        expansionCounter = kStopped;
        return false;
    }
    std::string body = macro.Body;
    if (!SubstituteParameters(body, macro.Parameters, TrimView(arguments))) {
        messages.Add("Wrong macro parameter count");
        return false;
    }

    // Local labels: @name becomes MACRO<name of the macro><counter>name.
    const std::string localPrefix = "MACRO" + macro.Name + std::to_string(expansionCounter);
    for (size_t at = body.find('@'); at != std::string::npos; at = body.find('@', at)) {
        body.erase(at, 1);
        const size_t len = WordLength(body, at);
        if (len > 0) {
            body.insert(at, localPrefix);
            at += localPrefix.size() + len;
        }
    }
    ++expansionCounter;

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
