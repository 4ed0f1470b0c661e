// Calls of script functions, methods, natives and imported routines: arguments in 4-byte slots (or
// exact sizes with AlignVariables off), pushed left to right or stored into a reserved area for
// stdcall; hidden this and result-buffer arguments last.
#include "script/compiler/compiler.h"
#include "script/engine/script_entry.h"

using namespace x64;

// Parses one argument for a parameter and leaves it in its slot.
// Natives that read their string arguments and return without running script code or keeping
// them (pos, charat, copy, length...): every native of the name must be such a built-in.
bool TCompiler::NativeOnlyReadsStrings(const std::string& name) const {
    bool any = false;
    for (const TNativeEntry& n : Tables.Natives) {
        if (n.Name != name) continue;
        if (!n.OnlyReadsStrings) return false;
        any = true;
    }
    return any;
}

void TCompiler::PassArgument(int parameter, int function, std::vector<int>& stringTemps,
                             std::vector<TBorrowedString>& borrowed, int source) {
    const TNameTabelleEintrag p = S.Names[parameter];
    // the function's entry moves when the argument's code adds hidden variables: its fields are kept
    const struct {
        std::string Name;
        bool IsNative, IsImport, IsStdcall;
    } f{S.Names[function].Name, S.Names[function].IsNative, S.Names[function].IsImport,
        S.Names[function].IsStdcall};
    const TEvalState saved = SaveState();
    FloatMode = StringMode = SignedArithmetic = CharPointerContext = false;
    auto operand = [&] { return source >= 0 ? LoadParameter(source) : ParseExpression(); };
    const int32_t size = p.ParamSize;
    if (p.VarType == kTypeString && !p.IsPointer && !p.IsArray) {
        if (source < 0)
            ParseStringExpression();
        else if (LoadParameter(source) != vString)
            ReportError(TCompileError::StringTypeExpected);
        // a string variable's value counted for the call: a candidate for passing it uncounted
        const bool candidate = f.IsNative && G.StringCountAtEnd() && NativeOnlyReadsStrings(f.Name);
        const uint32_t calls = G.CallsEmitted - G.HarmlessCalls;
        const uint32_t countAt = G.StringCountStart();
        // a literal is a constant: a native or imported routine borrows it with nothing to release
        const bool literal = (f.IsNative || f.IsImport) && G.LiteralAtEnd();
        // the caller keeps its reference in a temporary and releases it after the call; a script
        // function gets one count of its own (it releases its string parameters on exit), natives
        // and imported routines borrow the caller's
        const int temp = literal ? -1
                                 : HiddenVariable("TEMPSTR!" + f.Name + "@" +
                                                      std::to_string(stringTemps.size()) + "?" + G.NewLabel(),
                                                  TTypeInfo{kTypeString});
        if (temp >= 0) {
            stringTemps.push_back(temp);
            TPlace place;
            PlaceOfVariable(temp, place);
            G.Store(place, 4);
        }
        if (candidate) borrowed.push_back({countAt, G.Here(), calls, temp});
        if (!f.IsNative && !f.IsImport) {
            G.PushArg(4);
            G.CallRoutine(kRoutineStringIncrease);
        }
    } else if (p.VarType == kTypeAggregate && !p.IsPointer && !p.IsArray) {
        const bool aggregate = source >= 0 ? LoadParameter(source) == vAggregate : ParseAggregateValue();
        if (!aggregate && !ErrorFlag) ReportError(TCompileError::StructExpected);
    } else if ((p.VarType == kTypeChar || p.VarType == kTypeUChar) && p.IsPointer) {
        CharPointerContext = true;
        if (operand() != vInt) ReportError(TCompileError::WrongType);
    } else if (p.VarType == kTypeFloat && !p.IsPointer) {
        ConvertToFloat(operand());
    } else {
        SignedArithmetic = !p.IsPointer && IsSignedType(p.VarType);
        FunctionValue = p.Signature >= 0 && !p.IsArray;
        if (operand() != vInt) ReportError(TCompileError::WrongType);
        FunctionValue = false;
    }
    RestoreState(saved);
    if (p.VarType == kTypeAggregate && !p.IsPointer && !p.IsArray) {
        // a copy of the aggregate in the argument area
        G.E.mov(EBX, EAX);
        if (f.IsStdcall) {
            G.E.lea(EAX, mem(RSP, p.FrameOffset - kFirstParameterOffset));
        } else {
            if (size > int32_t(kStackGuardSize / 2))
                G.StackCheck(uint32_t(size)); // smaller ones meet the guard
            G.E.sub(RSP, size);
            G.E.mov(EAX, ESP);
        }
        // the area is new: no old strings to release, the copied ones counted once more
        const TTypeInfo t{p.VarType, p.TypeIndex};
        G.BlockCopy(TypeSize(t));
        if (TypeHasStrings(t)) {
            G.E.mov(EBX, EAX);
            ReleaseStrings(t, 0, kRoutineStringIncrease);
        }
        return;
    }
    const int width = std::min<int>(4, size);
    if (f.IsStdcall) {
        const Mem slot = mem(RSP, p.FrameOffset - kFirstParameterOffset);
        if (width == 1)
            G.E.mov(byte_ptr(slot), AL);
        else if (width == 2)
            G.E.mov(word_ptr(slot), AX);
        else
            G.E.mov(dword_ptr(slot), EAX);
    } else {
        G.PushArg(width);
    }
}

