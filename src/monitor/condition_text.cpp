#include "monitor/condition_text.h"

#include <cctype>
#include <string>

namespace {
void SkipSpace(std::string_view& t) {
    while (!t.empty() && std::isspace(uint8_t(t.front())))
        t.remove_prefix(1);
}

bool ParseNumber(std::string_view& t, uint32_t& value) {
    uint32_t base = 16;
    if (!t.empty() && t.front() == '$') {
        t.remove_prefix(1);
    } else if (!t.empty() && (t.front() == '+' || t.front() == '#')) {
        base = 10;
        t.remove_prefix(1);
    } else if (!t.empty() && t.front() == '%') {
        base = 2;
        t.remove_prefix(1);
    }
    size_t n = 0;
    value = 0;
    while (n < t.size()) {
        const int c = std::tolower(uint8_t(t[n]));
        const int digit = std::isdigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 99;
        if (digit >= int(base)) break;
        value = value * base + uint32_t(digit);
        if (value > 0xFFFF) return false;
        n++;
    }
    t.remove_prefix(n);
    return n > 0;
}

bool ParseOperand(std::string_view& t, TOperand& o) {
    SkipSpace(t);
    if (!t.empty() && t.front() == '@') {
        t.remove_prefix(1);
        const size_t colon = t.find(':');
        if (colon != std::string_view::npos && colon < 8) t.remove_prefix(colon + 1); // the bank name
        o.Kind = TOperand::Memory;
        return ParseNumber(t, o.Value);
    }
    std::string_view word = t;
    if (!word.empty() && word.front() == '.') word.remove_prefix(1);
    size_t n = 0;
    while (n < word.size() && std::isalpha(uint8_t(word[n])))
        n++;
    std::string name(word.substr(0, n));
    for (char& c : name)
        c = char(std::toupper(uint8_t(c)));
    static const struct {
        const char* Name;
        TRegister Register;
    } kRegisters[] = {{"A", TRegister::A},   {"X", TRegister::X},   {"Y", TRegister::Y},
                      {"PC", TRegister::PC}, {"SP", TRegister::SP}, {"FL", TRegister::FLAGS}};
    for (const auto& r : kRegisters)
        if (name == r.Name) {
            o.Kind = TOperand::Register;
            o.Which = r.Register;
            t = word.substr(n);
            return true;
        }
    o.Kind = TOperand::Constant;
    return ParseNumber(t, o.Value);
}
} // namespace

bool ParseCondition(std::string_view text, TCondition& condition) {
    if (!ParseOperand(text, condition.Left)) return false;
    SkipSpace(text);
    static const struct {
        const char* Text;
        TCompare Compare;
    } kCompares[] = {{"==", TCompare::Equal},        {"!=", TCompare::NotEqual}, {"<=", TCompare::LessEqual},
                     {">=", TCompare::GreaterEqual}, {"<", TCompare::Less},      {">", TCompare::Greater}};
    bool found = false;
    for (const auto& c : kCompares)
        if (text.starts_with(c.Text)) {
            condition.Compare = c.Compare;
            text.remove_prefix(std::string_view(c.Text).size());
            found = true;
            break;
        }
    if (!found || !ParseOperand(text, condition.Right)) return false;
    SkipSpace(text);
    return text.empty();
}
