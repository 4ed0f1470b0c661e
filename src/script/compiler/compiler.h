// The single-pass script compiler: scanner, parser and the code generator it drives.
//
// In: the preprocessed text (8-bit), the line map for error locations, the registered natives.
// Out: machine code in the code buffer, then the zero-filled data area; labels, fix-ups, exports,
// variables and native/import signatures in the script tables; diagnostics in the error text.
// The parser reads one token ahead and emits code as it goes: every expression leaves its value in
// EAX (see code_gen.h). Invariants: after each statement the temporaries are popped again; after
// the first error no new construct is started (every loop tests AtEnd and ErrorFlag).
#pragma once
#include "script/codegen/code_gen.h"
#include "script/compiler/compile_error.h"
#include "script/compiler/compile_program.h"
#include "script/compiler/symbols.h"
#include <string>
#include <unordered_set>
#include <vector>

// Token codes (identifiers of known symbols come back as the symbol's kind).
enum : uint8_t {
    tIdent = 1,
    tLParen = 2,
    tRParen = 3,
    tNumber = 4,
    tOther = 9,
    tOr = 10,
    tPlus = 11,
    tMinus = 12,
    tStar = 13,
    tSlash = 14,
    tPercent = 15,
    tComma = 16,
    tSemicolon = 17,
    tInc = 18,
    tDec = 19,
    tAnd = 20,
    tEq = 21,
    tNe2 = 22,
    tLt = 23,
    tLe = 24,
    tGt = 25,
    tGe = 26,
    tColon = 27,
    tScope = 28,
    tQuestion = 29,
    tDo = 30,
    tLBrace = 31,
    tIf = 32,
    tSwitch = 33,
    tCase = 34,
    tDefault = 35,
    tElse = 36,
    tWhile = 37,
    tRBrace = 38,
    tPrintf = 39,
    tPrint = 40,
    tAssign = 41,
    tNe = 42,
    tShortint = 43,
    tVoid = 44,
    tChar = 45,
    tFloat = 46,
    tFor = 47,
    tFunction = 48,
    tInt = 49,
    tByte = 50,
    tUnsigned = 51,
    tSigned = 52,
    tString = 53,
    tNot = 54,
    tLBracket = 55,
    tRBracket = 56,
    tStatic = 57,
    tShl = 58,
    tShr = 59,
    tXor = 60,
    tStruct = 61,
    tUnion = 62,
    tObject = 63,
    tImport = 65,
    tBreak = 70,
    tContinue = 71,
    tReturn = 72,
    tNative = 75,
    tStdcall = 76,
    tGoto = 77,
    tEnum = 78,
    tLiteral = 80,
    tPacked = 81,
    tInherited = 82,
    tTilde = 85,
    tDot = 90,
    tArrow = 91,
    tFloatNumber = 92,
    tAsm = 93,
    tOutputblock = 94,
    tSizeof = 95,
    tBreakpoint = 96,
    tEnumType = 150,
    tConstant = 151,
    tLabelDef = 200,
    tLabel = 201,
};

// A comparison operator and its (signed) condition.
inline bool IsRelation(uint8_t t, x64::TCond& c) {
    switch (t) {
    case tEq: c = x64::TCond::E; return true;
    case tNe:
    case tNe2: c = x64::TCond::NE; return true;
    case tLt: c = x64::TCond::L; return true;
    case tLe: c = x64::TCond::LE; return true;
    case tGt: c = x64::TCond::G; return true;
    case tGe: c = x64::TCond::GE; return true;
    default: return false;
    }
}

// The kind of value an expression left in EAX.
enum TValueKind : uint8_t { vInt, vFloat, vString, vAggregate };

// The type of a place or value as the parser tracks it.
struct TTypeInfo {
    uint8_t VarType = kTypeInt;
    int32_t TypeIndex = -1;
    bool IsPointer = false;
    bool IsArray = false;
    int32_t ArrayLength = 0;
    int32_t Signature = -1; // a function pointer (a 4-byte code address): its signature entry
};

class TCompiler {
  public:
    TCompiler(const TCompileInput& input, TScriptTables& tables, std::string& errorText);
    bool Run(TQivaStream& code);

  private:
    // ---- scanner (scanner.cpp)
    void NextChar();
    void NextToken();
    void ScanNumber();
    void ScanLiteral(char quote);
    void ScanIdentifier();
    void Classify();
    void Reclassify();
    void ReportError(TCompileError code);
    static const char* ErrorMessage(TCompileError code);
    // The text is used up (the last token consumed) or an error was reported.
    bool Stop() const { return ErrorFlag || (AtEnd && Token == tOther); }
    // One level of the recursive descent: Enter counts it in Nesting, the level's end uncounts it.
    struct TNestingLevel {
        int& N;
        ~TNestingLevel() { --N; }
    };
    bool Enter() {
        if (++Nesting <= kMaxNesting) return true;
        if (!ErrorFlag) ReportError(TCompileError::NestingTooDeep);
        NestingExceeded = true; // the levels that unwind add no messages of their own
        return false;
    }
    // Levels of statements and expressions (a block is one, an `if` with its block two, a parenthesis
    // two to four by what it holds); the compiler runs on a stack sized for them (compile_program.cpp).
    static constexpr int kMaxNesting = 100000;
    bool Accept(uint8_t token);
    void Expect(uint8_t token, TCompileError error);

