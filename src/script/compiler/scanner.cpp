// Scanner: characters to tokens with one character of lookahead, literal conversions, and the
// numbered diagnostics with their locations.
#include "script/compiler/compiler.h"

// Next is always one past CurrentChar, so the lookahead sits at Text[Next - 1] until the text runs
// out. From then on Next stays at TextSize and CurrentChar is a blank that isn't in the text,
// which is why the scanning loops test AtEnd and don't rely on the character alone.
void TCompiler::NextChar() {
    if (Next < TextSize) {
        CurrentChar = Text[Next++];
    } else {
        AtEnd = true;
        CurrentChar = ' ';
    }
}

static bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
static bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Returns -1 for a character that is no hex digit; callers test for a negative result before using
// it.
static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// On a match the lookahead is replaced at once, so a caller that needs the matched token's
// SymbolIndex, TokenText or value must copy it beforehand.
bool TCompiler::Accept(uint8_t token) {
    if (Token != token) return false;
    NextToken();
    return true;
}

// A mismatch is reported but the token is not consumed, so parsing goes on with the same
// lookahead.
void TCompiler::Expect(uint8_t token, TCompileError error) {
    if (!Accept(token)) ReportError(error);
}

void TCompiler::NextToken() {
    // Both fields describe names only. ScanIdentifier sets them again, and for other tokens the
    // cleared NameToken keeps Reclassify from looking up an outdated TokenText.
    SymbolIndex = -1;
    NameToken = false;
    for (;;) {
        while (!AtEnd &&
               (CurrentChar == ' ' || CurrentChar == '\t' || CurrentChar == '\n' || CurrentChar == '\r'))
            NextChar();
        // Position of CurrentChar, used by ReportError. It is taken before a '/' is consumed, so a
        // division operator is located at its own character. At the end of the text it falls on
        // the last character.
        TokenStart = Next - 1;
        if (AtEnd) {
            Token = tOther;
            return;
        }
        if (CurrentChar != '/') break;
        // '/' : a comment or the operator
        NextChar();
        if (!AtEnd && CurrentChar == '*') { // the '*' of the opener counts: "/*/" is complete
            // Starting with 0 while CurrentChar is still the opener's '*' makes the first pass
            // store that '*' in previous, so a '/' right behind it already closes the comment.
            char previous = 0;
            while (!AtEnd && !(CurrentChar == '/' && previous == '*')) {
                previous = CurrentChar;
                NextChar();
            }
            // Steps over the closing '/', which would otherwise be read as the start of a new
            // operator or comment.
            NextChar();
            continue;
        }
        if (!AtEnd && CurrentChar == '/') {
            while (!AtEnd && CurrentChar != '\n')
                NextChar();
            NextChar();
            continue;
        }
        Token = tSlash;
        return;
    }
    const char c = CurrentChar;
    if (c == 26) { // Ctrl-Z: the text ends here (no token, so no construct goes on with the last one)
        ReportError(TCompileError::UnexpectedEnd);
        Token = tOther;
        return;
    }
    if (c == '"' || c == '\'') return ScanLiteral(c);
    if (IsDigit(c)) return ScanNumber();
    if (IsLetter(c)) return ScanIdentifier();
    // operators: the longest match of one character of lookahead
    auto two = [&](char second, uint8_t both, uint8_t single) {
        NextChar();
        if (!AtEnd && CurrentChar == second) {
            NextChar();
            Token = both;
        } else {
            Token = single;
        }
    };
    switch (c) {
    case '!': return two('=', tNe, tNot);
    // The single and the doubled character give the same token here, as with '|', so the parser
    // can't tell them apart.
    case '&': return two('&', tAnd, tAnd);
    case '|': return two('|', tOr, tOr);
    case '+': return two('+', tInc, tPlus);
    case ':': return two(':', tScope, tColon);
    case '=': return two('=', tEq, tAssign);
    // Two different characters can follow, which the helper above can't express.
    case '-':
        NextChar();
        if (!AtEnd && CurrentChar == '-') {
            NextChar();
            Token = tDec;
        } else if (!AtEnd && CurrentChar == '>') {
            NextChar();
            Token = tArrow;
        } else {
            Token = tMinus;
        }
        return;
    case '<':
        NextChar();
        // Set first so that the early returns below leave the one-character token in place; only a
        // recognized second character overwrites it and is consumed.
        Token = tLt;
        if (AtEnd) return;
        if (CurrentChar == '=')
            Token = tLe;
        else if (CurrentChar == '>')
            Token = tNe2;
        else if (CurrentChar == '<')
            Token = tShl;
        else
            return;
        NextChar();
        return;
    case '>':
        NextChar();
        Token = tGt;
        if (AtEnd) return;
        if (CurrentChar == '=')
            Token = tGe;
        else if (CurrentChar == '>')
            Token = tShr;
        else
            return;
        NextChar();
        return;
    default: break;
    }
    // Characters that never start a longer operator. '/' is missing because the comment loop above
    // has already dealt with it.
    static const struct {
        char C;
        uint8_t T;
    } kSingle[] = {{'%', tPercent}, {'(', tLParen},    {')', tRParen},   {'*', tStar},     {',', tComma},
                   {'.', tDot},     {';', tSemicolon}, {'?', tQuestion}, {'[', tLBracket}, {']', tRBracket},
                   {'^', tXor},     {'{', tLBrace},    {'}', tRBrace},   {'~', tTilde}};
    for (const auto& s : kSingle)
        if (s.C == c) {
            NextChar();
            Token = s.T;
            return;
        }
    Token = tOther; // the character stays the lookahead
}

