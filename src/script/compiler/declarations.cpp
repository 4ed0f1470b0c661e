// Declarations: types, variables with their storage, functions (script, native, import, stdcall,
// methods), structure/union/object types with inheritance, enumerations and labels.
#include "script/compiler/compiler.h"

#include <cstring>

using namespace x64;

// The largest array (bytes): code, data and stack share the low 2 GiB.
static constexpr uint64_t kMaxArrayBytes = 256u << 20;

// ---------------------------------------------------------------- symbols and layout

void TCompiler::EnterKeywords() {
    static const struct {
        const char* Name;
        uint8_t Token;
    } kKeywords[] = {
        {"else", tElse},
        {"asm", tAsm},
        {"if", tIf},
        {"switch", tSwitch},
        {"case", tCase},
        {"default", tDefault},
        {"while", tWhile},
        {"do", tDo},
        {"for", tFor},
        {"printf", tPrintf},
        {"print", tPrint},
        {"echo", tPrint},
        {"shortint", tShortint},
        {"void", tVoid},
        {"file", tVoid},
        {"int", tInt},
        {"long", tInt},
        {"byte", tByte},
        {"char", tChar},
        {"float", tFloat},
        {"string", tString},
        {"unsigned", tUnsigned},
        {"signed", tSigned},
        {"break", tBreak},
        {"continue", tContinue},
        {"static", tStatic},
        {"return", tReturn},
        {"struct", tStruct},
        {"packed", tPacked},
        {"inherited", tInherited},
        {"union", tUnion},
        {"object", tObject},
        {"native", tNative},
        {"import", tImport},
        {"stdcall", tStdcall},
        {"goto", tGoto},
        {"enum", tEnum},
        {"breakpoint", tBreakpoint},
        {"outputblock", tOutputblock},
        {"sizeof", tSizeof},
        {"bool", tInt},
        {"BOOL", tInt},
        {"boolean", tChar},
    };
    for (const auto& k : kKeywords) {
        TNameTabelleEintrag e;
        e.Name = k.Name;
        e.Kind = kKindKeyword;
        e.TokenCode = k.Token;
        S.Add(std::move(e));
    }
    static const struct {
        const char* Name;
        int32_t Value;
    } kConstants[] = {{"false", 0}, {"true", 1}, {"FALSE", 0}, {"TRUE", 1}, {"NULL", 0}};
    for (const auto& c : kConstants) {
        TNameTabelleEintrag e;
        e.Name = c.Name;
        e.Kind = kKindConstant;
        e.Value = c.Value;
        S.Add(std::move(e));
    }
}

// Locals and parameters of the current function, then (in a method) members of its type, then
// globals.
int TCompiler::FindSymbol(const std::string& name) {
    const TSymbolTables::TNameLists* lists = S.Lists(name);
    if (CurrentFunction >= 0) {
        const int local = S.FindIn(lists, "", CurrentScope, CurrentFunction);
        if (local >= 0) return local;
        const TNameTabelleEintrag& f = S.Names[CurrentFunction];
        if (f.IsMethod) {
            const int member = S.FindMember(S.FindType(f.Owner), name);
            if (member >= 0 && S.Names[member].Kind == kKindVariable) return member;
        }
    }
    if (CurrentType >= 0) { // members of the type being defined are visible in its body
        const int member = S.FindMember(CurrentType, name);
        if (member >= 0) return member;
    }
    return S.FindIn(lists, "", "");
}

bool TCompiler::DeclaredInScope(const std::string& name) {
    if (CurrentType >= 0) {
        const int m = S.FindMember(CurrentType, name);
        return m >= 0 && S.Names[m].DeclaringType == CurrentType;
    }
    if (S.FindIn(name, "", CurrentScope, CurrentFunction) >= 0) return true;
    if (!CurrentScope.empty()) return false; // locals may shadow globals
    // keywords, constants, enum types and labels are global names too
    const std::pmr::vector<int>* list = S.WithName(name);
    if (!list) return false;
    for (int i : *list) {
        const TNameTabelleEintrag& e = S.Names[i];
        if (e.Scope.empty() && e.Owner.empty() && e.Storage != kStorageMember && !e.IsMemberPrototype)
            return true;
    }
    return false;
}

