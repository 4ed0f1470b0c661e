// Statements and the program's top level. Jump targets are "GL@" labels; break and continue go to
// the innermost level of the loop stack (a function body's level is its exit).
#include "script/compiler/compiler.h"
#include "script/engine/script_faults.h"

using namespace x64;

void TCompiler::PushLoop(const std::string& breakLabel, const std::string& continueLabel) {
    Loops.emplace_back(breakLabel, continueLabel);
}
void TCompiler::PopLoop() {
    if (Loops.size() > 1) Loops.pop_back();
}

// ; or } must follow (the } stays for the enclosing block)
void TCompiler::EndStatement(bool requireSemicolon) {
    if (!requireSemicolon || ErrorFlag) return;
    if (Accept(tSemicolon) || Token == tRBrace || AtEnd) return;
    ReportError(TCompileError::SemicolonExpected);
}

// program = { declaration | type definition | enum | statement }
void TCompiler::ParseProgram() {
    while (!Stop()) {
        const TBalanceCheck balance(G, ErrorFlag);
        if (Accept(tSemicolon)) continue;
        if (IsTypeStart()) {
            G.MarkLine(TokenStart);
            ParseDeclaration(true);
            if (!Stop() && !Accept(tSemicolon) && Token != tRBrace) {
                // a function with a body needs no ';'
                if (!EndedWithBody && !ErrorFlag) ReportError(TCompileError::SemicolonExpected);
            }
            continue;
        }
        ParseStatement(true);
    }
}

void TCompiler::ParseStatement(bool requireSemicolon) {
    if (Stop()) return; // no new construct after an error
    const TBalanceCheck balance(G, ErrorFlag);
    G.MarkLine(TokenStart);
    const TNestingLevel level{Nesting};
    if (!Enter()) return;
    switch (Token) {
    case tIdent:
        if (IsTypeStart()) {
            ParseDeclaration(CurrentFunction < 0);
            return EndStatement(requireSemicolon);
        }
        [[fallthrough]];
    case tFunction:
    case tStar: ParseAssignmentOrCall(); return EndStatement(requireSemicolon);
    case tSemicolon: NextToken(); return;
    case tLParen: { // ( *p ) ( arguments ): a call through a function pointer, its result unused
        const int calls = PointerCalls;
        const TValueKind v = ParseOperand();
        if (PointerCalls == calls && !ErrorFlag) return ReportError(TCompileError::UnknownError);
        DiscardResult(v);
        return EndStatement(requireSemicolon);
    }
    case tLBrace: return ParseBlock();
    case tIf: return ParseIf();
    case tWhile: return ParseWhile();
    case tDo: return ParseDo();
    case tFor: return ParseFor();
    case tSwitch: return ParseSwitch();
    case tPrintf:
    case tPrint: ParsePrint(); return EndStatement(requireSemicolon);
    case tShortint:
    case tVoid:
    case tChar:
    case tFloat:
    case tInt:
    case tByte:
    case tUnsigned:
    case tSigned:
    case tString:
    case tStatic:
    case tNative:
    case tImport:
    case tStdcall:
        ParseDeclaration(CurrentFunction < 0);
        if (EndedWithBody) return;
        return EndStatement(requireSemicolon);
    case tStruct:
    case tUnion:
    case tObject:
    case tPacked: {
        const bool isObject = Token == tObject;
        ParseTypeDefinition(CurrentFunction < 0);
        if (isObject) return;
        return EndStatement(requireSemicolon);
    }
    case tEnum: return ParseEnum();
    case tBreak:
    case tContinue: {
        const bool isBreak = Token == tBreak;
        G.Jmp(isBreak ? Loops.back().first : Loops.back().second);
        NextToken();
        return EndStatement(requireSemicolon);
    }
    case tReturn: ParseReturn(); return EndStatement(requireSemicolon);
    case tGoto: ParseGoto(); return EndStatement(requireSemicolon);
    case tLabelDef: return ParseLabelDefinition();
    case tInherited: DiscardResult(ParseInheritedCall()); return EndStatement(requireSemicolon);
    case tAsm: return ParseAsm();
    case tOutputblock: ParseOutputBlock(); return EndStatement(requireSemicolon);
    case tSizeof: ParseSizeof(); return EndStatement(requireSemicolon);
    case tBreakpoint:
        if (Input.DebugMode) G.E.int3();
        NextToken();
        return EndStatement(requireSemicolon);
    default: ReportError(TCompileError::UnknownError); return;
    }
}

