// Runs the preprocessor on a text and gives the results as 8-bit text, checking that the byte
// output the engine asks for agrees; plus a token splitter that compares outputs regardless of
// white space.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "script/preprocessor/preprocessor.h"

#include <gtest/gtest.h>

struct TPreprocessed {
    bool Ok = false;
    std::string Output;  // low 8 bits of each code point
    std::string Error;   // error text (no line end)
    std::string Warning; // the warning line
    TPreprocessor Run;
};

inline TPreprocessed PreprocessText(const std::string& text, const std::string& name = "t.qs") {
    TPreprocessed p;
    p.Run.InputText = text;
    p.Run.MainSourceName = BytesToUcs4(name);
    p.Run.WarningsToStandardOutput = false;
    p.Ok = Preprocess(p.Run);
    p.Output = Ucs4ToBytes(p.Run.OutputText);
    p.Error = p.Run.ErrorText;
    p.Warning = p.Run.WarningText;

    // The engine asks for the output as bytes: the same text, map and pragma positions.
    TPreprocessor bytes;
    bytes.InputText = text;
    bytes.MainSourceName = p.Run.MainSourceName;
    bytes.WarningsToStandardOutput = false;
    bytes.ByteOutput = true;
    EXPECT_EQ(Preprocess(bytes), p.Ok);
    EXPECT_TRUE(bytes.OutputText.empty());
    EXPECT_EQ(std::string(bytes.OutputBytes.begin(), bytes.OutputBytes.end()), p.Output);
    EXPECT_EQ(bytes.ErrorText, p.Error);
    EXPECT_EQ(bytes.OutputMap.size(), p.Run.OutputMap.size());
    for (size_t i = 0; i < std::min(bytes.OutputMap.size(), p.Run.OutputMap.size()); ++i)
        EXPECT_EQ(bytes.OutputMap[i].OutputEnd, p.Run.OutputMap[i].OutputEnd) << i;
    EXPECT_EQ(bytes.Pragmas.size(), p.Run.Pragmas.size());
    for (size_t i = 0; i < std::min(bytes.Pragmas.size(), p.Run.Pragmas.size()); ++i)
        EXPECT_EQ(bytes.Pragmas[i].OutputPosition, p.Run.Pragmas[i].OutputPosition) << i;
    return p;
}

// C tokens of a text (white space dropped; punctuators longest first), for comparisons that do not
// depend on spacing.
inline std::vector<std::string> CTokens(const std::string& s) {
    static const char* const kPunctuators[] = {
        "...", "<<=", ">>=", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
        "*=",  "/=",  "%=",  "+=", "-=", "&=", "^=", "|=", "##", "<:", ":>", "<%", "%>", "%:"};
    std::vector<std::string> out;
    size_t i = 0;
    auto ident = [](char c) { return isalnum(uint8_t(c)) || c == '_' || uint8_t(c) >= 0x80; };
    while (i < s.size()) {
        char c = s[i];
        if (isspace(uint8_t(c))) {
            i++;
            continue;
        }
        size_t start = i;
        if (c == '"' || c == '\'' ||
            (c == 'L' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\''))) {
            if (c == 'L') i++;
            char q = s[i++];
            while (i < s.size() && s[i] != q && s[i] != '\n')
                i += s[i] == '\\' ? 2 : 1;
            if (i < s.size() && s[i] == q) i++;
        } else if (isdigit(uint8_t(c)) || (c == '.' && i + 1 < s.size() && isdigit(uint8_t(s[i + 1])))) {
            while (i < s.size() &&
                   (ident(s[i]) || s[i] == '.' || ((s[i] == '+' || s[i] == '-') && strchr("eEpP", s[i - 1]))))
                i++;
        } else if (ident(c)) {
            while (i < s.size() && ident(s[i]))
                i++;
        } else {
            i++;
            for (const char* p : kPunctuators)
                if (s.compare(start, strlen(p), p) == 0) {
                    i = start + strlen(p);
                    break;
                }
        }
        out.push_back(s.substr(start, i - start));
    }
    return out;
}

inline std::string JoinTokens(const std::string& s) {
    std::string joined;
    for (const std::string& t : CTokens(s))
        joined += (joined.empty() ? "" : " ") + t;
    return joined;
}