int32_t TCompiler::TypeSize(const TTypeInfo& t) const {
    if (t.IsPointer) return 4;
    if (t.VarType == kTypeAggregate) return t.TypeIndex >= 0 ? S.Types[t.TypeIndex].Size : 0;
    return ScalarSize(t.VarType);
}

int32_t TCompiler::ElementSize(const TTypeInfo& t) const {
    if (t.VarType == kTypeAggregate) return t.TypeIndex >= 0 ? S.Types[t.TypeIndex].Size : 0;
    return ScalarSize(t.VarType);
}

int32_t TCompiler::Aligned(int32_t size, bool packed) const {
    if (!Input.AlignVariables || packed) return size;
    return (size + 3) & ~3;
}

bool TCompiler::TypeHasStrings(const TTypeInfo& t) const {
    if (t.IsPointer) return false;
    if (t.VarType == kTypeString) return true;
    return t.VarType == kTypeAggregate && t.TypeIndex >= 0 && S.Types[t.TypeIndex].HasStrings;
}

// Appends a variable and lays it out: a frame slot for locals, a data-area label for globals and
// statics, the running size of the type for members.
int TCompiler::AddVariable(const std::string& name, const TTypeInfo& t, uint8_t storage, bool packed) {
    TNameTabelleEintrag e;
    e.Name = name;
    e.Kind = kKindVariable;
    e.VarType = t.VarType;
    e.TypeIndex = t.TypeIndex;
    e.HasAggregateType = t.TypeIndex >= 0;
    e.IsPointer = t.IsPointer;
    e.IsArray = t.IsArray;
    e.ArrayLength = t.ArrayLength;
    e.Signature = t.Signature;
    e.ElementSize = t.IsPointer ? 4 : ElementSize(t);
    e.Storage = storage;
    e.Scope = storage == kStorageMember ? std::string() : CurrentScope;
    e.AsmLabel = NewVariableLabel();
    const int64_t count = t.IsArray && !t.IsPointer ? t.ArrayLength : 1;
    const int64_t total = static_cast<int64_t>(TypeSize(t)) * count;
    // storage and frames stay far below the 2 GiB the 32-bit addresses reach
    StorageTotal += total;
    if (total > static_cast<int64_t>(kMaxArrayBytes) ||
        StorageTotal > 4 * static_cast<int64_t>(kMaxArrayBytes)) {
        ReportError(TCompileError::NumberExpected);
        return 0;
    }
    const int32_t size = Aligned(static_cast<int32_t>(total), packed);
    e.ParamSize = size;
    if (storage == kStorageLocal) {
        TNameTabelleEintrag& f = S.Names[CurrentFunction];
        f.LocalSize += size;
        e.FrameOffset = -f.LocalSize;
    } else if (storage == kStorageMember) {
        TTypTabelleEintrag& type = S.Types[CurrentType];
        e.DeclaringType = CurrentType;
        if (type.IsUnion) {
            e.FieldOffset = 0;
            if (size > type.DataSize) type.DataSize = size;
        } else {
            e.FieldOffset = type.DataSize;
            type.DataSize += size;
        }
        if (TypeHasStrings(t)) type.HasStrings = true;
    }
    const int index = S.Add(std::move(e));
    if (storage == kStorageMember) {
        S.AddMember(CurrentType, index);
        ++S.Types[CurrentType].MemberCount;
    }
    return index;
}

// A hidden variable of the current function (a global at top level), zero at entry.
int TCompiler::HiddenVariable(const std::string& name, const TTypeInfo& type) {
    const int saveType = CurrentType;
    CurrentType = -1;
    const int i = AddVariable(name, type, CurrentFunction >= 0 ? kStorageLocal : kStorageGlobal);
    CurrentType = saveType;
    return i;
}

// ---------------------------------------------------------------- declarations

