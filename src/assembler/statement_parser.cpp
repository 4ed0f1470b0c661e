#include "assembler/statement_parser.h"

#include "assembler/instruction_encoder.h"
#include "assembler/run_state.h"
#include "assembler/scan.h"

#include <optional>

using namespace asm_scan;

namespace {

// Deeper IF/WHILE nesting than this ends with a message rather than a deep recursion.
constexpr int kMaxBlockDepth = 200;

enum class TParseMode { TopLevel, Conditional, Loop };
enum class TBlockEnd { EndOfSource, Else, EndIf, EndWhile };

class TStatementParser {
  public:
    explicit TStatementParser(TAsmRun& run)
        : AsmRun(run), Messages(run.Messages), TextMacros(run.TextMacros, run.Messages) {}

    void ParseAll() {
        Messages.SetUnknownLocation();
        ParseLines(TParseMode::TopLevel, AsmRun.Statements, 0);
        Messages.SetUnknownLocation();
    }

  private:
    TAsmRun& AsmRun;
    TAsmMessages& Messages;
    TTextMacroExpander TextMacros;
    TCodeLine Line; // the line taken last; messages name it

    TBlockEnd ParseLines(TParseMode mode, TStatementList& out, int depth) {
        while (!AsmRun.CodeLines.empty()) {
            Line = std::move(AsmRun.CodeLines.front());
            AsmRun.CodeLines.pop_front();
            Messages.SetLocation(Line.FromMacro, &Line.SourceName, Line.LineNumber);
            TextMacros.Expand(Line.Text);
            std::optional<TBlockEnd> end = ParseLine(mode, Line.Text, out, depth);
            if (end) return *end;
        }
        return TBlockEnd::EndOfSource;
    }

    TStatement& Append(TStatementList& out, TStatementKind kind) {
        TStatement& s = out.emplace_back();
        s.Kind = kind;
        s.FileIndex = AsmRun.Files.Register(Line.SourceName);
        s.LineNumber = Line.LineNumber;
        return s;
    }

    // One line (or what follows a label on it); returns how the block ends when the line ends it.
    std::optional<TBlockEnd> ParseLine(TParseMode mode, std::string_view text, TStatementList& out,
                                       int depth) {
        for (;;) {
            text = TrimView(text);
            if (text.empty()) return std::nullopt;
            if (!IsWordStart(text[0])) {
                Messages.Add("Keyword or identifier expected");
                return std::nullopt;
            }
            size_t pos = WordLength(text, 0);
            const std::string word = UpperCopy(text.substr(0, pos));
            std::string parameters;
            if (pos < text.size() && text[pos] == '(') {
                size_t close = text.find(')', pos + 1);
                if (close == std::string_view::npos) close = text.size();
                parameters = UpperCopy(text.substr(pos + 1, close - pos - 1));
                pos = close < text.size() ? close + 1 : close;
            }
            const bool colon = pos < text.size() && text[pos] == ':';
            if (colon) ++pos;
            std::string_view rest = TrimView(text.substr(pos));
            const bool equals = !rest.empty() && rest[0] == '=';
            if (equals) rest = TrimView(rest.substr(1));

            if (colon) { // label definition; the rest of the line is a statement of its own
                if (AsmRun.Labels.Find(word) != TLabels::kNone) {
                    Messages.Add("Duplicate label \"" + word + "\"");
                    return std::nullopt;
                }
                Append(out, TStatementKind::Label).LabelIndex = AsmRun.Labels.Add(word, AsmRun.Address);
                text = rest;
                continue;
            }
            return ParseStatement(mode, word, parameters, equals, rest, out, depth);
        }
    }

