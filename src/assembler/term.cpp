// Expression parser: one function per grammar level, lowest precedence first.
#include "assembler/term.h"

#include "assembler/labels.h"
#include "assembler/messages.h"
#include "assembler/scan.h"

#include <array>
#include <span>
#include <string_view>

using namespace asm_scan;

namespace {

// A line holding thousands of operators or parentheses would otherwise build a tree (or a chain
// of parser calls) deep enough to exhaust the stack.
constexpr int kMaxNodes = 1000;
constexpr int kMaxNesting = 200;

constexpr std::array<uint8_t, 128> MakeCharacterSet() {
    std::array<uint8_t, 128> t{};
    for (int i = 0; i < 128; ++i)
        t[i] = uint8_t(i);
    t[8] = 0x14;
    t[10] = 0x0D;
    t[11] = 0x11;
    t[12] = 0x93;
    t[13] = 0x0A;
    t[17] = 0x0B;
    t[20] = 0x08;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = uint8_t(c - 'A' + 0x61);
    t['^'] = 0x7E;
    t['`'] = 0xC0;
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = uint8_t(c - 'a' + 0xC1);
    t['{'] = 0xDB;
    t['|'] = 0xDC;
    t['}'] = 0xDD;
    t[127] = 0xDF;
    return t;
}
constexpr std::array<uint8_t, 128> kCharacterSet = MakeCharacterSet();

struct TOperator {
    std::string_view Text;
    TTermKind Kind;
};

// Binary operators by level; two-character operators come before their one-character prefixes.
constexpr TOperator kComparisons[] = {
    {">=", TTermKind::GreaterEqual}, {"<=", TTermKind::LessEqual}, {"<>", TTermKind::NotEqual},
    {"!=", TTermKind::NotEqual},     {">", TTermKind::Greater},    {"<", TTermKind::Less},
    {"=", TTermKind::Equal},
};
constexpr TOperator kShifts[] = {{"<<", TTermKind::ShiftLeft}, {">>", TTermKind::ShiftRight}};
constexpr TOperator kBitwise[] = {{"&", TTermKind::And}, {"^", TTermKind::Xor}, {"|", TTermKind::Or}};
constexpr TOperator kSums[] = {{"+", TTermKind::Add}, {"-", TTermKind::Subtract}};
constexpr TOperator kProducts[] = {
    {"*", TTermKind::Multiply}, {"/", TTermKind::Divide}, {"%", TTermKind::Remainder}};

class TTermParser {
  public:
    TTermParser(std::string_view text, TAsmMessages& messages) : Text(text), Messages(messages) {}

    TTermPtr Parse(bool indexFlag) { return E0(indexFlag); }
    size_t Consumed() const { return Pos; }

  private:
    std::string_view Text;
    size_t Pos = 0;
    TAsmMessages& Messages;
    int Nodes = 0;
    int Nesting = 0;

    bool Stopped() const { return !Messages.Empty(); }

    void SkipBlanks() {
        while (Pos < Text.size() && IsBlank(Text[Pos]))
            ++Pos;
    }
    char Peek(size_t ahead = 0) const { return Pos + ahead < Text.size() ? Text[Pos + ahead] : '\0'; }

    TTermPtr Node(TTermKind kind, TTermPtr left = nullptr, TTermPtr right = nullptr) {
        if (++Nodes == kMaxNodes && Messages.Empty()) Messages.Add("Expression too complex");
        auto t = std::make_unique<TTerm>();
        t->Kind = kind;
        t->Left = std::move(left);
        t->Right = std::move(right);
        return t;
    }

    // E0 := E1 [ "," ("X" | "Y") ]          (the suffix only with the index flag)
    TTermPtr E0(bool indexFlag) {
        if (Stopped()) return nullptr;
        TTermPtr t = E1(indexFlag);
        if (!indexFlag || Stopped()) return t;
        SkipBlanks();
        if (Peek() != ',') return t;
        ++Pos;
        const char c = Upper(Peek());
        if (c == 'X' || c == 'Y') {
            ++Pos;
            return Node(c == 'X' ? TTermKind::IndexX : TTermKind::IndexY, std::move(t));
        }
        Messages.Add("Term syntax error");
        return t;
    }