bool TCompiler::IsTypeStart() const {
    switch (Token) {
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
    case tStdcall: return true;
    case tIdent: return S.FindType(TokenText) >= 0;
    default: return false;
    }
}

// modifiers type
bool TCompiler::ParseTypeSpec(TTypeInfo& type, bool& isStatic, bool& isNative, bool& isImport,
                              bool& isStdcall) {
    int sign = 0; // 1 signed, 2 unsigned
    for (;;) {
        if (Token == tSigned)
            sign = 1;
        else if (Token == tUnsigned)
            sign = 2;
        else if (Token == tStatic)
            isStatic = true;
        else if (Token == tNative)
            isNative = true, isImport = false;
        else if (Token == tImport)
            isImport = true, isNative = false;
        else if (Token == tStdcall)
            isStdcall = true;
        else
            break;
        NextToken();
    }
    type = TTypeInfo{};
    switch (Token) {
    case tShortint: type.VarType = kTypeShort; break;
    case tVoid: type.VarType = kTypeVoid; break;
    case tChar: type.VarType = kTypeChar; break;
    case tFloat: type.VarType = kTypeFloat; break;
    case tInt: type.VarType = kTypeInt; break;
    case tByte: type.VarType = kTypeByte; break;
    case tString: type.VarType = kTypeString; break;
    case tIdent:
        type.TypeIndex = S.FindType(TokenText);
        if (type.TypeIndex < 0) return false;
        type.VarType = kTypeAggregate;
        break;
    default: return false;
    }
    if (sign == 2 && type.VarType <= kTypeInt) type.VarType = static_cast<uint8_t>((type.VarType - 1) | 1);
    NextToken();
    return true;
}

static bool IsNameToken(uint8_t t) {
    return t == tIdent || t == tFunction || t == tConstant || t == tEnumType || t == tLabel;
}

// [modifiers] type declarator {, declarator} where declarator = [*] name [[N]] [= init] | function
void TCompiler::ParseDeclaration(bool isGlobal, bool typeGiven, const TTypeInfo* given) {
    TTypeInfo base;
    bool isStatic = false, isNative = false, isImport = false, isStdcall = false;
    EndedWithBody = false;
    if (typeGiven) {
        base = *given;
    } else if (!ParseTypeSpec(base, isStatic, isNative, isImport, isStdcall)) {
        ReportError(TCompileError::TypeExpected);
        return;
    }
    const bool isMember = CurrentType >= 0;
    while (!Stop()) {
        TTypeInfo t = base;
        t.IsPointer = Accept(tStar);
        std::string name, owner;
        if (Token == tLParen) {
            if (!ParseFunctionPointer(t, name, isStdcall)) return;
        } else if (!ParseDeclaredName(t, name, owner, isNative, isImport, isStdcall, isMember)) {
            return;
        }
        if (DeclaredInScope(name)) {
            ReportError(TCompileError::VariableAlreadyDefined);
            return;
        }
        uint8_t storage = isMember              ? kStorageMember
                          : CurrentFunction < 0 ? kStorageGlobal
                          : isStatic            ? kStorageStatic
                                                : kStorageLocal;
        const int v = AddVariable(name, t, storage, isMember && S.Types[CurrentType].Packed);
        if (ErrorFlag) return;
        if (Token == tAssign && !isMember) ParseInitializer(v);
        if (!Accept(tComma)) break;
    }
    (void)isGlobal;
}

// name [ [N] ] | Type::name ( ... ) | name ( ... ): false when no variable follows (a function was
// declared, or an error reported).
bool TCompiler::ParseDeclaredName(TTypeInfo& t, std::string& name, std::string& owner, bool isNative,
                                  bool isImport, bool isStdcall, bool isMember) {
    if (!IsNameToken(Token)) {
        ReportError(TCompileError::IdentifierExpected);
        return false;
    }
    name = TokenText;
    NextToken();
    if ((Token == tScope || Token == tDot) && S.FindType(name) >= 0) { // Type::method
        NextToken();
        if (!IsNameToken(Token)) {
            ReportError(TCompileError::IdentifierExpected);
            return false;
        }
        owner = name;
        name = TokenText;
        NextToken();
    }
    if (Token == tLParen) {
        ParseFunction(name, owner, t, isNative, isImport, isStdcall, isMember ? CurrentType : -1);
        return false;
    }
    return ParseArrayLength(t);
}

