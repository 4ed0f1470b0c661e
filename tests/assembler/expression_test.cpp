#include "assembler/labels.h"
#include "assembler/messages.h"
#include "assembler/term.h"

#include <gtest/gtest.h>

namespace {

struct TExpressionCase {
    const char* text;
    int32_t value;
};

class ExpressionTest : public ::testing::Test {
  protected:
    TAsmMessages messages;
    TLabels labels;

    int32_t Eval(std::string text, int32_t address = 0x1000) {
        TTermPtr t = ParseTerm(text, true, messages);
        return EvaluateTerm(t.get(), labels, address);
    }
};

TEST_F(ExpressionTest, ValuesFollowPrecedenceAssociativityAndWrapping) {
    labels.Add("LBL", 0x2000);
    const TExpressionCase cases[] = {
        {"2+3*4", 14},
        {"10-2-3", 5},
        {"1<<4", 16},
        {"$80000000>>31", 1},
        {"1<<33", 2},
        {"7/0", 0},
        {"7%0", 0},
        {"-7/2", -3},
        {"-7%2", -1},
        {"(0-7)/2", -3},
        {"(0-7)%2", -1},
        {"-1+2", -3},
        {"5>3", 1},
        {"5<>5", 0},
        {"5!=5", 0},
        {"2=2", 1},
        {"3>=3", 1},
        {"3<=3", 1},
        {"2<1", 0},
        {"$", 0},
        {"$1G", 1},
        {"'A'", 0x61},
        {"'a'", 0xC1},
        {"\"AB\"", 0x6162},
        {"''''", 0x27},
        {"\"ABCDE\"", 0x62636465},
        {"NOLABEL", 0},
        {"lbl+1", 0x2001},
        {"@+3", 0x1003},
        {"<$1234", 0x1234},
        {">$1234", 0x1234},
        {"!0", -1},
        {"6&3^1", 3},
        {"1|2<<1", 6},
        {"$FFFFFFFF+1", 0},
        {"-2147483648/-1", INT32_MIN},
        {" ( 1 + 2 ) * 3 ", 9},
        {"4*$10/2%5", 2},
        {"3+", 3},
    };
    for (const TExpressionCase& c : cases) {
        EXPECT_EQ(Eval(c.text), c.value) << c.text;
        EXPECT_TRUE(messages.Empty()) << c.text;
    }
}

TEST_F(ExpressionTest, ParsingConsumesOnlyTheExpression) {
    std::string text = "$1G rest";
    ParseTerm(text, true, messages);
    EXPECT_EQ(text, "G rest");
}

TEST_F(ExpressionTest, IndexSuffixNeedsTheLetterRightAfterTheComma) {
    std::string text = "5,x";
    TTermPtr t = ParseTerm(text, true, messages);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Kind, TTermKind::IndexX);

    text = "5,X";
    TTermPtr withoutIndex = ParseTerm(text, false, messages);
    EXPECT_EQ(withoutIndex->Kind, TTermKind::Constant);
    EXPECT_EQ(text, ",X");

    text = "5, X";
    EXPECT_FALSE(ParseTerm(text, true, messages));
    EXPECT_EQ(messages.Text(), "Error(unknown)[unknown](0) Term syntax error\r\n");
}

TEST_F(ExpressionTest, MissingParenthesisIsAnErrorAndLaterExpressionsAreEmpty) {
    std::string text = "(1+2";
    EXPECT_FALSE(ParseTerm(text, true, messages));
    EXPECT_EQ(messages.Text(), "Error(unknown)[unknown](0) Term syntax error\r\n");
    text = "1+2";
    EXPECT_FALSE(ParseTerm(text, true, messages));
}

TEST_F(ExpressionTest, ImmediateAndByteMarksShapeTheTree) {
    std::string text = "#<LBL+1";
    TTermPtr t = ParseTerm(text, true, messages);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Kind, TTermKind::Immediate);
    ASSERT_TRUE(t->Left);
    EXPECT_EQ(t->Left->Kind, TTermKind::LowByte);
    ASSERT_TRUE(t->Left->Left);
    EXPECT_EQ(t->Left->Left->Kind, TTermKind::Add);
}

TEST_F(ExpressionTest, PathologicalNestingEndsWithAMessage) {
    for (const std::string& text : {std::string(100000, '(') + "1", std::string(100000, '-') + "1",
                                    "1" + std::string(50000, '+') + "1"}) {
        TAsmMessages m;
        std::string t = text;
        EXPECT_FALSE(ParseTerm(t, true, m));
        EXPECT_EQ(m.Text(), "Error(unknown)[unknown](0) Expression too complex\r\n");
    }
}

} // namespace
