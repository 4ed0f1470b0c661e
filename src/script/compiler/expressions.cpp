// Expressions: the four evaluation modes (integer, float, string, aggregate), decided from left to
// right as operands are met, compiled at once for the accumulator machine.
#include "script/compiler/compiler.h"
#include "script/engine/script_faults.h"

#include <cstring>

using namespace x64;

static uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

void TCompiler::RestoreState(const TEvalState& s) {
    FloatMode = s.FloatMode;
    StringMode = s.StringMode;
    SignedArithmetic = s.SignedArithmetic;
    CharPointerContext = s.CharPointerContext;
}

TValueKind TCompiler::ValueOf(const TTypeInfo& t) const {
    if (t.IsPointer || t.IsArray) return vInt; // an array as a value is its address
    if (t.VarType == kTypeFloat) return vFloat;
    if (t.VarType == kTypeString) return vString;
    if (t.VarType == kTypeAggregate) return vAggregate;
    return vInt;
}

void TCompiler::MarkSigned(const TTypeInfo& t) {
    if (!t.IsPointer && IsSignedType(t.VarType)) SignedArithmetic = true;
}

bool TCompiler::StartsFloat() const {
    if (Token == tFloatNumber) return true;
    if (Token != tIdent || SymbolIndex < 0) return false;
    const TNameTabelleEintrag& e = S.Names[SymbolIndex];
    return e.Kind == kKindVariable && e.VarType == kTypeFloat && !e.IsPointer;
}

bool TCompiler::StartsString() const {
    if (SymbolIndex < 0) return false;
    const TNameTabelleEintrag& e = S.Names[SymbolIndex];
    if (Token == tIdent) return e.Kind == kKindVariable && e.VarType == kTypeString && !e.IsPointer;
    if (Token == tFunction) return e.VarType == kTypeString && !e.IsPointer;
    return false;
}

// The value at a place, widened to 32 bits; arrays and aggregates give their address.
void TCompiler::LoadValue(const TPlace& place, const TTypeInfo& t) {
    if (!t.IsPointer && (t.IsArray || t.VarType == kTypeAggregate)) return G.LoadAddress(place);
    if (t.IsPointer) return G.Load(place, 4, false);
    G.Load(place, ScalarSize(t.VarType), IsSignedType(t.VarType));
}

// A string or character literal as a number: up to four characters, the first in the low byte.
void TCompiler::LiteralAsInteger() {
    uint32_t v = 0;
    for (size_t i = 0; i < LiteralText.size() && i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(LiteralText[i])) << (8 * i);
    G.E.mov(EAX, v);
}

// ---------------------------------------------------------------- integer mode

TValueKind TCompiler::ParseExpression() {
    FloatMode = StringMode = false;
    return ParseRelation();
}

TValueKind TCompiler::ParseNestedExpression() {
    const TEvalState saved = SaveState();
    FloatMode = StringMode = SignedArithmetic = CharPointerContext = false;
    const bool probe = PrintProbe;
    PrintProbe = false;
    const TValueKind v = ParseRelation();
    PrintProbe = probe;
    RestoreState(saved);
    return v;
}

// relation = simple [ relop simple | ? relation : relation ]
TValueKind TCompiler::ParseRelation() {
    const TNestingLevel level{Nesting};
    if (!Enter()) return vInt;
    if (!OperandLoaded && !FunctionValue && StartsString()) return ParseStringRelation();
    if (!OperandLoaded && StartsFloat()) return ParseFloatRelation();
    TValueKind l = ParseSimple();
    if (Stop()) return l;
    TCond c;
    if (IsRelation(Token, c)) {
        if (l == vString || l == vAggregate) {
            ReportError(l == vString ? TCompileError::IllegalStringOperation
                                     : TCompileError::IllegalStructOperation);
            return vInt;
        }
        NextToken();
        G.PushEax();
        const TValueKind r = ParseSimple();
        if (r == vString || r == vAggregate) {
            ReportError(r == vString ? TCompileError::IllegalStringOperation
                                     : TCompileError::IllegalStructOperation);
            return vInt;
        }
        if (l == vFloat || r == vFloat) {
            if (l == vInt) G.ConvertLeftToFloat();
            if (r == vInt) G.IntToFloat();
            G.FloatCompare(c);
        } else {
            G.Compare(c);
        }
        PendingSignature = -1;
        return vInt;
    }
    if (Token == tQuestion) return ParseConditional(l);
    return l;
}