    // One left-associative binary level: operands from `next`, operators tried in table order.
    TTermPtr Binary(bool indexFlag, std::span<const TOperator> operators,
                    TTermPtr (TTermParser::*next)(bool)) {
        if (Stopped()) return nullptr;
        TTermPtr t = (this->*next)(indexFlag);
        for (;;) {
            if (Stopped()) return t;
            SkipBlanks();
            const TOperator* op = nullptr;
            for (const TOperator& o : operators) {
                if (Text.substr(Pos).starts_with(o.Text)) {
                    op = &o;
                    break;
                }
            }
            if (!op) return t;
            Pos += op->Text.size();
            t = Node(op->Kind, std::move(t), (this->*next)(indexFlag));
        }
    }

    // E1 := E2 { (">=" | "<=" | "<>" | "!=" | ">" | "<" | "=") E2 }
    TTermPtr E1(bool indexFlag) { return Binary(indexFlag, kComparisons, &TTermParser::E2); }
    // E2 := E3 { ("<<" | ">>") E3 }
    TTermPtr E2(bool indexFlag) { return Binary(indexFlag, kShifts, &TTermParser::E3); }
    // E3 := E4 { ("&" | "^" | "|") E4 }
    TTermPtr E3(bool indexFlag) { return Binary(indexFlag, kBitwise, &TTermParser::E4); }
    // E4 := E5 { ("+" | "-") E5 }
    TTermPtr E4(bool indexFlag) { return Binary(indexFlag, kSums, &TTermParser::E5); }
    // E5 := P { ("*" | "/" | "%") P }
    TTermPtr E5(bool indexFlag) { return Binary(indexFlag, kProducts, &TTermParser::Primary); }

    // P := "$" hex | decimal | name | quoted | "(" E0 ")" | ("-"|"!"|"#"|"<"|">") E0 | "@"
    TTermPtr Primary(bool indexFlag) {
        if (Stopped()) return nullptr;
        if (Nesting == kMaxNesting) {
            Messages.Add("Expression too complex");
            return nullptr;
        }
        ++Nesting;
        TTermPtr t = PrimaryBody(indexFlag);
        --Nesting;
        return t;
    }

    TTermPtr PrimaryBody(bool indexFlag) {
        SkipBlanks();
        const char c = Peek();
        if (c == '$') {
            ++Pos;
            uint32_t v = 0;
            while (IsHexDigit(Peek())) {
                const char d = Upper(Peek());
                v = (v << 4) | uint32_t(IsDigit(d) ? d - '0' : d - 'A' + 10);
                ++Pos;
            }
            return Constant(int32_t(v));
        }
        if (IsDigit(c)) {
            uint32_t v = 0;
            while (IsDigit(Peek()))
                v = v * 10 + uint32_t(Text[Pos++] - '0');
            return Constant(int32_t(v));
        }
        if (IsWordStart(c)) {
            const size_t len = WordLength(Text, Pos);
            TTermPtr t = Node(TTermKind::Identifier);
            t->Name = UpperCopy(Text.substr(Pos, len));
            Pos += len;
            return t;
        }
        if (c == '"' || c == '\'') return CharConstant(c);
        if (c == '(') {
            ++Pos;
            TTermPtr inner = E0(indexFlag);
            if (Stopped()) return nullptr;
            SkipBlanks();
            if (Peek() == ')')
                ++Pos;
            else
                Messages.Add("Term syntax error");
            return Node(TTermKind::Parentheses, std::move(inner));
        }
        TTermKind unary;
        switch (c) {
        case '-': unary = TTermKind::Negate; break;
        case '!': unary = TTermKind::Complement; break;
        case '#': unary = TTermKind::Immediate; break;
        case '<': unary = TTermKind::LowByte; break;
        case '>': unary = TTermKind::HighByte; break;
        case '@': ++Pos; return Node(TTermKind::CurrentAddress);
        default: return nullptr; // no term; nothing consumed
        }
        ++Pos;
        TTermPtr operand = Operand(E0(indexFlag));
        return Node(unary, std::move(operand));
    }

    // The operand a prefix operator needs: none there (LDA # with nothing after it) is a syntax
    // error. (A missing right operand of a binary operator counts as 0.)
    TTermPtr Operand(TTermPtr t) {
        if (!t && !Stopped()) Messages.Add("Term syntax error");
        return t;
    }