// ( arguments ) then the call; with viaObject the object's address is in EAX and the '(' follows.
TValueKind TCompiler::ParseCall(int function, bool viaObject, int pointerTemp, int forward) {
    const TNameTabelleEintrag f = S.Names[function];
    if (!viaObject) NextToken(); // the function's name
    int objectTemp = -1, bufferTemp = -1;
    if (f.IsMethod) { // keep the object's address over the arguments
        objectTemp = HiddenVariable("OBJTEMP?" + G.NewLabel(), TTypeInfo{kTypeVoid});
        TPlace place;
        PlaceOfVariable(objectTemp, place);
        G.Store(place, 4);
    }
    if (f.ReturnsBuffer) {
        const std::string typeName = f.TypeIndex >= 0 ? S.Types[f.TypeIndex].Name : "";
        const int saveFunction = CurrentFunction;
        const std::string saveScope = CurrentScope;
        CurrentFunction = -1; // a global temporary
        CurrentScope.clear();
        bufferTemp = HiddenVariable("STVN!" + f.Name + "@" + typeName + "?" + G.NewLabel(),
                                    TTypeInfo{kTypeAggregate, f.TypeIndex});
        CurrentFunction = saveFunction;
        CurrentScope = saveScope;
    }
    if (forward < 0 && !Accept(tLParen)) {
        ReportError(TCompileError::LParenExpected);
        return vInt;
    }
    if (f.IsStdcall && f.ParamSize > 0) {
        if (f.ParamSize > int32_t(kStackGuardSize / 2)) G.StackCheck(uint32_t(f.ParamSize));
        G.E.sub(RSP, f.ParamSize);
    }
    const size_t declared = f.Params.size() - (f.IsMethod ? 1 : 0) - (f.ReturnsBuffer ? 1 : 0);
    std::vector<int> stringTemps;
    std::vector<TBorrowedString> borrowed;
    size_t count = 0;
    if (forward >= 0) {
        const TNameTabelleEintrag own = S.Names[forward];
        count = own.Params.size() - (own.IsMethod ? 1 : 0) - (own.ReturnsBuffer ? 1 : 0);
        for (size_t k = 0; k < count && k < declared && !Stop(); ++k)
            PassArgument(f.Params[k], function, stringTemps, borrowed, own.Params[k]);
    } else if (Token != tRParen) {
        while (!Stop()) {
            if (count < declared) {
                PassArgument(f.Params[count], function, stringTemps, borrowed);
            } else {
                ParseNestedExpression(); // reported below
            }
            ++count;
            if (Accept(tComma)) continue;
            if (Token == tRParen) break;
            ReportError(TCompileError::ArgumentSeparator);
            return vInt;
        }
    }
    if (forward < 0 && !Accept(tRParen)) {
        ReportError(TCompileError::RParenExpected);
        return vInt;
    }
    size_t hidden = 0;
    if (objectTemp >= 0) {
        TPlace place;
        PlaceOfVariable(objectTemp, place);
        G.Load(place, 4, false);
        const int p = f.Params[declared + hidden++];
        if (f.IsStdcall)
            G.E.mov(dword_ptr(mem(RSP, S.Names[p].FrameOffset - kFirstParameterOffset)), EAX);
        else
            G.PushArg(4);
    }
    if (bufferTemp >= 0) {
        G.MovEaxLabel(S.Names[bufferTemp].AsmLabel);
        const int p = f.Params[declared + hidden++];
        if (f.IsStdcall)
            G.E.mov(dword_ptr(mem(RSP, S.Names[p].FrameOffset - kFirstParameterOffset)), EAX);
        else
            G.PushArg(4);
    }
    if (count != declared) {
        ReportError(TCompileError::ArgumentCount);
        return vInt;
    }
    // A borrowed string stays valid when nothing after its load ran code (a call of any kind) before
    // the native, which itself runs none: its count and release are left out.
    for (const TBorrowedString& b : borrowed) {
        if (b.Calls != G.CallsEmitted - G.HarmlessCalls) continue;
        G.SkipCode(b.CountAt, b.End);
        std::erase(stringTemps, b.Temp);
    }
    if (f.IsNative) {
        bool found = false;
        for (const TNativeEntry& n : Tables.Natives)
            found |= n.Name == f.Name;
        if (!found) {
            ReportError(TCompileError::NativeNotFound);
            return vInt;
        }
        G.CallNative(f.Name);
    } else if (f.IsImport) {
        ++G.CallsEmitted;
        G.AddFixup(kFixupRelativeImport, f.Name, G.E.call_rel32());
    } else if (pointerTemp >= 0) {
        // call rbx; a null pointer calls nothing: its arguments are dropped and the result is 0
        TPlace place;
        PlaceOfVariable(pointerTemp, place);
        G.LoadEbx(place);
        const std::string call = G.NewLabel(), done = G.NewLabel();
        G.E.test(EBX, EBX);
        G.Jcc(TCond::NE, call);
        if (f.ParamSize > 0) G.E.add(RSP, f.ParamSize);
        G.E.xor_(EAX, EAX);
        if (f.VarType == kTypeFloat && !f.IsPointer) G.E.fldz();
        G.Jmp(done);
        G.MarkLabel(call);
        ++G.CallsEmitted;
        G.E.call(RBX);
        G.MarkLabel(done);
    } else {
        G.Call(f.AsmLabel);
    }
    const TTypeInfo result{f.VarType, f.TypeIndex, f.IsPointer};
    TValueKind v = ValueOf(result);
    if (v == vFloat) G.St0ToFloat();
    if (bufferTemp >= 0) G.MovEaxLabel(S.Names[bufferTemp].AsmLabel);
    if (!stringTemps.empty()) {
        G.PushEax();
        for (int temp : stringTemps) {
            TPlace place;
            PlaceOfVariable(temp, place);
            G.Load(place, 4, false);
            G.PushArg(4);
            G.CallRoutine(kRoutineStringDecrease);
            G.Store(place, 4);
        }
        G.PopEax();
    }
    return v;
}

