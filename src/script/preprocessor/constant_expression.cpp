#include "script/preprocessor/constant_expression.h"

#include <cstdint>
#include <vector>

namespace {

struct TValue {
    uint32_t Bits = 0;
    bool Unsigned = false;
    int32_t Signed() const { return int32_t(Bits); }
};

enum TTokenKind { kNumber, kOperator, kOpen, kClose, kEnd, kInvalid };

struct TToken {
    TTokenKind Kind = kEnd;
    TValue Value;
    std::string Op; // kOperator: the operator's spelling
};

// Recursive descent, one function per precedence level, lowest first.
class TEvaluator {
  public:
    explicit TEvaluator(TUCS4VIEW text) : Text(text) {}

    TConstantExpressionResult Run() {
        TConstantExpressionResult result;
        Next();
        TValue v = Comma(true);
        if (Failed) {
            result.Message = Message;
            result.Warning = Warning;
            return result;
        }
        if (Token.Kind != kEnd) {
            result.Message = "TERM: invalid token in constant integral expression";
            return result;
        }
        result.Ok = true;
        result.Value = v.Bits != 0;
        return result;
    }

  private:
    void Fail(const std::string& message, bool warning = false) {
        if (Failed) return;
        Failed = true;
        Warning = warning;
        Message = message;
    }

    static bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
    static bool IsIdent(char32_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c > 255;
    }

    void LexNumber() {
        size_t start = Pos;
        while (Pos < Text.size() && IsIdent(Text[Pos]))
            Pos++;
        TUCS4VIEW n = Text.substr(start, Pos - start);
        size_t i = 0;
        uint32_t base = 10;
        if (n.size() > 1 && n[0] == '0' && (n[1] == 'x' || n[1] == 'X'))
            base = 16, i = 2;
        else if (n[0] == '0')
            base = 8;
        uint64_t value = 0;
        bool overflow = false, anyDigit = base != 16;
        for (; i < n.size(); i++) {
            char32_t c = n[i];
            uint32_t d;
            if (IsDigit(c))
                d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            if (d >= base) break;
            anyDigit = true;
            value = value * base + d;
            if (value > 0xFFFFFFFFu) overflow = true, value &= 0xFFFFFFFFu;
        }
        bool isUnsigned = false;
        for (; i < n.size(); i++) {
            char32_t c = n[i];
            if (c == 'u' || c == 'U')
                isUnsigned = true;
            else if (c != 'l' && c != 'L')
                break;
        }
        if (i != n.size() || !anyDigit) {
            Token.Kind = kInvalid;
            return;
        }
        if (overflow) Fail("TERM: constant too large for destination type", true);
        // A constant that does not fit a signed int is unsigned, as in 32-bit C.
        if (value > 0x7FFFFFFFu) isUnsigned = true;
        Token.Kind = kNumber;
        Token.Value = {uint32_t(value), isUnsigned};
    }

    void Next() {
        Token = TToken{};
        while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\t'))
            Pos++;
        if (Pos >= Text.size()) return;
        char32_t c = Text[Pos];
        if (IsDigit(c)) return LexNumber();
        static const char* const kOps[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "+", "-", "*", "/",
                                           "%",  "<",  ">",  "&",  "^",  "|",  "!",  "~",  "?", ":", ","};
        if (c == '(' || c == ')') {
            Token.Kind = c == '(' ? kOpen : kClose;
            Pos++;
            return;
        }
        for (const char* op : kOps) {
            size_t len = op[1] ? 2 : 1;
            if (Pos + len <= Text.size() && Text[Pos] == char32_t(op[0]) &&
                (len == 1 || Text[Pos + 1] == char32_t(op[1]))) {
                Token.Kind = kOperator;
                Token.Op = op;
                Pos += len;
                return;
            }
        }
        Token.Kind = kInvalid;
        Pos++;
    }

    bool IsOp(const char* op) const { return Token.Kind == kOperator && Token.Op == op; }

    // Arithmetic conversion of a binary operation: unsigned when either side is.
    static bool BothUnsigned(TValue a, TValue b) { return a.Unsigned || b.Unsigned; }

    TValue Comma(bool eval) {
        TValue v = Conditional(eval);
        while (!Failed && IsOp(",")) {
            Next();
            v = Conditional(eval);
        }
        return v;
    }

    // Bounds the recursion of nested parentheses, unary operators and conditional operators.
    struct TDepth {
        int& Depth;
        explicit TDepth(int& depth) : Depth(++depth) {}
        ~TDepth() { Depth--; }
    };
    bool TooDeep() {
        if (Depth <= kMaxDepth) return false;
        Fail("TERM: expression nested too deeply");
        return true;
    }

    TValue Conditional(bool eval) {
        TDepth depth(Depth);
        if (TooDeep()) return {};
        TValue c = LogicalOr(eval);
        if (Failed || !IsOp("?")) return c;
        Next();
        TValue a = Comma(eval && c.Bits != 0);
        if (Failed) return {};
        if (!IsOp(":")) {
            Fail("TERM: a colon was expected");
            return {};
        }
        Next();
        TValue b = Conditional(eval && c.Bits == 0);
        TValue r = c.Bits != 0 ? a : b;
        r.Unsigned = a.Unsigned || b.Unsigned;
        return r;
    }