// ( * name [ [N] ] ) ( parameters ): a variable holding a function's code address. The result type
// and the parameters go into a signature entry (a function entry without code, its parameters in a
// scope of their own), which calls through the pointer follow.
bool TCompiler::ParseFunctionPointer(TTypeInfo& t, std::string& name, bool isStdcall) {
    NextToken();
    if (!Accept(tStar) || !IsNameToken(Token)) {
        ReportError(TCompileError::IdentifierExpected);
        return false;
    }
    name = TokenText;
    NextToken();
    TTypeInfo pointer{kTypeVoid};
    if (!ParseArrayLength(pointer)) return false;
    if (!Accept(tRParen)) {
        ReportError(TCompileError::RParenExpected);
        return false;
    }
    if (Token != tLParen) {
        ReportError(TCompileError::LParenExpected);
        return false;
    }
    TNameTabelleEintrag f;
    f.Kind = kKindFunction;
    f.AsmLabel = NewVariableLabel();
    f.Name = "?FP" + f.AsmLabel;
    f.VarType = t.VarType;
    f.TypeIndex = t.TypeIndex;
    f.HasAggregateType = t.TypeIndex >= 0;
    f.IsPointer = t.IsPointer;
    f.IsStdcall = isStdcall;
    f.ReturnsBuffer = t.VarType == kTypeAggregate && !t.IsPointer;
    f.IsMemberPrototype = true; // never found by name
    const int sig = S.Add(std::move(f));
    const int saveFunction = CurrentFunction, saveType = CurrentType;
    const std::string saveScope = CurrentScope;
    CurrentFunction = sig;
    CurrentScope = S.Names[sig].AsmLabel;
    CurrentType = -1;
    ParseParameters(sig, true);
    LayoutParameters(sig);
    CurrentFunction = saveFunction;
    CurrentScope = saveScope;
    CurrentType = saveType;
    Reclassify(); // the lookahead was scanned in the signature's scope
    t = pointer;
    t.Signature = sig;
    return !ErrorFlag;
}

// [ number ] after a declared name: t becomes an array of that many elements. False once an error
// is reported; true also when no '[' follows.
bool TCompiler::ParseArrayLength(TTypeInfo& t) {
    if (!Accept(tLBracket)) return true;
    if (Token != tNumber) {
        ReportError(TCompileError::NumberExpected);
        return false;
    }
    t.IsArray = true;
    t.ArrayLength = static_cast<int32_t>(IntValue);
    // 32-bit addressing: an array must stay well inside the low 2 GiB
    if (IntValue > kMaxArrayBytes || IntValue * static_cast<uint64_t>(ElementSize(t)) > kMaxArrayBytes) {
        ReportError(TCompileError::NumberExpected);
        return false;
    }
    NextToken();
    if (!Accept(tRBracket)) {
        ReportError(TCompileError::RBracketExpected);
        return false;
    }
    return true;
}

// = expression, stored into the variable where the declaration stands
void TCompiler::ParseInitializer(int v) {
    const TNameTabelleEintrag e = S.Names[v];
    TTypeInfo t{e.VarType, e.TypeIndex, e.IsPointer, e.IsArray, e.ArrayLength, e.Signature};
    if (e.IsArray && !e.IsPointer) return; // no initializer: the '=' is left for the caller
    NextToken();
    TDesignator d;
    d.Entry = v;
    d.Type = t;
    PlaceOfVariable(v, d.Place);
    ParseAssignment(d, true);
}