    // ---- symbols (symbols.cpp is the tables; lookups that know the parser state here)
    void EnterKeywords();
    int FindSymbol(const std::string& name);       // current scope first, then globals; -1
    bool DeclaredInScope(const std::string& name); // redeclaration check
    std::string NewVariableLabel() { return "AV@" + std::to_string(VariableCounter++); }
    int AddVariable(const std::string& name, const TTypeInfo& type, uint8_t storage, bool packed = false);
    int32_t TypeSize(const TTypeInfo& t) const;    // bytes a value of the type occupies (one element)
    int32_t ElementSize(const TTypeInfo& t) const; // of the pointee or element
    int32_t Aligned(int32_t size, bool packed = false) const;
    bool TypeHasStrings(const TTypeInfo& t) const;
    int HiddenVariable(const std::string& name, const TTypeInfo& type);

    // ---- declarations (declarations.cpp)
    bool IsTypeStart() const;
    bool ParseTypeSpec(TTypeInfo& type, bool& isStatic, bool& isNative, bool& isImport, bool& isStdcall);
    void ParseDeclaration(bool isGlobal, bool typeGiven = false, const TTypeInfo* given = nullptr);
    void ParseFunction(const std::string& name, const std::string& owner, const TTypeInfo& result,
                       bool isNative, bool isImport, bool isStdcall, int memberType);
    bool ParseDeclaredName(TTypeInfo& type, std::string& name, std::string& owner, bool isNative,
                           bool isImport, bool isStdcall, bool isMember);
    bool ParseFunctionPointer(TTypeInfo& type, std::string& name, bool isStdcall);
    void ParseParameters(int function, bool namesOptional = false);
    void LayoutParameters(int function);
    void FillSignature(int function, TRoutineSignature& signature);
    void ParseInitializer(int variable);
    void ParseTypeDefinition(bool isGlobal);
    void ParseEnum();
    void ParseLabelDefinition();

    // ---- expressions (expressions.cpp)
    struct TEvalState {
        bool FloatMode, StringMode, SignedArithmetic, CharPointerContext;
    };
    TEvalState SaveState() const { return {FloatMode, StringMode, SignedArithmetic, CharPointerContext}; }
    void RestoreState(const TEvalState& s);
    TValueKind ParseExpression();       // integer-mode relation
    TValueKind ParseNestedExpression(); // the same, keeping the enclosing state
    TValueKind ParseRelation();
    TValueKind ParseSimple();
    TValueKind ParseTerm();
    TValueKind ParseOperand();
    TValueKind ParseVariableOperand(int entry, bool printItem = false);
    TValueKind ParseAddressOf();
    TValueKind ParseDereference();
    TValueKind ParsePrefixStep();
    TValueKind ParseSizeof();
    TValueKind CombineBinary(uint8_t op, TValueKind left, TValueKind right);
    TValueKind ParseConditional(TValueKind condition);
    bool ParseAggregateValue();
    void ParseFloatExpression();
    TValueKind ParseFloatRelation();
    void ParseFloatSimple();
    void ParseFloatTerm();
    void ParseFloatOperand();
    void ConvertToFloat(TValueKind v);
    void ParseStringExpression();
    TValueKind ParseStringRelation();
    void ParseStringTerm();
    void ParseStringOperand();
    void LiteralAsInteger();
    bool StartsFloat() const;  // the current token is a float variable or literal
    bool StartsString() const; // a string variable
    void LoadValue(const TPlace& place, const TTypeInfo& type);
    TValueKind ValueOf(const TTypeInfo& type) const;
    void MarkSigned(const TTypeInfo& type);

    // Designators: the place named by a variable and its chain of [i], .m and ->m.
    struct TDesignator {
        TPlace Place;
        TTypeInfo Type;
        int Entry = -1;            // the variable (or the member reached last)
        int Method = -1;           // a method reached through . or ->: the object's address is in EAX
        bool StringChar = false;   // s[i] of a string: index in EAX, string place in Place
        bool Dereferenced = false; // *p[i] was applied
    };
    bool ParseDesignator(int entry, TDesignator& d);
    void PlaceOfVariable(int entry, TPlace& place);
    void Dereference(TDesignator& d);