// c ? a : b with the condition in EAX
TValueKind TCompiler::ParseConditional(TValueKind condition) {
    if (condition == vFloat) { // rounded to an integer first
        G.FloatToInt();
    }
    NextToken();
    PendingSignature = -1;
    const std::string otherwise = G.NewLabel(), firstDone = G.NewLabel(), done = G.NewLabel();
    G.JumpIfFalse(otherwise);
    const TValueKind a = FloatMode ? ParseFloatRelation() : ParseRelation();
    G.Jmp(firstDone);
    if (!Accept(tColon)) {
        ReportError(TCompileError::ColonExpected);
        return a;
    }
    G.MarkLabel(otherwise);
    const TValueKind b = FloatMode ? ParseFloatRelation() : ParseRelation();
    PendingSignature = -1;
    const bool numeric = (a == vInt || a == vFloat) && (b == vInt || b == vFloat);
    if (!numeric && a != b) {
        ReportError(TCompileError::WrongType);
        return vInt;
    }
    // a float and an integer branch: the integer one is converted
    if (a == vFloat && b == vInt) G.IntToFloat();
    if (a == vInt && b == vFloat) {
        G.Jmp(done);
        G.MarkLabel(firstDone);
        G.IntToFloat();
    } else {
        G.MarkLabel(firstDone);
    }
    G.MarkLabel(done);
    return a == vFloat || b == vFloat ? vFloat : a;
}

// simple = [+|-] term { (+|-) term }
TValueKind TCompiler::ParseSimple() {
    TValueKind l;
    if (!OperandLoaded && (Token == tMinus || Token == tPlus)) {
        const uint8_t op = Token;
        if (op == tMinus) SignedArithmetic = true;
        NextToken();
        G.E.xor_(EAX, EAX);
        G.PushEax();
        l = CombineBinary(op, vInt, ParseTerm());
    } else {
        l = ParseTerm();
    }
    while (!Stop() && (Token == tPlus || Token == tMinus)) {
        const uint8_t op = Token;
        NextToken();
        G.PushEax();
        l = CombineBinary(op, l, ParseTerm());
    }
    return l;
}

static bool IsTermOperator(uint8_t t) {
    return t == tStar || t == tSlash || t == tPercent || t == tAnd || t == tOr || t == tShl || t == tShr ||
           t == tXor;
}

// term = operand { (* / % & | << >> ^) operand }
TValueKind TCompiler::ParseTerm() {
    TValueKind l = ParseOperand();
    while (!Stop() && IsTermOperator(Token)) {
        const uint8_t op = Token;
        NextToken();
        G.PushEax();
        l = CombineBinary(op, l, ParseOperand());
    }
    return l;
}

// Left operand on the stack, right in EAX.
TValueKind TCompiler::CombineBinary(uint8_t op, TValueKind l, TValueKind r) {
    PendingSignature = -1;
    TCodeGen::TOp o;
    switch (op) {
    case tPlus: o = TCodeGen::OpAdd; break;
    case tMinus: o = TCodeGen::OpSub; break;
    case tStar: o = TCodeGen::OpMul; break;
    case tSlash: o = TCodeGen::OpDiv; break;
    case tPercent: o = TCodeGen::OpMod; break;
    case tAnd: o = TCodeGen::OpAnd; break;
    case tOr: o = TCodeGen::OpOr; break;
    case tXor: o = TCodeGen::OpXor; break;
    case tShl: o = TCodeGen::OpShl; break;
    default: o = TCodeGen::OpShr; break;
    }
    if (l == vString || r == vString || l == vAggregate || r == vAggregate) {
        G.PopEbx();
        ReportError(l == vString || r == vString ? TCompileError::IllegalStringOperation
                                                 : TCompileError::IllegalStructOperation);
        return vInt;
    }
    if (l == vFloat || r == vFloat) {
        if (o > TCodeGen::OpDiv || o == TCodeGen::OpMod) {
            G.PopEbx();
            ReportError(TCompileError::InvalidFloatOperation);
            return vFloat;
        }
        if (l == vInt) G.ConvertLeftToFloat();
        if (r == vInt) G.IntToFloat();
        G.FloatBinary(o);
        return vFloat;
    }
    G.IntBinary(o, SignedArithmetic);
    return vInt;
}

