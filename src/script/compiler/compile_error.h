// The compiler's diagnostics. The numbers are part of the contract with scripts and hosts that read
// the error text, so each name keeps its number; ErrorMessage gives the exact text of each.
#pragma once

enum class TCompileError : int {
    UnknownError = 4,       // also any token that cannot start a statement
    LParenExpected = 5,     // "'(' expected"
    RParenExpected = 6,     // "')' expected"
    ThenExpected = 7,       // no construct reports it
    ExpressionError = 8,    // a token that cannot start an operand
    EqualEqualExpected = 9, // no construct reports it
    AssignExpected = 10,    // "'=' expected"
    UnexpectedEnd = 11,     // character 26 in the text
    VariableNotDefined = 12,
    VariableAlreadyDefined = 13,
    NumberExpected = 14,   // an array length or enum value that is not an integer literal
    RBracketExpected = 15, // "']' expected"
    NotAnArray = 16,       // "Variable isn't a array"
    IdentifierExpected = 17,
    ParameterDefinition = 18, // a parameter not followed by ',' or ')'
    ArgumentCount = 19,       // "Invalid function parameters": the count differs
    ArgumentSeparator = 20,   // "Invalid function parameters": no ',' or ')' after an argument
    WhileExpected = 21,       // "'WHILE' expected"
    SemicolonExpected = 22,   // "';' expected"
    LBraceExpected = 23,      // "'{' expected"
    RBraceExpected = 24,      // "'}' expected"
    NativeNotFound = 25,
    NativeNullPointer = 26, // reported by the linker
    CaseExpected = 27,      // "'case' expected"
    ColonExpected = 28,     // "':' expected"
    CodeFixUp = 29,         // reported by the linker
    StructNotDefined = 30,  // no construct reports it
    TypeExpected = 31,
    NoStruct = 32, // '.' or '->' after a name that is no structure
    WrongType = 33,
    FloatTypeExpected = 34,
    InvalidFloatOperation = 35,
    HexFloat = 36,          // "A float number cann't be heximal"
    PreprocessorError = 37, // no construct reports it
    LabelAlreadyDefined = 38,
    LabelNotFound = 39,
    LabelNameInUse = 40,     // "Label name as a variable already defined"
    EnumAlreadyDefined = 41, // "enum already defined": a member name in use
    EnumNameInUse = 42,      // "enum object name already used"
    StringTypeExpected = 43, // "string type expected"
    StringExpected = 44,     // "string expected"
    IllegalStringOperation = 45,
    StructExpected = 46,
    IllegalStructOperation = 47,
    AggregateExpected = 48,  // "Struct, union or object statement expected" after packed
    TypeAlreadyDefined = 49, // "Struct, union or object already defined"
    OnlyInMethod = 50,       // "Only in a method allowed"
    NoInheritedCall = 51,    // "No inherited call possible"
    CommaExpected = 52,      // "',' expected"
    ImportNotFound = 53,
    ImportNullPointer = 54, // reported by the linker
    NestingTooDeep = 55,    // "nesting too deep": statements and expressions past kMaxNesting levels
};