// block = { { statement } }
void TCompiler::ParseBlock() {
    NextToken();
    while (!Stop() && Token != tRBrace)
        ParseStatement(true);
    Accept(tRBrace);
}

// ( condition ): an integer expression tested for non-zero
static void ConditionJump(TCodeGen& g, const std::string& target) {
    g.JumpIfFalse(target);
}

// if ( condition ) statement [ else statement ]
void TCompiler::ParseIf() {
    NextToken();
    if (!Accept(tLParen)) return ReportError(TCompileError::LParenExpected);
    SignedArithmetic = CharPointerContext = false;
    if (Token != tRParen) ParseExpression();
    Expect(tRParen, TCompileError::RParenExpected);
    const std::string otherwise = G.NewLabel();
    ConditionJump(G, otherwise);
    ParseStatement(true);
    if (Token == tElse) {
        NextToken();
        const std::string done = G.NewLabel();
        G.Jmp(done);
        G.MarkLabel(otherwise);
        ParseStatement(true);
        G.MarkLabel(done);
    } else {
        G.MarkLabel(otherwise);
    }
}

// while ( condition ) statement
void TCompiler::ParseWhile() {
    NextToken();
    const std::string top = G.NewLabel(), out = G.NewLabel(), exit = G.NewLabel();
    PushLoop(exit, top);
    G.MarkLabel(top);
    if (!Accept(tLParen)) {
        ReportError(TCompileError::LParenExpected);
        return PopLoop();
    }
    SignedArithmetic = CharPointerContext = false;
    if (Token != tRParen) ParseExpression();
    Expect(tRParen, TCompileError::RParenExpected);
    ConditionJump(G, out);
    ParseStatement(true);
    G.Jmp(top);
    G.MarkLabel(out);
    G.MarkLabel(exit);
    PopLoop();
}

// do statement while ( condition ) ;
void TCompiler::ParseDo() {
    NextToken();
    const std::string top = G.NewLabel(), cont = G.NewLabel(), out = G.NewLabel(), exit = G.NewLabel();
    PushLoop(exit, cont);
    G.MarkLabel(top);
    ParseStatement(false);
    if (!Stop() && !Accept(tWhile)) ReportError(TCompileError::WhileExpected);
    if (!Stop()) {
        G.MarkLabel(cont);
        if (!Accept(tLParen)) {
            ReportError(TCompileError::LParenExpected);
        } else {
            SignedArithmetic = CharPointerContext = false;
            if (Token != tRParen) ParseExpression();
            Expect(tRParen, TCompileError::RParenExpected);
            ConditionJump(G, out);
            G.Jmp(top);
            G.MarkLabel(out);
            if (!ErrorFlag && !Accept(tSemicolon)) ReportError(TCompileError::SemicolonExpected);
        }
    }
    G.MarkLabel(exit);
    PopLoop();
}