// operand = number | literal | constant | ( relation ) | ! operand | ~ operand | ++/-- designator
//         | * designator | & designator | sizeof | call | designator [++|--] | inherited call
TValueKind TCompiler::ParseOperand() {
    const TNestingLevel level{Nesting};
    if (!Enter()) return vInt;
    if (OperandLoaded) {
        OperandLoaded = false;
        return vInt;
    }
    const bool first = PrintProbe, functionValue = FunctionValue;
    PrintProbe = FunctionValue = false;
    PendingSignature = -1;
    // a string variable or call in an integer expression: from here to the end of the relation is
    // one string relation (a comparison gives the operand 0 or 1)
    if (!StringMode && !functionValue && StartsString()) return ParseStringRelation();
    switch (Token) {
    case tNumber:
        if (IntValue >> 63) SignedArithmetic = true;
        G.LoadConstant(static_cast<uint32_t>(IntValue));
        NextToken();
        return vInt;
    case tFloatNumber:
        if (!FloatMode) return ParseFloatRelation();
        G.LoadConstant(FloatBits(FloatValue));
        NextToken();
        return vFloat;
    case tLiteral:
        if (CharPointerContext)
            G.CharPointerLiteral(LiteralText);
        else
            LiteralAsInteger();
        NextToken();
        return vInt;
    case tConstant:
        G.LoadConstant(static_cast<uint32_t>(S.Names[SymbolIndex].Value));
        NextToken();
        return vInt;
    case tLParen: {
        NextToken();
        const TValueKind v = FloatMode ? ParseFloatRelation() : ParseRelation();
        Expect(tRParen, TCompileError::RParenExpected);
        // ( *p ) ( arguments ) and ( p ) ( arguments ): a call through a function pointer
        if (PendingSignature >= 0 && Token == tLParen && !ErrorFlag)
            return CallThroughPointer(PendingSignature);
        PendingSignature = -1;
        return v;
    }
    case tNot:
    case tTilde: {
        const uint8_t op = Token;
        NextToken();
        const TValueKind v = ParseOperand();
        if (v != vInt) {
            ReportError(v == vFloat    ? TCompileError::InvalidFloatOperation
                        : v == vString ? TCompileError::IllegalStringOperation
                                       : TCompileError::IllegalStructOperation);
            return vInt;
        }
        if (op == tNot)
            G.LogicalNot();
        else
            G.E.not_(EAX);
        PendingSignature = -1;
        return vInt;
    }
    case tInc:
    case tDec: return ParsePrefixStep();
    case tStar: return ParseDereference();
    case tAnd: return ParseAddressOf();
    case tSizeof: return ParseSizeof();
    case tFunction: {
        const int function = SymbolIndex;
        const TNameTabelleEintrag& f = S.Names[function];
        if (functionValue) { // a function pointer's value: the name alone is the code address
            NextToken();
            if (Token != tLParen) {
                G.MovEaxLabel(f.AsmLabel);
                return vInt;
            }
            MarkSigned(TTypeInfo{f.VarType, f.TypeIndex, f.IsPointer});
            return ParseCall(function, true);
        }
        MarkSigned(TTypeInfo{f.VarType, f.TypeIndex, f.IsPointer});
        return ParseCall(function, false);
    }
    case tInherited: return ParseInheritedCall();
    case tIdent: {
        if (SymbolIndex < 0) {
            ReportError(TCompileError::VariableNotDefined);
            return vInt;
        }
        return ParseVariableOperand(SymbolIndex, first);
    }
    default: ReportError(TCompileError::ExpressionError); return vInt;
    }
}

// A structure value (its address, or the value itself when it has 1, 2 or 4 bytes) in EAX. false
// after reporting an operator, a parenthesis or a string literal in its place (47) or a value of
// another type (46).
bool TCompiler::ParseAggregateValue() {
    switch (Token) {
    case tAnd:
    case tNot:
    case tTilde:
    case tInc:
    case tDec:
    case tLParen:
    case tLiteral: ReportError(TCompileError::IllegalStructOperation); return false;
    default: break;
    }
    if (ParseExpression() == vAggregate) return true;
    if (!ErrorFlag) ReportError(TCompileError::StructExpected);
    return false;
}

