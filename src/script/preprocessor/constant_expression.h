// The constant expressions of #if and #elif, evaluated in 32 bits.
//
// The preprocessor hands over the expanded directive line with `defined` already replaced by 1L or
// 0L, other identifiers by 0 and character constants by their values, tokens separated by blanks.
// Values are signed or unsigned 32-bit integers with C's usual arithmetic conversions; operands
// that are not evaluated (right of a decided && or ||, the unchosen arm of ?:) raise no division by
// zero.
#pragma once
#include <string>

#include "script/text/ucs4_string.h"

struct TConstantExpressionResult {
    bool Ok = false;      // evaluated; Value holds the result
    bool Warning = false; // Message is a warning (a constant too large), not an error
    bool Value = false;   // non-zero
    std::string Message;  // "TERM: ..." when not Ok
};

TConstantExpressionResult EvaluateConstantExpression(TUCS4VIEW text);