    TTermPtr Constant(int32_t v) {
        TTermPtr t = Node(TTermKind::Constant);
        t->Value = v;
        return t;
    }

    // Text up to the same quote; a doubled quote stands for one quote byte.
    TTermPtr CharConstant(char quote) {
        ++Pos;
        TTermPtr t = Node(TTermKind::CharConstant);
        uint32_t v = 0;
        while (Pos < Text.size()) {
            char b = Text[Pos++];
            if (b == quote) {
                if (Peek() != quote) break;
                ++Pos;
            }
            const uint8_t mapped = AsmCharacterCode(uint8_t(b));
            t->Text.push_back(char(mapped));
            v = (v << 8) | mapped;
        }
        t->Value = int32_t(v);
        return t;
    }
};

uint32_t U(int32_t v) {
    return uint32_t(v);
}

} // namespace

uint8_t AsmCharacterCode(uint8_t sourceByte) {
    return kCharacterSet[sourceByte & 127];
}

TTermPtr MakeConstantTerm(int32_t value) {
    auto t = std::make_unique<TTerm>();
    t->Kind = TTermKind::Constant;
    t->Value = value;
    return t;
}

TTermPtr ParseTerm(std::string& text, bool indexFlag, TAsmMessages& messages) {
    if (!messages.Empty()) return nullptr;
    TTermParser parser(text, messages);
    TTermPtr t = parser.Parse(indexFlag);
    text.erase(0, parser.Consumed());
    if (!messages.Empty()) return nullptr;
    return t;
}

const TTerm* FindUnknownName(const TTerm* t, const TLabels& labels) {
    if (!t) return nullptr;
    if (t->Kind == TTermKind::Identifier) {
        if (t->LabelIndex < 0) t->LabelIndex = labels.Find(t->Name);
        return t->LabelIndex < 0 ? t : nullptr;
    }
    const TTerm* left = FindUnknownName(t->Left.get(), labels);
    return left ? left : FindUnknownName(t->Right.get(), labels);
}

int32_t EvaluateTerm(const TTerm* t, const TLabels& labels, int32_t currentAddress) {
    if (!t) return 0;
    auto sub = [&](const TTermPtr& p) { return EvaluateTerm(p.get(), labels, currentAddress); };
    switch (t->Kind) {
    case TTermKind::Constant:
    case TTermKind::CharConstant: return t->Value;
    case TTermKind::Identifier:
        if (t->LabelIndex < 0) {
            t->LabelIndex = labels.Find(t->Name);
            if (t->LabelIndex < 0) return 0;
        }
        return labels[t->LabelIndex].Value;
    case TTermKind::CurrentAddress: return currentAddress;
    case TTermKind::Parentheses:
    case TTermKind::Immediate:
    case TTermKind::LowByte:
    case TTermKind::HighByte:
    case TTermKind::IndexX:
    case TTermKind::IndexY: return sub(t->Left);
    case TTermKind::Negate: return int32_t(0u - U(sub(t->Left)));
    case TTermKind::Complement: return int32_t(~U(sub(t->Left)));
    default: break;
    }
    const int32_t a = sub(t->Left);
    const int32_t b = sub(t->Right);
    switch (t->Kind) {
    case TTermKind::Add: return int32_t(U(a) + U(b));
    case TTermKind::Subtract: return int32_t(U(a) - U(b));
    case TTermKind::Multiply: return int32_t(U(a) * U(b));
    case TTermKind::Divide:
        if (b == 0) return 0;
        if (b == -1) return int32_t(0u - U(a)); // INT32_MIN / -1 wraps to INT32_MIN
        return a / b;
    case TTermKind::Remainder:
        if (b == 0 || b == -1) return 0;
        return a % b;
    case TTermKind::And: return a & b;
    case TTermKind::Xor: return a ^ b;
    case TTermKind::Or: return a | b;
    case TTermKind::ShiftLeft: return int32_t(U(a) << (b & 31));
    case TTermKind::ShiftRight: return int32_t(U(a) >> (b & 31));
    case TTermKind::GreaterEqual: return a >= b;
    case TTermKind::LessEqual: return a <= b;
    case TTermKind::NotEqual: return a != b;
    case TTermKind::Greater: return a > b;
    case TTermKind::Less: return a < b;
    case TTermKind::Equal: return a == b;
    default: return 0;
    }
}