// for ( init {, init} ; [condition] ; step {, step} ) statement
void TCompiler::ParseFor() {
    NextToken();
    const std::string cond = G.NewLabel(), body = G.NewLabel(), step = G.NewLabel(), back = G.NewLabel(),
                      out = G.NewLabel(), exit = G.NewLabel();
    PushLoop(exit, step);
    if (!Accept(tLParen)) {
        ReportError(TCompileError::LParenExpected);
        return PopLoop();
    }
    while (!Stop() && Token != tSemicolon) {
        ParseStatement(false);
        if (!Accept(tComma)) break;
    }
    if (!Stop() && !Accept(tSemicolon)) ReportError(TCompileError::SemicolonExpected);
    G.MarkLabel(cond);
    if (!Stop() && Token != tSemicolon) {
        SignedArithmetic = CharPointerContext = false;
        ParseExpression();
        ConditionJump(G, out);
    }
    if (!Stop() && !Accept(tSemicolon)) ReportError(TCompileError::SemicolonExpected);
    G.Jmp(body);
    G.MarkLabel(step);
    while (!Stop() && Token != tRParen) {
        ParseStatement(false);
        if (!Accept(tComma)) break;
    }
    if (!Stop() && !Accept(tRParen)) ReportError(TCompileError::RParenExpected);
    G.Jmp(back);
    G.MarkLabel(body);
    if (!Stop()) ParseStatement(true);
    G.Jmp(step);
    G.MarkLabel(back);
    G.Jmp(cond);
    G.MarkLabel(out);
    G.MarkLabel(exit);
    PopLoop();
}

// switch ( value ) { case value : statements ... [default : statements] }
// The value is kept in a hidden variable, so break, continue and return leave no stack behind.
void TCompiler::ParseSwitch() {
    NextToken();
    if (!Accept(tLParen)) return ReportError(TCompileError::LParenExpected);
    SignedArithmetic = CharPointerContext = false;
    ParseExpression();
    Expect(tRParen, TCompileError::RParenExpected);
    if (ErrorFlag) return;
    const int value = HiddenVariable("?SWITCH" + G.NewLabel(), TTypeInfo{kTypeInt});
    TPlace place;
    PlaceOfVariable(value, place);
    G.Store(place, 4);
    if (!Accept(tLBrace)) return ReportError(TCompileError::LBraceExpected);
    if (Token != tCase && Token != tDefault) return ReportError(TCompileError::CaseExpected);
    const std::string exit = G.NewLabel();
    PushLoop(exit, Loops.back().second);
    std::string nextBody = G.NewLabel();
    while (!Stop()) {
        if (Token == tCase) {
            NextToken();
            const std::string nextTest = G.NewLabel();
            ParseNestedExpression();
            G.E.cmp(EAX, dword_ptr(G.Address(place)));
            G.Fix(place);
            G.Jcc(TCond::NE, nextTest);
            if (!Accept(tColon)) {
                ReportError(TCompileError::ColonExpected);
                break;
            }
            G.MarkLabel(nextBody);
            nextBody = G.NewLabel();
            while (!Stop() && Token != tCase && Token != tDefault && Token != tRBrace)
                ParseStatement(true);
            G.Jmp(nextBody); // fall through into the next item's statements
            G.MarkLabel(nextTest);
            if (Token == tRBrace) {
                NextToken();
                break;
            }
        } else if (Token == tDefault) {
            NextToken();
            if (!Accept(tColon)) {
                ReportError(TCompileError::ColonExpected);
                break;
            }
            G.MarkLabel(nextBody);
            nextBody = G.NewLabel();
            while (!Stop() && Token != tCase && Token != tDefault && Token != tRBrace)
                ParseStatement(true);
            NextToken(); // the closing brace, whatever it is
            break;
        } else {
            ReportError(TCompileError::CaseExpected);
            break;
        }
    }
    G.MarkLabel(nextBody);
    G.MarkLabel(exit);
    PopLoop();
}