// Digits, A-F, X and '.' in any mix: base 10 until an X, then base 16; a '.' in base 10 starts the
// fraction of a float.
void TCompiler::ScanNumber() {
    TokenText.clear();
    uint64_t value = 0;
    bool hex = false;
    for (;;) {
        const char c = CurrentChar;
        if (AtEnd) break;
        // The value gathered so far is kept when the base changes. "0x1F" runs 0, then 1, then 1 *
        // 16 + 15 = 31.
        if (c == 'x' || c == 'X') {
            hex = true;
        } else if (c == '.') {
            if (!hex) {
                NextChar();
                float f = static_cast<float>(static_cast<int64_t>(value));
                // Divisor for the next fraction digit. "3.25" starts with f = 3, adds 2 / 10 for
                // 3.2, then 5 / 100 for 3.25.
                float h = 10.0f;
                while (!AtEnd && IsDigit(CurrentChar)) {
                    // Storing through a volatile float forces rounding to single precision after
                    // every step, so the result doesn't depend on wider intermediate registers.
                    // Regrouping the arithmetic can change the last bits of constants.
                    volatile float step = static_cast<float>(CurrentChar - '0') / h + f;
                    f = step;
                    volatile float nh = h * 10.0f;
                    h = nh;
                    NextChar();
                }
                FloatValue = f;
                Token = tFloatNumber;
                return;
            }
            // After the report the '.' counts as a zero digit and scanning goes on, so the rest of
            // the number stays in this token and doesn't turn up as a new one.
            ReportError(TCompileError::HexFloat);
            value = value * 16;
        } else if (IsDigit(c)) {
            value = value * (hex ? 16 : 10) + static_cast<uint64_t>(c - '0');
        } else if (HexValue(c) >= 0) {
            // Before an X, a letter A-F is consumed without changing the value: "12A3" gives 123.
            if (hex) value = value * 16 + static_cast<uint64_t>(HexValue(c));
        } else {
            break;
        }
        TokenText += c;
        NextChar();
    }
    IntValue = value;
    Token = tNumber;
}