// A variable, its designator chain, and a postfix ++ or --.
// printItem: the operand is the first of a print item, whose place's type (a char, a char
// pointer) chooses how the item prints.
TValueKind TCompiler::ParseVariableOperand(int entry, bool printItem) {
    const TNameTabelleEintrag& e = S.Names[entry];
    if (e.Kind != kKindVariable) {
        ReportError(TCompileError::VariableNotDefined);
        return vInt;
    }
    if (!FloatMode && e.VarType == kTypeFloat && !e.IsPointer) return ParseFloatRelation();
    NextToken();
    TDesignator d;
    if (!ParseDesignator(entry, d)) return vInt;
    if (d.Method >= 0) return ParseCall(d.Method, true);
    if (d.StringChar) return vInt;
    if (d.Type.Signature >= 0 && !d.Type.IsArray) { // a function pointer: its value, or a call
        LoadValue(d.Place, d.Type);
        if (Token == tLParen) return CallThroughPointer(d.Type.Signature);
        PendingSignature = d.Type.Signature;
        return vInt;
    }
    if (printItem && (d.Type.VarType == kTypeUChar || d.Type.VarType == kTypeChar)) {
        if (d.Type.IsPointer)
            LastCharPointer = true;
        else if (!d.Type.IsArray)
            LastChar = true;
    }
    MarkSigned(d.Type);
    LoadValue(d.Place, d.Type);
    const TValueKind v = ValueOf(d.Type);
    if (v == vString) { // a string value is a reference its consumer owns
        G.PushArg(4);
        G.CallRoutine(kRoutineStringIncrease);
    }
    if (Token == tInc || Token == tDec) {
        const bool up = Token == tInc;
        NextToken();
        if (v == vFloat) {
            G.PushEax();
            G.FloatStep(up);
            G.Store(d.Place, 4);
            G.PopEax();
        } else if (v != vInt || (d.Type.IsArray && !d.Type.IsPointer)) {
            ReportError(TCompileError::WrongType);
        } else {
            const int32_t step = d.Type.IsPointer ? ElementSize(d.Type) : 1;
            G.AddToPlace(d.Place, d.Type.IsPointer ? 4 : ScalarSize(d.Type.VarType), up ? step : -step);
        }
    }
    return v;
}

// ++x / --x as an operand: changed in place, then read
TValueKind TCompiler::ParsePrefixStep() {
    const bool up = Token == tInc;
    NextToken();
    if (Token != tIdent || SymbolIndex < 0 || S.Names[SymbolIndex].Kind != kKindVariable) {
        ReportError(Token == tIdent ? TCompileError::VariableNotDefined : TCompileError::ExpressionError);
        return vInt;
    }
    const int entry = SymbolIndex;
    NextToken();
    TDesignator d;
    if (!ParseDesignator(entry, d)) return vInt;
    const TValueKind v = ValueOf(d.Type);
    if (v == vFloat) {
        LoadValue(d.Place, d.Type);
        G.FloatStep(up);
        G.Store(d.Place, 4);
        return vFloat;
    }
    if (v != vInt || d.Method >= 0 || d.StringChar) {
        ReportError(v == vString ? TCompileError::IllegalStringOperation : TCompileError::WrongType);
        return vInt;
    }
    const int32_t step = d.Type.IsPointer ? ElementSize(d.Type) : 1;
    G.AddToPlace(d.Place, d.Type.IsPointer ? 4 : ScalarSize(d.Type.VarType), up ? step : -step);
    MarkSigned(d.Type);
    LoadValue(d.Place, d.Type);
    return v;
}

// * designator: the value a pointer points to
TValueKind TCompiler::ParseDereference() {
    NextToken();
    if (Token == tLParen) { // *(expression): a 32-bit value at that address
        NextToken();
        ParseNestedExpression();
        Expect(tRParen, TCompileError::RParenExpected);
        G.E.mov(EAX, dword_ptr(mem(RAX)));
        return vInt;
    }
    if (Token != tIdent || SymbolIndex < 0 || S.Names[SymbolIndex].Kind != kKindVariable) {
        ReportError(Token == tIdent ? TCompileError::VariableNotDefined : TCompileError::ExpressionError);
        return vInt;
    }
    const int entry = SymbolIndex;
    NextToken();
    TDesignator d;
    if (!ParseDesignator(entry, d)) return vInt;
    if (!d.Dereferenced && d.Type.Signature >= 0 && !d.Type.IsArray) { // *p of a function pointer is p
        LoadValue(d.Place, d.Type);
        PendingSignature = d.Type.Signature;
        return vInt;
    }
    if (!d.Dereferenced) {
        if (!d.Type.IsPointer) {
            ReportError(TCompileError::WrongType);
            return vInt;
        }
        Dereference(d);
    }
    MarkSigned(d.Type);
    LoadValue(d.Place, d.Type);
    return ValueOf(d.Type);
}