// return [ expression ]
void TCompiler::ParseReturn() {
    NextToken();
    const bool hasValue = Token != tSemicolon && Token != tRBrace && !AtEnd;
    if (CurrentFunction < 0) {
        if (hasValue) ParseExpression();
        G.Jmp("C_exit");
        return;
    }
    const TNameTabelleEintrag f = S.Names[CurrentFunction];
    if (hasValue) {
        FloatMode = StringMode = false;
        CharPointerContext = false;
        if (f.VarType == kTypeString && !f.IsPointer) {
            ParseStringExpression();
            G.CallStub(kStubStrUnique);
        } else if (f.VarType == kTypeAggregate && !f.IsPointer) {
            if (!ParseAggregateValue()) return;
            G.E.mov(EBX, EAX);
            G.E.mov(EAX, dword_ptr(mem(RBP, S.Names[f.Params.back()].FrameOffset)));
            CopyAggregate(TTypeInfo{kTypeAggregate, f.TypeIndex});
        } else if (f.VarType == kTypeFloat && !f.IsPointer) {
            ConvertToFloat(ParseExpression());
        } else {
            SignedArithmetic = !f.IsPointer && IsSignedType(f.VarType);
            CharPointerContext = (f.VarType == kTypeChar || f.VarType == kTypeUChar) && f.IsPointer;
            if (ParseExpression() != vInt) ReportError(TCompileError::WrongType);
        }
    }
    G.Jmp(ReturnLabel);
}

// goto label  (labels are defined before they are used)
void TCompiler::ParseGoto() {
    NextToken();
    if (Token != tLabel) return;
    const std::string function = CurrentFunction >= 0 ? S.Names[CurrentFunction].Name : "";
    const std::string internal = "UL!" + function + "@" + TokenText;
    const bool found = UserLabels.count(internal) != 0;
    NextToken();
    if (!found) return ReportError(TCompileError::LabelNotFound);
    G.Jmp(internal);
}

// printf|print|echo ( item {, item} )
void TCompiler::ParsePrint() {
    NextToken();
    if (!Accept(tLParen)) return ReportError(TCompileError::LParenExpected);
    while (!Stop()) {
        const TEvalState saved = SaveState();
        FloatMode = StringMode = SignedArithmetic = CharPointerContext = false;
        LastCharPointer = LastChar = false;
        TValueKind v;
        if (Token == tLiteral || StartsString()) {
            v = ParseStringRelation();
        } else {
            PrintProbe = true;
            v = ParseExpression();
            PrintProbe = false;
        }
        switch (v) {
        case vString:
            G.PushEax();
            G.CallStub(kStubPrintString);
            G.PopEax();
            G.PushArg(4);
            G.CallRoutine(kRoutineStringDecrease);
            break;
        case vFloat: G.CallStub(kStubPrintFloat); break;
        case vAggregate: ReportError(TCompileError::IllegalStructOperation); break;
        default:
            G.CallStub(LastCharPointer    ? kStubPrintPCharString
                       : LastChar         ? kStubPrintChar
                       : SignedArithmetic ? kStubWriteNumSigned
                                          : kStubWriteNumUnsigned);
            break;
        }
        RestoreState(saved);
        if (!Accept(tComma)) break;
    }
    Expect(tRParen, TCompileError::RParenExpected);
}

// outputblock ( n )
void TCompiler::ParseOutputBlock() {
    NextToken();
    if (!Accept(tLParen)) return ReportError(TCompileError::LParenExpected);
    FloatMode = StringMode = CharPointerContext = false;
    SignedArithmetic = true;
    ParseExpression();
    Expect(tRParen, TCompileError::RParenExpected);
    G.CallStub(kStubOutputBlock);
}

// asm { text }: skipped up to the first '}'
void TCompiler::ParseAsm() {
    while (!AtEnd &&
           (CurrentChar == ' ' || CurrentChar == '\t' || CurrentChar == '\r' || CurrentChar == '\n'))
        NextChar();
    if (!AtEnd && CurrentChar == '{') {
        while (!AtEnd && CurrentChar != '}')
            NextChar();
        NextChar();
    }
    NextToken();
}