    // ---- calls
    // pointerTemp: a call through a function pointer kept in that hidden variable (function is then
    // the pointer's signature entry)
    // forward: the arguments are that function's own parameters (a bare inherited), no list follows
    TValueKind ParseCall(int function, bool viaObject, int pointerTemp = -1, int forward = -1);
    TValueKind CallThroughPointer(int signature); // the pointer in EAX, '(' next
    // source: a parameter of the current function passed on instead of a parsed expression
    // A string argument of a native that only reads it, passed uncounted when no code that runs
    // after it can change what it refers to (see ParseCall).
    struct TBorrowedString {
        uint32_t CountAt, End; // the count and the store into the temporary
        uint32_t Calls;        // CallsEmitted after them
        int Temp;
    };
    void PassArgument(int parameter, int function, std::vector<int>& stringTemps,
                      std::vector<TBorrowedString>& borrowed, int source = -1);
    bool NativeOnlyReadsStrings(const std::string& name) const;
    std::string ReturnLabel;              // the current function's exit
    TValueKind LoadParameter(int source); // its value as an operand would be

    // ---- statements (statements.cpp)
    void ParseProgram();
    void ParseStatement(bool requireSemicolon);
    void ParseBlock();
    void ParseIf();
    void ParseWhile();
    void ParseDo();
    void ParseFor();
    void ParseSwitch();
    void ParseReturn();
    void ParseGoto();
    void ParsePrint();
    void ParseOutputBlock();
    void ParseAsm();
    void ParseAssignmentOrCall();
    void DiscardResult(TValueKind v);
    bool ParseArrayLength(TTypeInfo& t);
    // An initializer starts its expression in integer mode also for a float target.
    void ParseAssignment(TDesignator& d, bool initializer = false);
    void ParseCompoundAssignment(TDesignator& d, uint8_t op);
    TValueKind ParseInheritedCall();
    void EndStatement(bool requireSemicolon);
    void PushLoop(const std::string& breakLabel, const std::string& continueLabel);
    void PopLoop();
    // Passes every string inside a value of the type at [RBX + offset] to a run-time routine
    // (RTL_STRING_DECREASE by default; RTL_STRING_INCREASE after an aggregate was copied).
    void ReleaseStrings(const TTypeInfo& type, int32_t offset, TRoutine routine = kRoutineStringDecrease);
    // The same for `count` values `stride` bytes apart (a loop for large arrays).
    void ReleaseEach(const TTypeInfo& type, int32_t offset, int32_t count, int32_t stride,
                     TRoutine routine = kRoutineStringDecrease);
    void CopyAggregate(const TTypeInfo& type); // [RBX] -> [RAX], string counts kept right

    // ---- program layout (compile_program.cpp)
    void EmitEntry(const std::string& name);
    void EmitExit();
    void EmitDataArea();

    const TCompileInput& Input;
    TScriptTables& Tables;
    std::string& ErrorText;
    TCodeGen G;
    TSymbolTables S;

    // scanner state
    const char* Text = nullptr;
    size_t TextSize = 0;
    size_t Next = 0;
    char CurrentChar = ' ';
    bool AtEnd = false;
    bool ErrorFlag = false;
    uint8_t Token = tOther;
    std::string TokenText;
    uint64_t IntValue = 0;
    float FloatValue = 0;
    std::string LiteralText;
    uint32_t TokenStart = 0; // offset of the current token's first character (errors are located there)
    int SymbolIndex = -1;    // entry of the last identifier token (or -1)
    bool NameToken = false;  // the current token was scanned as a name

    // evaluation state
    bool FloatMode = false, StringMode = false, SignedArithmetic = false, CharPointerContext = false;
    bool LastCharPointer = false; // the first operand of the last expression was a char pointer
    bool LastChar = false;        // ... or a char variable
    bool PrintProbe = false;      // the next operand is the first of a print item
    bool OperandLoaded = false;   // the next operand is already in EAX (an integer)
    int PendingSignature = -1;    // the last operand was a function pointer of this signature
    bool FunctionValue = false;   // a bare function name as the next operand is its address
    int PointerCalls = 0;         // calls through function pointers compiled so far

    // parser state
    int CurrentFunction = -1; // -1: top level
    std::string CurrentScope; // AsmLabel of the current function, empty at top level
    int CurrentType = -1;     // type whose body is parsed
    int VariableCounter = 0;
    std::vector<std::pair<std::string, std::string>> Loops; // break, continue
    std::unordered_set<std::string> UserLabels;             // internal names of the labels defined so far
    std::string MainLabel;
    int Nesting = 0; // depth of nested expressions and statements
    bool NestingExceeded = false;
    int64_t StorageTotal = 0;   // bytes of all variables declared so far
    bool EndedWithBody = false; // the last declaration was a function with a body (no ';' follows)
};