// & designator | & function
TValueKind TCompiler::ParseAddressOf() {
    NextToken();
    if (FloatMode) {
        ReportError(TCompileError::FloatTypeExpected);
        return vInt;
    }
    if (Token == tFunction) {
        G.MovEaxLabel(S.Names[SymbolIndex].AsmLabel);
        NextToken();
        return vInt;
    }
    if (Token != tIdent || SymbolIndex < 0 || S.Names[SymbolIndex].Kind != kKindVariable) {
        ReportError(Token == tIdent ? TCompileError::VariableNotDefined : TCompileError::ExpressionError);
        return vInt;
    }
    const int entry = SymbolIndex;
    NextToken();
    TDesignator d;
    if (!ParseDesignator(entry, d)) return vInt;
    G.LoadAddress(d.Place);
    return vInt;
}

// sizeof ( type | [*|&] name )
TValueKind TCompiler::ParseSizeof() {
    NextToken();
    if (!Accept(tLParen)) {
        ReportError(TCompileError::LParenExpected);
        return vInt;
    }
    int32_t size = -1;
    const bool star = Accept(tStar);
    const bool amp = !star && Accept(tAnd);
    switch (Token) {
    case tShortint: size = 2; break;
    case tChar:
    case tByte: size = 1; break;
    case tVoid:
    case tFloat:
    case tInt:
    case tString: size = 4; break;
    case tIdent: {
        const int type = S.FindType(TokenText);
        if (type >= 0) {
            size = S.Types[type].Size;
        } else if (SymbolIndex >= 0 && S.Names[SymbolIndex].Kind == kKindVariable) {
            const TNameTabelleEintrag& e = S.Names[SymbolIndex];
            TTypeInfo t{e.VarType, e.TypeIndex, false, e.IsArray, e.ArrayLength};
            const int32_t element = ElementSize(t);
            if (amp)
                size = 4;
            else if (e.IsPointer && !star)
                size = 4;
            else
                size = element * (e.IsArray && (star || !e.IsPointer) ? e.ArrayLength : 1);
            if (e.IsPointer && star) size = element * (e.IsArray ? e.ArrayLength : 1);
        }
        break;
    }
    default: break;
    }
    if (size < 0) {
        ReportError(TCompileError::IdentifierExpected);
        return vInt;
    }
    NextToken();
    Expect(tRParen, TCompileError::RParenExpected);
    G.E.mov(EAX, static_cast<uint32_t>(size));
    return vInt;
}

// ---------------------------------------------------------------- designators

void TCompiler::PlaceOfVariable(int entry, TPlace& place) {
    const TNameTabelleEintrag& e = S.Names[entry];
    place = TPlace{};
    switch (e.Storage) {
    case kStorageGlobal:
    case kStorageStatic:
        place.Base = TPlace::Global;
        place.Label = e.AsmLabel;
        break;
    case kStorageMember: { // a member reached by its bare name inside a method: through this
        if (CurrentFunction < 0) {
            ReportError(TCompileError::VariableNotDefined);
            break;
        }
        const TNameTabelleEintrag& f = S.Names[CurrentFunction];
        int self = -1;
        for (int p : f.Params)
            if (S.Names[p].Name == "this") self = p;
        if (self >= 0) G.E.mov(EBX, dword_ptr(mem(RBP, S.Names[self].FrameOffset)));
        place.Base = TPlace::Rbx;
        place.Offset = e.FieldOffset;
        break;
    }
    default:
        place.Base = TPlace::Frame;
        place.Offset = e.FrameOffset;
        break;
    }
}

// A pointer's value becomes the place: [RBX].
void TCompiler::Dereference(TDesignator& d) {
    G.LoadEbx(d.Place);
    d.Place = TPlace{TPlace::Rbx, {}, 0, false};
    d.Type.IsPointer = false;
    d.Type.IsArray = false;
    d.Dereferenced = true;
}