// ( parameters ) then a body, ';', a native's or an import's clause
void TCompiler::ParseFunction(const std::string& name, const std::string& owner, const TTypeInfo& result,
                              bool isNative, bool isImport, bool isStdcall, int memberType) {
    if (CurrentFunction >= 0) { // no nested functions
        ReportError(TCompileError::UnknownError);
        return;
    }
    bool redeclared = false;
    if (memberType >= 0) {
        const int m = S.FindMember(memberType, name);
        redeclared = m >= 0 && S.Names[m].DeclaringType == memberType;
    } else {
        const int old = S.FindIn(name, owner, "");
        redeclared = old >= 0 || (owner.empty() && DeclaredInScope(name));
    }
    if (redeclared) {
        ReportError(TCompileError::VariableAlreadyDefined);
        return;
    }
    TNameTabelleEintrag f;
    f.Name = name;
    f.Owner = owner;
    f.Kind = kKindFunction;
    f.VarType = result.VarType;
    f.TypeIndex = result.TypeIndex;
    f.HasAggregateType = result.TypeIndex >= 0;
    f.IsPointer = result.IsPointer;
    f.AsmLabel = NewVariableLabel();
    f.IsNative = isNative;
    f.IsImport = isImport;
    f.IsStdcall = isStdcall;
    f.IsMethod = !owner.empty();
    f.DeclaringType = memberType;
    f.IsMemberPrototype = memberType >= 0;
    // every aggregate result goes through the caller's buffer (also those of 1, 2 or 4 bytes)
    f.ReturnsBuffer = result.VarType == kTypeAggregate && !result.IsPointer;
    const int fi = S.Add(std::move(f));
    if (memberType >= 0) {
        S.AddMember(memberType, fi);
    }

    const int saveType = CurrentType;
    CurrentType = -1;
    CurrentFunction = fi;
    CurrentScope = S.Names[fi].AsmLabel;
    ParseParameters(fi);
    LayoutParameters(fi);

    auto leave = [&] {
        CurrentFunction = -1;
        CurrentScope.clear();
        CurrentType = saveType;
        Reclassify(); // the lookahead was scanned inside the function
    };
    if (ErrorFlag || memberType >= 0) return leave();
    TNameTabelleEintrag& fe = S.Names[fi];
    if (isNative) {
        bool found = false;
        for (TNativeEntry& n : Tables.Natives)
            if (n.Name == name) {
                n.Label = fe.AsmLabel;
                FillSignature(fi, n.Signature);
                found = true;
            }
        if (!found) ReportError(TCompileError::NativeNotFound);
        return leave();
    }
    if (isImport) {
        // ("library", "symbol")
        TImportEntry imp;
        imp.Name = name;
        imp.Label = fe.AsmLabel;
        if (!Accept(tLParen)) {
            ReportError(TCompileError::LParenExpected);
            return leave();
        }
        if (Token != tLiteral) {
            ReportError(TCompileError::StringExpected);
            return leave();
        }
        imp.LibraryFileName = LiteralText;
        NextToken();
        if (!Accept(tComma)) {
            ReportError(TCompileError::CommaExpected);
            return leave();
        }
        if (Token != tLiteral) {
            ReportError(TCompileError::StringExpected);
            return leave();
        }
        imp.RoutineName = LiteralText;
        NextToken();
        if (!Accept(tRParen)) {
            ReportError(TCompileError::RParenExpected);
            return leave();
        }
        FillSignature(fi, imp.Signature);
        Tables.Imports.push_back(std::move(imp));
        return leave();
    }
    if (name == "main" && owner.empty()) MainLabel = fe.AsmLabel;

    // code: jumped over by the surrounding code
    // the exit is a generated label: returns jump to it without fix-ups of their own
    const std::string skip = G.NewLabel(), label = fe.AsmLabel, exitLabel = G.NewLabel();
    const std::string outerReturn = ReturnLabel;
    ReturnLabel = exitLabel;
    G.Jmp(skip);
    G.MarkLabel(label);
    Tables.Exports.push_back(TSymbolAddress{owner.empty() ? name : owner + "." + name, G.Here()});
    PushLoop(exitLabel, exitLabel);
    const TFunctionFrame frame = G.FunctionPrologue();

    if (Token == tSemicolon) {
        // a declaration without a body compiles an empty one
    } else if (Token == tLBrace) {
        ParseBlock();
        EndedWithBody = true;
    } else {
        ReportError(TCompileError::LBraceExpected);
    }

    TNameTabelleEintrag& fn = S.Names[fi];
    // a string function that ends without return gives the empty string, which its caller owns
    if (fn.VarType == kTypeString && !fn.IsPointer) G.E.xor_(EAX, EAX);
    G.MarkLabel(exitLabel);
    // release strings held by locals and string parameters
    bool saved = false;
    for (size_t i = fi + 1; i < S.Names.size(); ++i) {
        const TNameTabelleEintrag& v = S.Names[i];
        if (v.Scope != fn.AsmLabel || v.Kind != kKindVariable) continue;
        if (v.Storage != kStorageLocal && v.Storage != kStorageParameter) continue;
        TTypeInfo t{v.VarType, v.TypeIndex, v.IsPointer, v.IsArray, v.ArrayLength};
        if (!TypeHasStrings(t)) continue;
        if (!saved) G.Push(RAX), saved = true;
        G.E.lea(EBX, mem(RBP, v.FrameOffset));
        ReleaseEach(TTypeInfo{v.VarType, v.TypeIndex}, 0, v.IsArray ? v.ArrayLength : 1, ElementSize(t));
    }
    if (saved) G.Pop(RAX);
    G.FunctionEpilogue(frame, static_cast<uint32_t>(fn.LocalSize), static_cast<uint32_t>(fn.ParamSize),
                       fn.VarType == kTypeFloat && !fn.IsPointer);
    PopLoop();
    ReturnLabel = outerReturn;
    G.MarkLabel(skip);
    leave();
}