    std::optional<TBlockEnd> ParseStatement(TParseMode mode, const std::string& word,
                                            const std::string& parameters, bool equals,
                                            std::string_view restView, TStatementList& out, int depth) {
        std::string rest(restView);
        if (equals) { // assignment, repeatable
            int32_t index = AsmRun.Labels.Find(word);
            if (index == TLabels::kNone) index = AsmRun.Labels.Add(word, AsmRun.Address);
            TStatement& s = Append(out, TStatementKind::Label);
            s.LabelIndex = index;
            s.Expression = ParseTerm(rest, true, Messages);
            return std::nullopt;
        }
        if (word == "ORG") {
            Append(out, TStatementKind::Origin).Expression = ParseTerm(rest, true, Messages);
            return std::nullopt;
        }
        if (StartsWithKeyword(rest, "MACRO")) {
            DefineBlockMacro(word, std::string(TrimView(std::string_view(rest).substr(5))));
            return std::nullopt;
        }
        if (StartsWithKeyword(rest, "EQU")) {
            AsmRun.TextMacros.Add(
                TMacro{word, parameters, std::string(TrimView(std::string_view(rest).substr(3)))});
            return std::nullopt;
        }
        for (const TMacro& m : AsmRun.BlockMacros) {
            if (m.Name == word) {
                ExpandBlockMacro(m, rest, Line, AsmRun.BlockMacroState, AsmRun.CodeLines, Messages);
                return std::nullopt;
            }
        }

        if (word == "IF" || word == "WHILE") {
            if (depth >= kMaxBlockDepth) {
                Messages.Add("Blocks nested too deeply");
                return std::nullopt;
            }
            const bool isIf = word == "IF";
            TStatement block;
            block.Kind = isIf ? TStatementKind::Conditional : TStatementKind::Loop;
            block.FileIndex = AsmRun.Files.Register(Line.SourceName);
            block.LineNumber = Line.LineNumber;
            block.Expression = ParseTerm(rest, true, Messages);
            if (isIf) {
                TBlockEnd end = ParseLines(TParseMode::Conditional, block.Inner, depth + 1);
                if (end == TBlockEnd::Else) end = ParseLines(TParseMode::Conditional, block.Else, depth + 1);
                DropElseBranches(end, depth);
            } else {
                ParseLines(TParseMode::Loop, block.Inner, depth + 1);
            }
            out.push_back(std::move(block));
            return std::nullopt;
        }
        if (word == "ELSE") {
            if (mode == TParseMode::Conditional) return TBlockEnd::Else;
            DropElseBranches(TBlockEnd::Else, depth);
            Messages.Add("ELSE without IF");
            return std::nullopt;
        }
        if (word == "ENDIF") {
            if (mode == TParseMode::Conditional) return TBlockEnd::EndIf;
            Messages.Add("ENDIF without IF");
            return std::nullopt;
        }
        if (word == "ENDWHILE") {
            if (mode == TParseMode::Loop) return TBlockEnd::EndWhile;
            Messages.Add("ENDWHILE without WHILE");
            return std::nullopt;
        }
        if (word == "DB") {
            ParseBytes(rest, out);
            return std::nullopt;
        }
        if (word == "DW") {
            ParseWords(rest, out);
            return std::nullopt;
        }
        if (const TMnemonic* m = FindMnemonic(word)) {
            TStatement& s = Append(out, TStatementKind::Instruction);
            s.Mnemonic = m;
            if (!rest.empty()) s.Expression = ParseTerm(rest, true, Messages);
            return std::nullopt;
        }
        Messages.Add("Unknown opcode \"" + word + "\"");
        return std::nullopt;
    }

    // Lines after a further ELSE, up to the ENDIF, are parsed and dropped.
    void DropElseBranches(TBlockEnd end, int depth) {
        while (end == TBlockEnd::Else) {
            TStatementList dropped;
            end = ParseLines(TParseMode::Conditional, dropped, depth + 1);
        }
    }

    void DefineBlockMacro(const std::string& name, std::string parameters) {
        std::string body;
        while (!AsmRun.CodeLines.empty()) {
            TCodeLine l = std::move(AsmRun.CodeLines.front());
            AsmRun.CodeLines.pop_front();
            const std::string_view t = TrimView(l.Text);
            if (IsWordStart(t.empty() ? ' ' : t[0]) &&
                UpperCopy(t.substr(0, WordLength(t, 0))) == "ENDMACRO") {
                AsmRun.BlockMacros.push_back(TMacro{name, std::move(parameters), std::move(body)});
                return;
            }
            body += l.Text;
            body += '\r';
        }
        Messages.Add("MACRO without ENDMACRO");
    }

    // A data line cannot place more bytes than memory holds; one that tries ends with a message
    // instead of a statement per item.
    static constexpr size_t kMaxDataItems = 0x10000;

    bool DataLineFull(size_t items) {
        if (items <= kMaxDataItems) return false;
        Messages.Add("Too many data items");
        return true;
    }

    // DB item {, item}: quoted strings give one byte per character, other items one byte each.
    void ParseBytes(std::string& rest, TStatementList& out) {
        size_t items = 0;
        for (;;) {
            rest = std::string(TrimView(rest));
            if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
                const char quote = rest[0];
                size_t p = 1;
                while (p < rest.size()) {
                    char c = rest[p++];
                    if (c == quote) {
                        if (p >= rest.size() || rest[p] != quote) break;
                        ++p;
                    }
                    if (DataLineFull(++items)) return;
                    Append(out, TStatementKind::Byte).Expression = MakeConstantTerm(uint8_t(c));
                }
                rest.erase(0, p);
            } else {
                if (DataLineFull(++items)) return;
                Append(out, TStatementKind::Byte).Expression = ParseTerm(rest, false, Messages);
            }
            if (!NextItem(rest)) return;
        }
    }

    void ParseWords(std::string& rest, TStatementList& out) {
        size_t items = 0;
        do {
            if (DataLineFull(++items)) return;
            Append(out, TStatementKind::Word).Expression = ParseTerm(rest, false, Messages);
        } while (NextItem(rest));
    }

    // After an item: true (and the comma consumed) when another item follows.
    static bool NextItem(std::string& rest) {
        const std::string_view t = TrimView(rest);
        if (t.empty() || t[0] != ',') return false;
        rest = std::string(t.substr(1));
        return true;
    }
};

} // namespace

void ParseCodeLines(TAsmRun& run) {
    TStatementParser(run).ParseAll();
}