// name { [index] | . member | -> member }
bool TCompiler::ParseDesignator(int entry, TDesignator& d) {
    const TNameTabelleEintrag& e = S.Names[entry];
    d.Entry = entry;
    d.Type = TTypeInfo{e.VarType, e.TypeIndex, e.IsPointer, e.IsArray, e.ArrayLength, e.Signature};
    PlaceOfVariable(entry, d.Place);
    while (!Stop()) {
        if (Token == tLBracket) {
            NextToken();
            const bool viaRbx = d.Place.Base == TPlace::Rbx;
            if (d.Type.VarType == kTypeString && !d.Type.IsPointer && !d.Type.IsArray) {
                // s[i]: the character through charat (an assignment target uses charpointerat)
                d.StringChar = true;
                if (viaRbx) G.Push(RBX);
                ParseNestedExpression();
                if (viaRbx) G.Pop(RBX);
                Expect(tRBracket, TCompileError::RBracketExpected);
                return true;
            }
            if (d.Type.IsPointer) { // T *p[N]: the i-th T at the pointer
                if (viaRbx) G.Push(RBX);
                ParseNestedExpression();
                if (!Accept(tRBracket)) {
                    ReportError(TCompileError::RBracketExpected);
                    return false;
                }
                if (d.Type.IsArray && d.Type.ArrayLength > 0)
                    G.TrapUnlessEaxBelow(uint32_t(d.Type.ArrayLength), kTrapIndex);
                G.ScaleEax(ElementSize(d.Type));
                if (viaRbx) G.Pop(RBX);
                G.E.mov(EDX, EAX);
                G.LoadEbx(d.Place);
                G.E.add(EBX, EDX);
                d.Place = TPlace{TPlace::Rbx, {}, 0, false};
                d.Type.IsPointer = false;
                d.Type.IsArray = false;
                d.Dereferenced = true;
                continue;
            }
            if (!d.Type.IsArray) {
                ReportError(TCompileError::NotAnArray);
                return false;
            }
            if (viaRbx || d.Place.IndexInEcx) {
                G.ToRbx(d.Place);
                G.Push(RBX);
                ParseNestedExpression();
                G.ScaleEax(ElementSize(d.Type));
                G.Pop(RBX);
                G.E.add(EBX, EAX);
            } else {
                ParseNestedExpression();
                G.ScaleEax(ElementSize(d.Type));
                G.E.mov(ECX, EAX);
                d.Place.IndexInEcx = true;
            }
            if (!Accept(tRBracket)) {
                ReportError(TCompileError::RBracketExpected);
                return false;
            }
            d.Type.IsArray = false;
            continue;
        }
        if (Token == tDot || Token == tArrow) {
            if (d.Type.VarType != kTypeAggregate || (d.Type.IsArray && !d.Type.IsPointer)) {
                ReportError(TCompileError::NoStruct);
                return false;
            }
            NextToken();
            if (d.Type.IsPointer)
                Dereference(d);
            else if (d.Place.IndexInEcx)
                G.ToRbx(d.Place);
            const std::string name = TokenText;
            const int ti = d.Type.TypeIndex;
            int member = S.FindMember(ti, name);
            if (member >= 0 && S.Names[member].Kind == kKindFunction) member = -1; // prototypes
            if (member < 0) {
                // a method: the type's own, else the bases' from the last listed to the first
                int method = S.FindIn(name, S.Types[ti].Name, "");
                int32_t adjust = 0;
                for (size_t b = S.Types[ti].Bases.size(); method < 0 && b-- > 0;) {
                    method = S.FindIn(name, S.Types[S.Types[ti].Bases[b]].Name, "");
                    adjust = S.Types[ti].BaseOffsets[b];
                }
                if (method < 0 || S.Names[method].Kind != kKindFunction) {
                    ReportError(TCompileError::VariableNotDefined);
                    return false;
                }
                d.Place.Offset += adjust;
                G.LoadAddress(d.Place);
                d.Method = method;
                NextToken();
                return true;
            }
            const TNameTabelleEintrag& m = S.Names[member];
            d.Place.Offset += m.FieldOffset;
            d.Type = TTypeInfo{m.VarType, m.TypeIndex, m.IsPointer, m.IsArray, m.ArrayLength, m.Signature};
            d.Entry = member;
            NextToken();
            continue;
        }
        break;
    }
    return true;
}