// The target of an assignment statement, then = expression, op= expression, ++, -- or ? s : s;
// a function name starts a call statement.
void TCompiler::ParseAssignmentOrCall() {
    const bool star = Accept(tStar);
    if (Token == tFunction && !star) {
        const TNameTabelleEintrag& f = S.Names[SymbolIndex];
        if (f.IsPointer) { // a function returning a pointer is called inside expressions
            NextToken();
            ReportError(TCompileError::AssignExpected);
            return;
        }
        DiscardResult(ParseCall(SymbolIndex, false));
        return;
    }
    if (Token != tIdent || SymbolIndex < 0 || S.Names[SymbolIndex].Kind != kKindVariable) {
        ReportError(Token == tIdent ? TCompileError::VariableNotDefined : TCompileError::UnknownError);
        return;
    }
    const int entry = SymbolIndex;
    NextToken();
    TDesignator d;
    if (!ParseDesignator(entry, d)) return;
    if (d.Method >= 0) {
        DiscardResult(ParseCall(d.Method, true));
        return;
    }
    if (d.Type.Signature >= 0 && !d.Type.IsArray && !star && Token == tLParen) {
        LoadValue(d.Place, d.Type);
        DiscardResult(CallThroughPointer(d.Type.Signature));
        return;
    }
    if (star && !d.Dereferenced) {
        if (!d.Type.IsPointer) {
            ReportError(TCompileError::WrongType);
            return;
        }
        Dereference(d);
    }
    if (d.StringChar) { // s[i] = c through charpointerat
        G.PushEax();
        LoadValue(d.Place, TTypeInfo{kTypeString});
        G.PushArg(4);
        G.E.mov(EAX, dword_ptr(mem(RSP, 4)));
        G.PushArg(4);
        G.CallRoutine(kRoutineCharPointerAt);
        G.TrapIfEaxZero(kTrapStringIndex); // no such character
        G.PopEbx();
        d.Place = TPlace{TPlace::Rbx, {}, 0, false};
        G.E.mov(EBX, EAX);
        d.Type = TTypeInfo{kTypeUChar};
        d.StringChar = false;
    }
    if (Token == tAssign) {
        NextToken();
        return ParseAssignment(d);
    }
    switch (Token) {
    case tOr:
    case tPlus:
    case tMinus:
    case tStar:
    case tSlash:
    case tPercent:
    case tAnd:
    case tShl:
    case tShr:
    case tXor: {
        const uint8_t op = Token;
        NextToken();
        if (Token != tAssign) return ReportError(TCompileError::AssignExpected);
        NextToken();
        return ParseCompoundAssignment(d, op);
    }
    case tInc:
    case tDec: {
        const bool up = Token == tInc;
        NextToken();
        const TValueKind v = ValueOf(d.Type);
        if (v == vFloat) {
            LoadValue(d.Place, d.Type);
            G.FloatStep(up);
            G.Store(d.Place, 4);
        } else if (v != vInt || (d.Type.IsArray && !d.Type.IsPointer)) {
            ReportError(v == vString ? TCompileError::IllegalStringOperation : TCompileError::WrongType);
        } else {
            const int32_t step = d.Type.IsPointer ? ElementSize(d.Type) : 1;
            G.AddToPlace(d.Place, d.Type.IsPointer ? 4 : ScalarSize(d.Type.VarType), up ? step : -step);
        }
        return;
    }
    case tQuestion: { // the target's value selects one of two statements
        NextToken();
        LoadValue(d.Place, d.Type);
        const std::string otherwise = G.NewLabel(), done = G.NewLabel();
        ConditionJump(G, otherwise);
        ParseStatement(false);
        G.Jmp(done);
        if (!Accept(tColon)) return ReportError(TCompileError::ColonExpected);
        G.MarkLabel(otherwise);
        ParseStatement(false);
        G.MarkLabel(done);
        return;
    }
    default: return ReportError(TCompileError::AssignExpected);
    }
}

// A call made for its effect: a string result is a reference the statement owns, released here.
void TCompiler::DiscardResult(TValueKind v) {
    if (v != vString || ErrorFlag) return;
    G.PushArg(4);
    G.CallRoutine(kRoutineStringDecrease);
}