void TCompiler::ScanLiteral(char quote) {
    LiteralText.clear();
    NextChar();
    // Only the opening kind of quote ends the literal, so the other kind can stand inside it
    // unescaped. An escaped quote never reaches this test, because the escape branch consumes it.
    while (!AtEnd && CurrentChar != quote) {
        char c = CurrentChar;
        if (c == '\\') {
            NextChar();
            // A backslash as the last character adds nothing to the literal; the check after the
            // loop reports the missing quote.
            if (AtEnd) break;
            // The letters are case-sensitive: 'B' is the bell, while 'b' has no case and falls to
            // the default, which yields the character itself.
            switch (CurrentChar) {
            case 'r': c = 13; break;
            case 'n': c = 10; break;
            case 'B': c = 7; break;
            case 'u': c = 8; break;
            case 't': c = 9; break;
            case '0': c = 0; break;
            case 'x': {
                int v = 0;
                // Takes exactly two characters: "\x41" gives 4, then 4 * 16 + 1 = 65. One that is
                // no hex digit counts as 0.
                for (int i = 0; i < 2; ++i) {
                    NextChar();
                    const int h = AtEnd ? 0 : HexValue(CurrentChar);
                    v = v * 16 + (h < 0 ? 0 : h);
                }
                c = static_cast<char>(v);
                break;
            }
            default: c = CurrentChar; break;
            }
        }
        LiteralText += c;
        // After an escape CurrentChar is still its last character, so this one step serves plain
        // and escaped characters alike.
        NextChar();
    }
    // Must be tested before the next step: a closing quote that is the last character of the text
    // sets AtEnd only when it is passed.
    if (AtEnd) ReportError(TCompileError::UnexpectedEnd); // no closing quote: named where it opens
    NextChar();                                           // the closing quote
    Token = tLiteral;
}

void TCompiler::ScanIdentifier() {
    TokenText.clear();
    while (!AtEnd && (IsLetter(CurrentChar) || IsDigit(CurrentChar))) {
        TokenText += CurrentChar;
        NextChar();
    }
    NameToken = true;
    // Has to run before the label test, which applies to tIdent alone. A name that gets another
    // token here keeps it and leaves the ':' to be scanned next.
    Classify();
    // name directly followed by ':' (not '::') is a label definition
    if (Token == tIdent && !AtEnd && CurrentChar == ':' && (Next >= TextSize || Text[Next] != ':') &&
        S.FindType(TokenText) < 0) {
        // The ':' becomes part of the label token, while TokenText keeps the bare name.
        NextChar();
        Token = tLabelDef;
    }
}

// The token of the name in TokenText as the current scope sees it.
void TCompiler::Classify() {
    // An unknown name and a variable both end up as tIdent; only SymbolIndex, -1 for the unknown
    // one, separates them.
    const int i = FindSymbol(TokenText);
    SymbolIndex = i;
    Token = tIdent;
    if (i >= 0) {
        // Keywords carry their own token code. For the four kinds listed below, the kind value
        // itself serves as the token, so those values must stay distinct from the other token
        // codes.
        const TNameTabelleEintrag& e = S.Names[i];
        if (e.Kind == kKindKeyword)
            Token = e.TokenCode;
        else if (e.Kind == kKindFunction || e.Kind == kKindEnumType || e.Kind == kKindConstant ||
                 e.Kind == kKindLabel)
            Token = e.Kind;
    }
}

// After a scope ends, the lookahead name (scanned inside the scope) is looked up again.
void TCompiler::Reclassify() {
    if (!NameToken) return;
    // The ':' is already consumed, so the token must stay a label definition; only its symbol
    // index is refreshed.
    if (Token == tLabelDef) {
        SymbolIndex = FindSymbol(TokenText);
        return;
    }
    Classify();
}