// ---------------------------------------------------------------- float mode

void TCompiler::ParseFloatExpression() {
    const TValueKind v = ParseFloatRelation();
    if (v == vInt) G.IntToFloat();
}

// float relation = float simple [ relop float simple | ? ... ]
TValueKind TCompiler::ParseFloatRelation() {
    const bool saved = FloatMode;
    FloatMode = true;
    ParseFloatSimple();
    TValueKind v = vFloat;
    TCond c;
    if (!Stop() && IsRelation(Token, c)) {
        NextToken();
        G.PushEax();
        ParseFloatSimple();
        G.FloatCompare(c);
        v = vInt;
    } else if (!Stop() && Token == tQuestion) {
        v = ParseConditional(vFloat);
    }
    FloatMode = saved;
    return v;
}

// [-] float term { (+|-) float term }
void TCompiler::ParseFloatSimple() {
    if (Token == tMinus || Token == tPlus) {
        const bool minus = Token == tMinus;
        NextToken();
        if (minus) {
            G.E.xor_(EAX, EAX);
            G.PushEax();
            ParseFloatTerm();
            G.FloatBinary(TCodeGen::OpSub);
        } else {
            ParseFloatTerm();
        }
    } else {
        ParseFloatTerm();
    }
    while (!Stop() && (Token == tPlus || Token == tMinus)) {
        const bool minus = Token == tMinus;
        NextToken();
        G.PushEax();
        ParseFloatTerm();
        G.FloatBinary(minus ? TCodeGen::OpSub : TCodeGen::OpAdd);
    }
}

// float operand { (* | /) float operand }
void TCompiler::ParseFloatTerm() {
    ParseFloatOperand();
    while (!Stop() && IsTermOperator(Token)) {
        if (Token != tStar && Token != tSlash) {
            ReportError(TCompileError::InvalidFloatOperation);
            return;
        }
        const bool multiply = Token == tStar;
        NextToken();
        G.PushEax();
        ParseFloatOperand();
        G.FloatBinary(multiply ? TCodeGen::OpMul : TCodeGen::OpDiv);
    }
}

// The value of a float target: an integer converts, anything but a float is error 33.
void TCompiler::ConvertToFloat(TValueKind v) {
    if (v == vInt)
        G.IntToFloat();
    else if (v != vFloat)
        ReportError(TCompileError::WrongType);
}

// An operand converted to a float.
void TCompiler::ParseFloatOperand() {
    switch (Token) {
    case tNumber:
        G.LoadConstant(FloatBits(static_cast<float>(static_cast<int32_t>(IntValue))));
        NextToken();
        return;
    case tConstant:
        G.LoadConstant(FloatBits(static_cast<float>(S.Names[SymbolIndex].Value)));
        NextToken();
        return;
    case tLiteral:
    case tAnd: ReportError(TCompileError::FloatTypeExpected); return;
    default: break;
    }
    ConvertToFloat(ParseOperand());
}

// ---------------------------------------------------------------- string mode

// Releases the string references on the stack top (count n), keeping EAX.
static void ReleaseStacked(TCodeGen& g, int n) {
    for (int i = 0; i < n; ++i) {
        g.PopEbx();
        g.PushEax();
        g.E.mov(EAX, EBX);
        g.PushArg(4);
        g.CallRoutine(kRoutineStringDecrease);
        g.PopEax();
    }
}

// string expression = string operand { + string operand }
void TCompiler::ParseStringExpression() {
    const TEvalState saved = SaveState();
    StringMode = true;
    ParseStringTerm();
    while (!Stop() && (Token == tPlus || Token == tMinus || IsTermOperator(Token))) {
        if (Token != tPlus) {
            ReportError(TCompileError::IllegalStringOperation);
            break;
        }
        NextToken();
        G.PushEax();
        ParseStringTerm();
        // left on the stack, right in EAX: both stay counted until the concatenation is made
        G.PopEbx();
        G.Push(RBX);
        G.PushEax();
        G.E.xor_(ECX, ECX);
        G.CallStub(kStubStrConcat);
        ReleaseStacked(G, 2);
    }
    RestoreState(saved);
}