// ( [declaration {, declaration}] )
void TCompiler::ParseParameters(int fi, bool namesOptional) {
    if (!Accept(tLParen)) {
        ReportError(TCompileError::LParenExpected);
        return;
    }
    if (Accept(tRParen)) return;
    while (!Stop()) {
        TTypeInfo t;
        bool isStatic = false, isNative = false, isImport = false, isStdcall = false;
        if (!ParseTypeSpec(t, isStatic, isNative, isImport, isStdcall)) {
            ReportError(TCompileError::TypeExpected);
            return;
        }
        t.IsPointer = Accept(tStar);
        std::string name;
        if (Token == tLParen) {
            if (!ParseFunctionPointer(t, name, isStdcall)) return;
        } else if (namesOptional && (Token == tComma || Token == tRParen)) {
            name = "?P" + std::to_string(S.Names[fi].Params.size()); // a signature's unnamed parameter
        } else {
            if (!IsNameToken(Token)) {
                ReportError(TCompileError::IdentifierExpected);
                return;
            }
            name = TokenText;
            NextToken();
            if (!ParseArrayLength(t)) return;
        }
        if (S.FindIn(name, "", CurrentScope, CurrentFunction) >= 0) {
            ReportError(TCompileError::VariableAlreadyDefined);
            return;
        }
        // an array parameter receives the array's address: a 4-byte pointer indexed like T *p[N]
        if (t.IsArray) t.IsPointer = true;
        const int p = AddVariable(name, t, kStorageParameter);
        S.Names[p].OwnerFunction = fi;
        S.Names[fi].Params.push_back(p);
        if (Accept(tComma)) continue;
        if (Accept(tRParen)) return;
        ReportError(Token == tOther && AtEnd ? TCompileError::RParenExpected
                                             : TCompileError::ParameterDefinition);
        return;
    }
}