// Codes without a text of their own get the default. For VariableNotDefined at a name token,
// ReportError replaces this text with one that includes the name.
const char* TCompiler::ErrorMessage(TCompileError code) {
    using enum TCompileError;
    switch (code) {
    case LParenExpected: return "'(' expected";
    case RParenExpected: return "')' expected";
    case ThenExpected: return "THEN expected";
    case ExpressionError: return "Error in expression";
    case EqualEqualExpected: return "'==' expected";
    case AssignExpected: return "'=' expected";
    case UnexpectedEnd: return "Unexpected file END";
    case VariableNotDefined: return "Variable not defined";
    case VariableAlreadyDefined: return "Variable already defined";
    case NumberExpected: return "Number value expected";
    case RBracketExpected: return "']' expected";
    case NotAnArray: return "Variable isn't a array";
    case IdentifierExpected: return "Identifier expected";
    case ParameterDefinition: return "Error in function parameter definition";
    case ArgumentCount:
    case ArgumentSeparator: return "Invalid function parameters";
    case WhileExpected: return "'WHILE' expected";
    case SemicolonExpected: return "';' expected";
    case LBraceExpected: return "'{' expected";
    case RBraceExpected: return "'}' expected";
    case NativeNotFound: return "Native function/procedure not found";
    case NativeNullPointer: return "Native function/procedure is a null pointer";
    case CaseExpected: return "'case' expected";
    case ColonExpected: return "':' expected";
    case CodeFixUp: return "Code fix up error";
    case StructNotDefined: return "Struct not defined";
    case TypeExpected: return "Type expected";
    case NoStruct: return "No struct";
    case WrongType: return "Wrong type";
    case FloatTypeExpected: return "Float type expected";
    case InvalidFloatOperation: return "Invalid float operation";
    case HexFloat: return "A float number cann't be heximal";
    case PreprocessorError: return "Preprocessor error";
    case LabelAlreadyDefined: return "Label already defined";
    case LabelNotFound: return "Label not found";
    case LabelNameInUse: return "Label name as a variable already defined";
    case EnumAlreadyDefined: return "enum already defined";
    case EnumNameInUse: return "enum object name already used";
    case StringTypeExpected: return "string type expected";
    case StringExpected: return "string expected";
    case IllegalStringOperation: return "Illegal string operation";
    case StructExpected: return "Struct expected";
    case IllegalStructOperation: return "Illegal struct operation";
    case AggregateExpected: return "Struct, union or object statement expected";
    case TypeAlreadyDefined: return "Struct, union or object already defined";
    case OnlyInMethod: return "Only in a method allowed";
    case NoInheritedCall: return "No inherited call possible";
    case CommaExpected: return "',' expected";
    case ImportNotFound: return "Import function/procedure not found";
    case ImportNullPointer: return "Import function/procedure is a null pointer";
    case NestingTooDeep: return "nesting too deep";
    default: return "Unknown error";
    }
}

// "[name](line) Error: message", located at the current token through the preprocessor's map (the
// end of the text counts as its last line). An undefined name is named in the message.
void TCompiler::ReportError(TCompileError code) {
    // Once nesting is exceeded all further reports are dropped, so the error for the nesting
    // itself has to be reported before the flag is set.
    if (NestingExceeded) return;
    const uint32_t p = TokenStart;
    const TLineMapEntry* found = nullptr;
    // Relies on entries sorted by OutputStart and picks the last one starting at or before p. With
    // ranges 0-9 and 12-20, position 10 lies in the gap and takes the first; a position behind the
    // last range takes the last.
    for (const TLineMapEntry& e : Input.LineMap.Entries) {
        if (e.OutputStart > p) break;
        found = &e;
        if (p <= e.OutputEnd) break;
    }
    std::string where;
    if (!found) {
        where = "[?]";
    } else if (found->SourceIndex != 0) {
        const auto& sources = Input.LineMap.Sources;
        const std::string name = found->SourceIndex < sources.size() ? sources[found->SourceIndex].Name : "?";
        where = "[" + name + "](" + std::to_string(found->Line + 1) + ")";
    } else {
        // line 0 holds the native declarations; PreludeLines counts it and the prelude's lines
        const uint32_t l = found->Line, prelude = Input.PreludeLines > 0 ? Input.PreludeLines - 1 : 0;
        if (l == 0)
            where = "[NativePart](0)";
        else if (l <= prelude)
            where = "[OwnPreCode](" + std::to_string(l) + ")";
        else
            where = "[" + Input.MainFileName + "](" + std::to_string(l - prelude) + ")";
    }
    std::string message = ErrorMessage(code);
    if (code == TCompileError::VariableNotDefined && NameToken) {
        // Looks ahead with a local index, so the scanner's position is untouched. Next - 1 is the
        // character behind the name, except at the end of the text, where it is still the name's
        // last character; hence the AtEnd tests.
        size_t next = Next - 1; // a name followed by '(' was meant as a function
        while (!AtEnd && next < TextSize &&
               (Text[next] == ' ' || Text[next] == '\t' || Text[next] == '\n' || Text[next] == '\r'))
            ++next;
        const bool call = !AtEnd && next < TextSize && Text[next] == '(';
        message = (call ? "Function not defined: " : "Variable not defined: ") + TokenText;
    }
    // Messages accumulate, one per line, and compilation isn't stopped here; ErrorFlag records
    // that at least one was written.
    ErrorText += where + " Error: " + message + "\r\n";
    ErrorFlag = true;
}