// A call through the function pointer in EAX: the pointer waits in a hidden variable while the
// arguments are passed as its signature lays them out.
TValueKind TCompiler::CallThroughPointer(int signature) {
    const int temp = HiddenVariable("FPTEMP?" + G.NewLabel(), TTypeInfo{kTypeVoid});
    TPlace place;
    PlaceOfVariable(temp, place);
    G.Store(place, 4);
    PendingSignature = -1;
    ++PointerCalls;
    const TNameTabelleEintrag& f = S.Names[signature];
    MarkSigned(TTypeInfo{f.VarType, f.TypeIndex, f.IsPointer});
    return ParseCall(signature, true, temp);
}

// A parameter of the current function as an operand: strings counted once more for their consumer,
// aggregates by address.
TValueKind TCompiler::LoadParameter(int source) {
    const TNameTabelleEintrag& e = S.Names[source];
    const TTypeInfo t{e.VarType, e.TypeIndex, e.IsPointer, e.IsArray, e.ArrayLength, e.Signature};
    TPlace place;
    PlaceOfVariable(source, place);
    MarkSigned(t);
    LoadValue(place, t);
    const TValueKind v = ValueOf(t);
    if (v == vString) {
        G.PushArg(4);
        G.CallRoutine(kRoutineStringIncrease);
    }
    return v;
}