// A place that later code could disturb (through RBX or ECX) is kept as an address on the stack
// while the right-hand side is computed.
static bool IsStable(const TPlace& p) {
    return p.Base != TPlace::Rbx && !p.IndexInEcx;
}

void TCompiler::ParseAssignment(TDesignator& d, bool initializer) {
    const TTypeInfo t = d.Type;
    const bool stable = IsStable(d.Place);
    if (!stable) {
        G.LoadAddress(d.Place);
        G.PushEax();
    }
    TPlace target = stable ? d.Place : TPlace{TPlace::Rbx, {}, 0, false};
    const TEvalState saved = SaveState();
    FloatMode = StringMode = SignedArithmetic = CharPointerContext = false;
    if (!t.IsPointer && !t.IsArray && t.VarType == kTypeString) {
        ParseStringExpression();
        if (!stable) G.E.mov(RBX, qword_ptr(mem(RSP)));
        G.PushEax();
        G.Load(target, 4, false); // the old value is released
        G.PushArg(4);
        G.CallRoutine(kRoutineStringDecrease);
        G.PopEax();
        if (!stable) G.PopEbx();
        G.Store(target, 4);
    } else if (!t.IsPointer && t.VarType == kTypeAggregate) {
        if (t.IsArray) ReportError(TCompileError::IllegalStructOperation);
        if (t.IsArray || !ParseAggregateValue()) {
            if (!stable) G.PopEbx();
        } else {
            G.E.mov(EBX, EAX);
            if (stable)
                G.LoadAddress(target);
            else
                G.PopEax();
            CopyAggregate(t);
        }
    } else if (!t.IsPointer && t.VarType == kTypeFloat) {
        if (initializer) {
            ConvertToFloat(ParseExpression());
        } else {
            ParseFloatExpression();
        }
        if (!stable) G.PopEbx();
        G.StoreFloat(target);
    } else {
        CharPointerContext = t.IsPointer && (t.VarType == kTypeChar || t.VarType == kTypeUChar);
        SignedArithmetic = !t.IsPointer && IsSignedType(t.VarType);
        FunctionValue = t.Signature >= 0 && !t.IsArray;
        const TValueKind v = ParseExpression();
        FunctionValue = false;
        if (v != vInt) ReportError(TCompileError::WrongType);
        if (!stable) G.PopEbx();
        G.Store(target, t.IsPointer || t.IsArray ? 4 : ScalarSize(t.VarType));
    }
    RestoreState(saved);
}