    TValue LogicalOr(bool eval) {
        TValue v = LogicalAnd(eval);
        while (!Failed && IsOp("||")) {
            Next();
            bool left = v.Bits != 0;
            TValue r = LogicalAnd(eval && !left);
            v = {uint32_t(left || r.Bits != 0), false};
        }
        return v;
    }

    TValue LogicalAnd(bool eval) {
        TValue v = Binary(0, eval);
        while (!Failed && IsOp("&&")) {
            Next();
            bool left = v.Bits != 0;
            TValue r = Binary(0, eval && left);
            v = {uint32_t(left && r.Bits != 0), false};
        }
        return v;
    }

    // Levels of the binary operators between && and the unary ones, lowest first.
    static int LevelOf(const std::string& op) {
        static const char* const kLevels[][4] = {
            {"|"},        {"^"},      {"&"},          {"==", "!="}, {"<", "<=", ">", ">="},
            {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
        for (int level = 0; level < 8; level++)
            for (const char* o : kLevels[level])
                if (o && op == o) return level;
        return -1;
    }

    TValue Binary(int level, bool eval) {
        if (level == 8) return Unary(eval);
        TValue v = Binary(level + 1, eval);
        while (!Failed && Token.Kind == kOperator && LevelOf(Token.Op) == level) {
            std::string op = Token.Op;
            Next();
            TValue r = Binary(level + 1, eval);
            if (Failed) return {};
            v = Apply(op, v, r, eval);
        }
        return v;
    }

    TValue Apply(const std::string& op, TValue a, TValue b, bool eval) {
        bool u = BothUnsigned(a, b);
        uint32_t x = a.Bits, y = b.Bits;
        auto less = [&](uint32_t p, uint32_t q) { return u ? p < q : int32_t(p) < int32_t(q); };
        if (op == "|") return {x | y, u};
        if (op == "^") return {x ^ y, u};
        if (op == "&") return {x & y, u};
        if (op == "==") return {uint32_t(x == y), false};
        if (op == "!=") return {uint32_t(x != y), false};
        if (op == "<") return {uint32_t(less(x, y)), false};
        if (op == ">") return {uint32_t(less(y, x)), false};
        if (op == "<=") return {uint32_t(!less(y, x)), false};
        if (op == ">=") return {uint32_t(!less(x, y)), false};
        if (op == "<<") return {x << (y & 31), a.Unsigned};
        if (op == ">>") return {a.Unsigned ? x >> (y & 31) : uint32_t(int32_t(x) >> (y & 31)), a.Unsigned};
        if (op == "+") return {x + y, u};
        if (op == "-") return {x - y, u};
        if (op == "*") return {x * y, u};
        // Division and remainder.
        if (y == 0) {
            if (eval) Fail("TERM: divide by zero");
            return {0, u};
        }
        if (u) return {op == "/" ? x / y : x % y, true};
        int32_t sx = int32_t(x), sy = int32_t(y);
        if (sx == INT32_MIN && sy == -1) return {op == "/" ? x : 0, false}; // wraps as the machine does
        return {uint32_t(op == "/" ? sx / sy : sx % sy), false};
    }

    TValue Unary(bool eval) {
        TDepth depth(Depth);
        if (TooDeep()) return {};
        if (Token.Kind == kOperator) {
            std::string op = Token.Op;
            if (op == "+" || op == "-" || op == "~" || op == "!") {
                Next();
                TValue v = Unary(eval);
                if (op == "-")
                    v.Bits = 0u - v.Bits;
                else if (op == "~")
                    v.Bits = ~v.Bits;
                else if (op == "!")
                    v = {uint32_t(v.Bits == 0), false};
                return v;
            }
            Fail("TERM: rogue operator '" + op + "' in constant integral");
            return {};
        }
        if (Token.Kind == kNumber) {
            TValue v = Token.Value;
            Next();
            return v;
        }
        if (Token.Kind == kOpen) {
            Next();
            TValue v = Comma(eval);
            if (Failed) return {};
            if (Token.Kind != kClose) {
                Fail("TERM: a right parenthesis was expected");
                return {};
            }
            Next();
            return v;
        }
        if (Token.Kind == kEnd)
            Fail("TERM: truncated constant integral expression");
        else if (Token.Kind == kClose)
            Fail("TERM: rogue operator ')' in constant integral");
        else
            Fail("TERM: invalid token in constant integral expression");
        return {};
    }

    static constexpr int kMaxDepth = 200;
    TUCS4VIEW Text;
    size_t Pos = 0;
    int Depth = 0;
    TToken Token;
    bool Failed = false, Warning = false;
    std::string Message;
};

} // namespace

TConstantExpressionResult EvaluateConstantExpression(TUCS4VIEW text) {
    return TEvaluator(text).Run();
}