// Hidden parameters, then offsets: by default the last parameter sits at [RBP+16]; stdcall puts
// the first one there.
void TCompiler::LayoutParameters(int fi) {
    TNameTabelleEintrag& f0 = S.Names[fi];
    const bool method = f0.IsMethod, buffer = f0.ReturnsBuffer;
    const std::string owner = f0.Owner;
    const int32_t resultType = f0.TypeIndex;
    if (method) {
        TTypeInfo t{kTypeAggregate, S.FindType(owner), true};
        const int p = AddVariable("this", t, kStorageHidden);
        S.Names[fi].Params.push_back(p);
    }
    if (buffer) {
        TTypeInfo t{kTypeAggregate, resultType, true};
        const int p = AddVariable("?FR!", t, kStorageHidden);
        S.Names[fi].Params.push_back(p);
    }
    TNameTabelleEintrag& f = S.Names[fi];
    f.ParamCount = static_cast<int32_t>(f.Params.size());
    int32_t total = 0;
    for (int p : f.Params)
        total += S.Names[p].ParamSize;
    f.ParamSize = total;
    int32_t at = kFirstParameterOffset;
    if (f.IsStdcall) {
        for (int p : f.Params) {
            S.Names[p].FrameOffset = at;
            at += S.Names[p].ParamSize;
        }
    } else {
        for (auto it = f.Params.rbegin(); it != f.Params.rend(); ++it) {
            S.Names[*it].FrameOffset = at;
            at += S.Names[*it].ParamSize;
        }
    }
}

void TCompiler::FillSignature(int fi, TRoutineSignature& sig) {
    const TNameTabelleEintrag& f = S.Names[fi];
    sig.Declared = true;
    sig.StdCall = f.IsStdcall;
    sig.ReturnsFloat = f.VarType == kTypeFloat && !f.IsPointer;
    sig.ReturnsPointer = f.IsPointer || f.VarType == kTypeString;
    sig.ReturnsText = f.IsPointer && (f.VarType == kTypeChar || f.VarType == kTypeUChar);
    sig.Parameters.clear();
    for (int p : f.Params) {
        const TNameTabelleEintrag& e = S.Names[p];
        sig.Parameters.push_back(
            TRoutineParameter{static_cast<uint32_t>(e.ParamSize), e.VarType == kTypeFloat && !e.IsPointer});
    }
}

// [packed] struct|union|object Name [( Bases )] { members } [declarators]
void TCompiler::ParseTypeDefinition(bool isGlobal) {
    bool packed = false;
    if (Accept(tPacked)) {
        packed = true;
        if (Token != tStruct && Token != tUnion && Token != tObject) {
            ReportError(TCompileError::AggregateExpected);
            return;
        }
    }
    const bool isUnion = Token == tUnion;
    NextToken();
    if (Token != tIdent) {
        ReportError(TCompileError::IdentifierExpected);
        return;
    }
    const std::string name = TokenText;
    if (S.FindType(name) >= 0) ReportError(TCompileError::TypeAlreadyDefined);
    NextToken();
    TTypTabelleEintrag type;
    type.Name = name;
    type.Packed = packed;
    type.IsUnion = isUnion;
    const int ti = static_cast<int>(S.Types.size());
    S.Types.push_back(type);
    S.TypeByName[name] = ti;
    if (Accept(tLParen)) {
        while (!Stop() && Token != tRParen) {
            const int base = Token == tIdent ? S.FindType(TokenText) : -1;
            if (base < 0) {
                ReportError(TCompileError::StructExpected);
                return;
            }
            NextToken();
            TTypTabelleEintrag& t = S.Types[ti];
            t.Bases.push_back(base);
            t.BaseOffsets.push_back(t.DataSize);
            // copy the base's members, shifted by the base's offset
            const std::vector<int> members = S.Types[base].Members;
            for (int m : members) {
                TNameTabelleEintrag copy = S.Names[m];
                if (copy.Kind == kKindVariable) copy.FieldOffset += S.Types[ti].DataSize;
                copy.DeclaringType = ti;
                const int ci = S.Add(std::move(copy));
                S.AddMember(ti, ci);
            }
            S.Types[ti].DataSize += S.Types[base].Size;
            if (S.Types[base].HasStrings) S.Types[ti].HasStrings = true;
            if (!Accept(tComma)) break;
        }
        if (!Accept(tRParen)) {
            ReportError(TCompileError::RParenExpected);
            return;
        }
    }
    if (!Accept(tLBrace)) {
        ReportError(TCompileError::LBraceExpected);
        return;
    }
    const int saveType = CurrentType;
    CurrentType = ti;
    while (!Stop() && Token != tRBrace) {
        if (Accept(tSemicolon)) continue;
        if (Token == tStruct || Token == tUnion || Token == tObject || Token == tPacked) {
            ReportError(TCompileError::TypeExpected);
            break;
        }
        ParseDeclaration(false);
        if (!Stop() && Token == tLBrace) { // a method's body belongs outside its type
            NextToken();
            ReportError(TCompileError::TypeExpected);
            break;
        }
        if (!Stop() && Token != tRBrace && !Accept(tSemicolon)) ReportError(TCompileError::SemicolonExpected);
    }
    CurrentType = saveType;
    if (!Accept(tRBrace)) {
        if (!ErrorFlag) ReportError(TCompileError::RBraceExpected);
        return;
    }
    TTypTabelleEintrag& t = S.Types[ti];
    t.Size = t.DataSize;
    // declarators directly after the body
    if (IsNameToken(Token) || Token == tStar) {
        TTypeInfo given{kTypeAggregate, ti};
        ParseDeclaration(isGlobal, true, &given);
    }
}

