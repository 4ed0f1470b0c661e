#include "assembler/basic_tokeniser.h"

#include "assembler/run_state.h"
#include "assembler/scan.h"

using namespace asm_scan;

const std::string_view kBasicKeywords[76] = {
    "END",  "FOR",     "NEXT",   "DATA",   "INPUT#", "INPUT", "DIM",   "READ",   "LET",  "GOTO", "RUN",
    "IF",   "RESTORE", "GOSUB",  "RETURN", "REM",    "STOP",  "ON",    "WAIT",   "LOAD", "SAVE", "VERIFY",
    "DEF",  "POKE",    "PRINT#", "PRINT",  "CONT",   "LIST",  "CLR",   "CMD",    "SYS",  "OPEN", "CLOSE",
    "GET",  "NEW",     "TAB(",   "TO",     "FN",     "SPC(",  "THEN",  "NOT",    "STEP", "+",    "-",
    "*",    "/",       "^",      "AND",    "OR",     ">",     "=",     "<",      "SGN",  "INT",  "ABS",
    "USR",  "FRE",     "POS",    "SQR",    "RND",    "LOG",   "EXP",   "COS",    "SIN",  "TAN",  "ATN",
    "PEEK", "LEN",     "STR$",   "VAL",    "ASC",    "CHR$",  "LEFT$", "RIGHT$", "MID$", "GO",
};

namespace {

constexpr uint8_t kRemToken = 0x8F;

void StoreAt(TAsmRun& run, int32_t address, uint8_t value) {
    run.Image[uint32_t(address) & 0xFFFF] = value;
}

void StoreLink(TAsmRun& run, int32_t lineAddress, int32_t target) {
    StoreAt(run, lineAddress, uint8_t(target));
    StoreAt(run, lineAddress + 1, uint8_t(target >> 8));
}

// The text of one line after its number: strings and REM text stay as they are, keywords become
// tokens, @NAME leaves a five-digit place for a label's address.
void TokeniseText(TAsmRun& run, std::string_view text) {
    size_t i = 0;
    while (i < text.size() && run.Messages.Empty()) {
        const char c = text[i];
        if (c == '"') {
            size_t end = text.find('"', i + 1);
            end = end == std::string_view::npos ? text.size() : end + 1;
            for (; i < end; ++i)
                run.Store(uint8_t(text[i]));
            continue;
        }
        int token = -1;
        for (int k = 0; k < 76; ++k) {
            if (text.compare(i, kBasicKeywords[k].size(), kBasicKeywords[k]) == 0) {
                token = k;
                break;
            }
        }
        if (token >= 0) {
            run.Store(uint8_t(0x80 + token));
            i += kBasicKeywords[token].size();
            if (0x80 + token == kRemToken) {
                for (; i < text.size(); ++i)
                    run.Store(uint8_t(text[i]));
            }
            continue;
        }
        if (c == '@' && i + 1 < text.size() && IsWordChar(text[i + 1])) {
            const size_t len = WordLength(text, i + 1);
            run.References.push_back(TReference{std::string(text.substr(i + 1, len)), run.Address, 5});
            for (int d = 0; d < 5; ++d)
                run.Store('0');
            i += 1 + len;
            continue;
        }
        run.Store(uint8_t(c));
        ++i;
    }
}

} // namespace

void TokeniseBasic(TAsmRun& run) {
    if (run.StartAddress != TAsmRun::kDefaultStart) {
        run.Address = run.StartAddress;
        return;
    }
    if (run.HighestAddress < TAsmRun::kDefaultStart) run.HighestAddress = TAsmRun::kDefaultStart;
    run.Address = TAsmRun::kDefaultStart;
    int32_t previous = -1;
    while (!run.BasicLines.empty()) {
        TCodeLine line = std::move(run.BasicLines.front());
        run.BasicLines.pop_front();
        run.Messages.SetLocation(line.FromMacro, &line.SourceName, line.LineNumber);
        const std::string text = UpperCopy(line.Text);

        if (previous >= 0) StoreLink(run, previous, run.Address);
        previous = run.Address;
        run.Store(0);
        run.Store(0);

        size_t i = 0;
        uint32_t number = 0;
        while (i < text.size() && IsDigit(text[i]))
            number = number * 10 + uint32_t(text[i++] - '0');
        if (i == 0 || number == 0) {
            run.Messages.Add("Basic line number expected");
            run.Messages.SetUnknownLocation(); // `line` goes out of scope
            return;
        }
        run.Store(uint8_t(number));
        run.Store(uint8_t(number >> 8));
        TokeniseText(run, std::string_view(text).substr(i));
        run.Store(0);
        run.Messages.SetUnknownLocation();
    }
    if (previous < 0) {
        run.Messages.Add("Invalid basic program");
        return;
    }
    StoreLink(run, previous, run.Address);
    run.Store(0);
    run.Store(0);
}

void ResolveReferences(TAsmRun& run) {
    for (const TReference& r : run.References) {
        const int32_t index = run.Labels.Find(r.Name);
        if (index == TLabels::kNone) {
            run.Messages.AddPlain("Unknown label \"" + r.Name + "\"");
            continue;
        }
        // Five digits with leading zeros; larger values keep their last five.
        uint32_t v = uint32_t(run.Labels[index].Value);
        for (int d = 4; d >= 0; --d) {
            StoreAt(run, r.Address + d, uint8_t('0' + v % 10));
            v /= 10;
        }
    }
}