void TCompiler::ParseCompoundAssignment(TDesignator& d, uint8_t op) {
    const TTypeInfo t = d.Type;
    const bool stable = IsStable(d.Place);
    if (!stable) {
        G.LoadAddress(d.Place);
        G.PushEax();
        G.E.mov(EBX, EAX);
    }
    TPlace target = stable ? d.Place : TPlace{TPlace::Rbx, {}, 0, false};
    const TEvalState saved = SaveState();
    FloatMode = StringMode = SignedArithmetic = CharPointerContext = false;
    if (!t.IsPointer && t.VarType == kTypeString) {
        if (op != tPlus) {
            ReportError(TCompileError::IllegalStringOperation);
        } else {
            ParseStringExpression();
            // the appended string, released after; a literal is a constant with nothing to release
            const bool literal = G.LiteralAtEnd();
            const int32_t address = literal ? 0 : 8; // where the target's address waits
            if (!literal) G.PushEax();
            G.E.mov(EBX, EAX);
            if (stable) {
                G.Load(target, 4, false);
            } else {
                G.E.mov(RAX, qword_ptr(mem(RSP, address)));
                G.E.mov(EAX, dword_ptr(mem(RAX)));
            }
            G.CallStub(kStubStrSelfConcat);
            if (!stable) G.E.mov(RBX, qword_ptr(mem(RSP, address)));
            G.Store(target, 4);
            if (!literal) {
                G.PopEbx();
                G.PushEax();
                G.E.mov(EAX, EBX);
                G.PushArg(4);
                G.CallRoutine(kRoutineStringDecrease);
                G.PopEax();
            }
        }
        if (!stable) G.PopEbx();
    } else if (!t.IsPointer && t.VarType == kTypeAggregate) {
        ReportError(TCompileError::IllegalStructOperation);
    } else if (!t.IsPointer && t.VarType == kTypeFloat) {
        if (op != tPlus && op != tMinus && op != tStar && op != tSlash) {
            ReportError(TCompileError::InvalidFloatOperation);
        } else {
            G.Load(target, 4, false);
            G.PushEax();
            ParseFloatExpression();
            G.FloatBinary(op == tPlus    ? TCodeGen::OpAdd
                          : op == tMinus ? TCodeGen::OpSub
                          : op == tStar  ? TCodeGen::OpMul
                                         : TCodeGen::OpDiv);
            if (!stable) G.E.mov(RBX, qword_ptr(mem(RSP)));
            G.Store(target, 4);
        }
        if (!stable) G.PopEbx();
    } else {
        const int width = t.IsPointer ? 4 : ScalarSize(t.VarType);
        SignedArithmetic = !t.IsPointer && IsSignedType(t.VarType);
        if ((op == tPlus || op == tMinus) && Token == tNumber) {
            // x += constant: an add or sub of an immediate on the variable itself
            const uint32_t value = static_cast<uint32_t>(IntValue);
            NextToken();
            if (Token == tSemicolon || Token == tRBrace || Token == tComma || Token == tRParen || Stop()) {
                G.AddImmediate(target, width, static_cast<int32_t>(value), op == tMinus);
                if (!stable) G.PopEbx();
                RestoreState(saved);
                return;
            }
            G.Load(target, width, SignedArithmetic);
            G.PushEax();
            G.E.mov(EAX, value);
            OperandLoaded = true;
            if (ParseExpression() != vInt)
                ReportError(TCompileError::WrongType);
            else {
                CombineBinary(op, vInt, vInt);
                if (!stable) G.E.mov(RBX, qword_ptr(mem(RSP)));
                G.Store(target, width);
            }
            if (!stable) G.PopEbx();
            RestoreState(saved);
            return;
        }
        G.Load(target, width, SignedArithmetic);
        G.PushEax();
        const TValueKind v = ParseExpression();
        if (v != vInt) {
            ReportError(TCompileError::WrongType);
        } else {
            CombineBinary(op, vInt, vInt);
            if (!stable) G.E.mov(RBX, qword_ptr(mem(RSP)));
            G.Store(target, width);
        }
        if (!stable) G.PopEbx();
    }
    RestoreState(saved);
}