// enum [Name] { member [= N] [,] ... }
void TCompiler::ParseEnum() {
    NextToken();
    if (Token != tLBrace) {
        if (IsNameToken(Token)) {
            if (Token != tIdent || SymbolIndex >= 0 || S.FindType(TokenText) >= 0) {
                ReportError(TCompileError::EnumNameInUse);
                return;
            }
            TNameTabelleEintrag e;
            e.Name = TokenText;
            e.Kind = kKindEnumType;
            e.VarType = kTypeInt;
            e.Scope = CurrentScope;
            S.Add(std::move(e));
            NextToken();
        }
    }
    if (!Accept(tLBrace)) {
        ReportError(TCompileError::LBraceExpected);
        return;
    }
    std::vector<int32_t> used;
    int32_t previous = -1;
    bool any = false;
    while (!Stop() && Token != tRBrace) {
        if (Token != tIdent && Token != tConstant) {
            ReportError(TCompileError::IdentifierExpected);
            NextToken();
            continue;
        }
        const std::string name = TokenText;
        const bool clash = SymbolIndex >= 0;
        NextToken();
        int32_t value;
        if (Accept(tAssign)) {
            if (Token != tNumber) {
                ReportError(TCompileError::NumberExpected);
                return;
            }
            value = static_cast<int32_t>(IntValue);
            NextToken();
        } else {
            value = any ? previous + 1 : 0;
            for (bool again = true; again;) {
                again = false;
                for (int32_t u : used)
                    if (u == value) {
                        ++value;
                        again = true;
                    }
            }
        }
        if (clash) {
            ReportError(TCompileError::EnumAlreadyDefined);
            return;
        }
        TNameTabelleEintrag e;
        e.Name = name;
        e.Kind = kKindConstant;
        e.VarType = kTypeInt;
        e.Value = value;
        e.Scope = CurrentScope;
        S.Add(std::move(e));
        used.push_back(value);
        previous = value;
        any = true;
        Accept(tComma);
    }
    if (!Accept(tRBrace) && !ErrorFlag) ReportError(TCompileError::RBraceExpected);
}

// name:   (the scanner consumed the ':')
void TCompiler::ParseLabelDefinition() {
    const std::string name = TokenText;
    const std::string function = CurrentFunction >= 0 ? S.Names[CurrentFunction].Name : "";
    const std::string internal = "UL!" + function + "@" + name;
    if (SymbolIndex >= 0) {
        NextToken();
        return ReportError(TCompileError::LabelNameInUse);
    }
    if (UserLabels.count(internal)) {
        NextToken();
        return ReportError(TCompileError::LabelAlreadyDefined);
    }
    TNameTabelleEintrag e;
    e.Name = name;
    e.Kind = kKindLabel;
    e.Scope = CurrentScope;
    e.AsmLabel = internal;
    S.Add(std::move(e));
    UserLabels.insert(internal);
    G.MarkLabel(internal);
    NextToken();
}