// string expression [ relop string expression ]: a comparison gives 0 or 1
TValueKind TCompiler::ParseStringRelation() {
    ParseStringExpression();
    TCond c;
    if (Stop() || !IsRelation(Token, c)) return vString;
    NextToken();
    G.PushEax();
    ParseStringExpression();
    G.PopEbx(); // left
    G.Push(RBX);
    G.PushEax();
    G.E.xchg(EAX, EBX); // EAX left, EBX right
    G.CallStub(kStubStrCompare);
    if (c == TCond::E || c == TCond::NE)
        G.E.test(EAX, EAX);
    else
        G.E.cmp(EAX, 0);
    G.E.setcc(c, AL);
    G.E.and_(EAX, 0xFF);
    ReleaseStacked(G, 2);
    return vInt;
}

void TCompiler::ParseStringTerm() {
    ParseStringOperand();
}

// A string reference the expression owns: literals are constants, variables are counted once more,
// characters become one-character strings.
void TCompiler::ParseStringOperand() {
    const TNestingLevel level{Nesting};
    if (!Enter()) return;
    switch (Token) {
    case tLiteral:
        G.StringLiteral(LiteralText);
        NextToken();
        return;
    case tNumber:
    case tConstant:
    case tFloatNumber: ReportError(TCompileError::StringExpected); return;
    case tNot:
    case tTilde:
    case tInc:
    case tDec: ReportError(TCompileError::IllegalStringOperation); return;
    case tLParen:
        NextToken();
        ParseStringExpression();
        Expect(tRParen, TCompileError::RParenExpected);
        return;
    case tInherited:
        if (ParseInheritedCall() != vString && !ErrorFlag) ReportError(TCompileError::StringTypeExpected);
        return;
    case tFunction: {
        const TNameTabelleEintrag& f = S.Names[SymbolIndex];
        const bool isChar = f.VarType == kTypeChar && !f.IsPointer;
        if ((f.VarType != kTypeString || f.IsPointer) && !isChar) {
            ReportError(TCompileError::StringTypeExpected);
            return;
        }
        ParseCall(SymbolIndex, false);
        if (isChar) G.CallStub(kStubStrCharConvert);
        return;
    }
    case tIdent: {
        if (SymbolIndex < 0 || S.Names[SymbolIndex].Kind != kKindVariable) {
            ReportError(TCompileError::VariableNotDefined);
            return;
        }
        const int entry = SymbolIndex;
        NextToken();
        TDesignator d;
        if (!ParseDesignator(entry, d)) return;
        if (d.Method >= 0) {
            const TNameTabelleEintrag& f = S.Names[d.Method];
            if (f.VarType != kTypeString || f.IsPointer) {
                ReportError(TCompileError::StringTypeExpected);
                return;
            }
            ParseCall(d.Method, true);
            return;
        }
        if (d.Type.Signature >= 0 && !d.Type.IsArray && Token == tLParen) {
            const TNameTabelleEintrag& f = S.Names[d.Type.Signature];
            const bool isChar = f.VarType == kTypeChar && !f.IsPointer;
            if ((f.VarType != kTypeString || f.IsPointer) && !isChar) {
                ReportError(TCompileError::StringTypeExpected);
                return;
            }
            LoadValue(d.Place, d.Type);
            CallThroughPointer(d.Type.Signature);
            if (isChar) G.CallStub(kStubStrCharConvert);
            return;
        }
        if (d.StringChar) { // charat(s, i) as a one-character string
            G.PushEax();
            LoadValue(d.Place, TTypeInfo{kTypeString});
            G.PushArg(4);
            G.E.mov(EAX, dword_ptr(mem(RSP, 4)));
            G.PushArg(4);
            G.CallRoutine(kRoutineCharAt);
            G.PopEbx();
            G.CallStub(kStubStrCharConvert);
            return;
        }
        if (!d.Type.IsPointer && !d.Type.IsArray && d.Type.VarType == kTypeString) {
            LoadValue(d.Place, d.Type);
            const uint32_t count = G.Here();
            G.PushArg(4);
            G.CallRoutine(kRoutineStringIncrease);
            G.NoteStringCount(count);
            return;
        }
        if (!d.Type.IsPointer && !d.Type.IsArray && d.Type.VarType == kTypeChar) {
            LoadValue(d.Place, d.Type);
            G.CallStub(kStubStrCharConvert);
            return;
        }
        ReportError(TCompileError::StringTypeExpected);
        return;
    }
    default: ReportError(TCompileError::ExpressionError); return;
    }
}