// inherited [ [Base.] name ( arguments ) ]: a base type's method on this; alone, the method of the
// same name with this method's own parameters
TValueKind TCompiler::ParseInheritedCall() {
    NextToken();
    if (CurrentFunction < 0 || !S.Names[CurrentFunction].IsMethod) {
        ReportError(TCompileError::OnlyInMethod);
        return vInt;
    }
    const TNameTabelleEintrag& f = S.Names[CurrentFunction];
    const int ti = S.FindType(f.Owner);
    std::string name = f.Name, only;
    if (Token == tIdent && S.FindType(TokenText) >= 0) {
        only = TokenText;
        NextToken();
        if (!Accept(tDot)) {
            ReportError(TCompileError::IdentifierExpected);
            return vInt;
        }
        if (Token != tIdent && Token != tFunction) {
            ReportError(TCompileError::IdentifierExpected);
            return vInt;
        }
        name = TokenText;
        NextToken();
    } else if (Token == tIdent || Token == tFunction) {
        name = TokenText;
        NextToken();
    }
    const TTypTabelleEintrag& type = S.Types[ti];
    int method = -1;
    int32_t adjust = 0;
    for (size_t b = type.Bases.size(); method < 0 && b-- > 0;) {
        const std::string& baseName = S.Types[type.Bases[b]].Name;
        if (!only.empty() && baseName != only) continue;
        method = S.FindIn(name, baseName, "");
        adjust = type.BaseOffsets[b];
    }
    if (method < 0) {
        ReportError(TCompileError::NoInheritedCall);
        return vInt;
    }
    int self = -1;
    for (int p : f.Params)
        if (S.Names[p].Name == "this") self = p;
    G.E.mov(EAX, dword_ptr(mem(RBP, S.Names[self].FrameOffset)));
    if (adjust) G.E.add(EAX, adjust);
    const TNameTabelleEintrag& m = S.Names[method];
    MarkSigned(TTypeInfo{m.VarType, m.TypeIndex, m.IsPointer});
    // inherited alone passes the method's own parameters on
    return ParseCall(method, true, -1, Token == tLParen ? -1 : CurrentFunction);
}

// Releases every string inside a value of type t at [RBX + offset].
void TCompiler::ReleaseStrings(const TTypeInfo& t, int32_t offset, TRoutine routine) {
    if (t.VarType == kTypeString) {
        G.E.mov(EAX, dword_ptr(mem(RBX, offset)));
        G.PushArg(4);
        G.CallRoutine(routine);
        return;
    }
    if (t.VarType != kTypeAggregate || t.TypeIndex < 0) return;
    for (int m : S.Types[t.TypeIndex].Members) {
        const TNameTabelleEintrag& e = S.Names[m];
        if (e.Kind != kKindVariable || e.IsPointer) continue;
        TTypeInfo mt{e.VarType, e.TypeIndex};
        if (!TypeHasStrings(mt)) continue;
        ReleaseEach(mt, offset + e.FieldOffset, e.IsArray ? e.ArrayLength : 1, ElementSize(mt), routine);
    }
}

// Releases the strings of `count` values of type t, `stride` bytes apart, from [RBX + offset]: one
// after another for a few, in a loop for more, so that a large string array does not cost code for
// each element (an array of millions of strings made gigabytes of code). RBX is kept.
void TCompiler::ReleaseEach(const TTypeInfo& t, int32_t offset, int32_t count, int32_t stride,
                            TRoutine routine) {
    constexpr int32_t kUnrolled = 16;
    if (count <= kUnrolled) {
        for (int32_t k = 0; k < count; ++k)
            ReleaseStrings(t, offset + k * stride, routine);
        return;
    }
    G.Push(RBX);
    G.E.lea(RBX, mem(RBX, offset));
    G.Push(count); // the loop counter, on the stack: natives keep RBX but not RCX or RDX
    const std::string top = G.NewLabel();
    G.MarkLabel(top);
    ReleaseStrings(t, 0, routine);
    G.E.add(RBX, stride);
    G.E.dec(dword_ptr(mem(RSP, 0)));
    G.Jcc(x64::NZ, top);
    G.Drop();
    G.Pop(RBX);
}

// A copy of an aggregate that holds strings releases the target's old strings and counts the
// copied ones once more, so both copies can be released later.
void TCompiler::CopyAggregate(const TTypeInfo& t) {
    const int32_t size = TypeSize(TTypeInfo{kTypeAggregate, t.TypeIndex});
    if (!TypeHasStrings(t)) return G.BlockCopy(size);
    G.PushEax();
    G.Push(RBX);
    G.E.mov(EBX, EAX);
    ReleaseStrings(t, 0);
    G.PopEbx();
    G.PopEax();
    G.BlockCopy(size);
    G.Push(RBX);
    G.E.mov(EBX, EAX);
    ReleaseStrings(t, 0, kRoutineStringIncrease);
    G.E.mov(EAX, EBX);
    G.PopEbx();
}
