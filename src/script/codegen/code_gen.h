// Code generator of the script compiler: the machine model of compiled scripts and the emission
// primitives the parser calls while it reads the program (there is no syntax tree).
//
// Machine model (32-bit data in 64-bit registers, every base or index register zero-extended):
//   EAX  accumulator: every expression's value; floats travel as their 32-bit pattern
//   EBX  second operand of binary operators; base address of member and pointer access
//   ECX  scaled array index; block-copy count
//   EDX  scratch of multiply and divide
//   RSI, RDI  block copies
//   RBP  frame base: parameters from [RBP+16] up, locals below RBP
//   RSP  the script stack (low memory); temporaries are push rax / pop rbx (8 bytes, balanced),
//        arguments take 4-byte slots (sub rsp,4; mov [rsp],eax)
//   XMM0, XMM1  float operations (scalar single precision); the x87 recomputes a NaN result as
//        it was computed before SSE, through the scratch slot [RSP-4]; float results of functions
//        come back in ST(0)
// Every reference whose value is known only at link time is a 4-byte field plus a fix-up record.
//
// Stack balance: temporaries are 8-byte pushes and pops, and the code of every statement leaves as
// many on the stack as it found. Every push and pop goes through Push/Pop (or the shapes built on
// them), which keep count; debug builds and the fuzz targets' build check the count at the end of
// each statement (TBalanceCheck).
#pragma once
#include "script/engine/script_tables.h"
#include "support/x64_emitter.h"
#include <cstdint>
#include <string>
#include <vector>

// The code generator's own consistency checks: compiled into debug builds and the fuzz targets.
#if !defined(NDEBUG) || defined(ZANTRIX_FUZZ_BUILD)
#define ZANTRIX_CODEGEN_CHECKS 1
#endif

// Where a value lives: a global (label + offset), a frame slot (RBP + offset) or memory at RBX +
// offset; optionally plus the byte offset held in ECX.
struct TPlace {
    enum TBase : uint8_t { Global, Frame, Rbx };
    TBase Base = Global;
    std::string Label;
    int32_t Offset = 0;
    bool IndexInEcx = false;
};

// Run-time stubs, in the order they follow "$end".
enum TStub : uint8_t {
    kStubOutputBlock,
    kStubPrintString,
    kStubWriteNumSigned,
    kStubWriteNumUnsigned,
    kStubPrintChar,
    kStubPrintPCharString,
    kStubPrintFloat,
    kStubStrUnique,
    kStubStrCharConvert,
    kStubStrConcat,
    kStubStrSelfConcat,
    kStubStrCompare,
    kStubCount
};

// Routines that generated code calls by name on its own (kind-4 fix-ups to the engine's built-ins):
// the run-time routines, and the natives behind string indexing.
enum TRoutine : uint8_t {
    kRoutineOutputBlock,
    kRoutinePrintString,
    kRoutinePrintNumberSigned,
    kRoutinePrintNumberUnsigned,
    kRoutinePrintChar,
    kRoutinePrintPChar,
    kRoutinePrintFloat,
    kRoutineStringUnique,
    kRoutineStringCharConvert,
    kRoutineStringConcat,
    kRoutineStringSelfConcat,
    kRoutineStringCompare,
    kRoutineStringIncrease,
    kRoutineStringDecrease,
    kRoutineCharAt,
    kRoutineCharPointerAt,
    kRoutineCount
};
const char* RoutineName(TRoutine routine);

// A script function's first parameter slot, [RBP+16]: past the caller's RBP and the return
// address. A slot's offset less this is its place in the argument area that a caller reserved at RSP.
inline constexpr int32_t kFirstParameterOffset = 16;

// A script function's frame while its body is compiled: where the prologue left the fields that the
// size of the locals fills in.
struct TFunctionFrame {
    size_t LocalSizeFields[3] = {}; // sub rsp,n / mov ecx,n / sub rdi,n
    size_t FillJump = 0;            // jmp short over the zero fill of the locals
    size_t StackCheckField = 0;     // the frame's size in the stack check
};

class TCodeGen {
  public:
    explicit TCodeGen(TScriptTables& tables) : T(tables) {}

    x64::Emitter E;
    TScriptTables& T;
    bool StubUsed[kStubCount] = {};
    bool AlignVariables = true;

    // ---- primitives and fix-ups (emit.cpp)
    uint32_t Here() const { return static_cast<uint32_t>(E.Size()); }
    std::string NewLabel();
    void MarkLabel(const std::string& name);
    void AddFixup(uint8_t kind, const std::string& target, size_t at, int32_t addend = 0);
    void Jmp(const std::string& label);
    void Jz(const std::string& label);
    void Jcc(x64::TCond c, const std::string& label);
    void Call(const std::string& label);
    void CallNative(const std::string& name);
    void CallStub(TStub stub);
    void CallRoutine(TRoutine routine) { CallNative(RoutineName(routine)); }
    uint32_t CallsEmitted = 0;  // calls of any kind so far (the compiler counts the ones it emits itself)
    uint32_t HarmlessCalls = 0; // those among them that run no script code (the string increase)
    void SkipCode(uint32_t at, uint32_t end);
    // A string value counted for its consumer right after its load: the push of the reference and
    // the call of the increase routine from `at` to here.
    // The increase routine runs no script code (a harmless call).
    void NoteStringCount(uint32_t at) {
        CountAt = at;
        CountEnd = Here();
        ++HarmlessCalls;
    }
    bool StringCountAtEnd() const { return CountEnd == Here() && CanTakeBack(CountAt); }
    uint32_t StringCountStart() const { return CountAt; }
    // The code just emitted is a string literal's, and nothing joins it (a constant: never counted).
    bool LiteralAtEnd() const { return LiteralEnd == Here() && LabelsMarked == LiteralLabels; }
    void MovEaxLabel(const std::string& label, int32_t addend = 0);
    void MovEbxLabel(const std::string& label, int32_t addend = 0);
    void PushArg(int size); // the value in EAX into a new argument slot of 1, 2 or 4 bytes
    void ResetCounters();
    void FinishLabels(); // at the end of the code

    // ---- stack temporaries, counted
    void Push(x64::R64 r) {
        ++Depth;
        E.push(r);
    }
    void Push(int32_t imm) {
        ++Depth;
        E.push(imm);
    }
    void Pop(x64::R64 r) {
        --Depth;
        E.pop(r);
        ForgetFloatTemps();
    }
    void Drop() { // a temporary popped without being read
        --Depth;
        E.add(x64::RSP, 8);
        ForgetFloatTemps();
    }
    // push rax; a float result still in XMM0 is also kept in a register of its own (FloatTemps).
    void PushEax();
    void PopEbx() { Pop(x64::RBX); }
    void PopEax() { Pop(x64::RAX); }
    // Temporaries pushed by the code so far and not popped.
    int StackDepth() const { return Depth; }
    // Stops the process (a message on standard error, then abort) when the count is not `expected`:
    // a shape pushed a temporary it never popped, or popped one it did not push.
    void CheckBalance(int expected) const {
        if (Depth != expected) StackUnbalanced(expected);
    }
    // CheckBalance with ZANTRIX_CODEGEN_CHECKS (at every statement's end); nothing in release builds.
    void AssertBalanced(int expected) const;

    // ---- functions and entry routines (frame.cpp)
    // push rbp; mov rbp,rsp; sub rsp,locals; the saved registers; the zero fill of the locals.
    TFunctionFrame FunctionPrologue();
    // The saved registers and the frame restored, a float result moved to ST(0), ret n; then the
    // prologue's fields get the size of the locals (known once the body is compiled).
    void FunctionEpilogue(const TFunctionFrame& frame, uint32_t localSize, uint32_t paramSize,
                          bool returnsFloat);
    void EntryPrologue(); // "$start", "$main", "$end": the trampoline saved the registers
    bool FillWithStores(size_t at, uint32_t localSize);
    // A trap (ud2 and a kind byte, script_faults.h) when RSP cannot go `bytes` further down the
    // script stack; the position of its displacement field, for a size known later.
    size_t StackCheck(uint32_t bytes);
    void Trap(uint8_t kind);
    void TrapIfEaxZero(uint8_t kind);
    void TrapUnlessEaxBelow(uint32_t limit, uint8_t kind); // unsigned: a negative value traps too
    void EntryEpilogue();
    // The code from here on is the statement whose text starts at `textOffset` (run-time error
    // locations); code taken back leaves no entry behind.
    void MarkLine(uint32_t textOffset) {
        while (!T.Statements.empty() && T.Statements.back().Code >= Here())
            T.Statements.pop_back();
        T.Statements.push_back(TStatementCode{Here(), textOffset});
    }

    // ---- data access (data_access.cpp)
    x64::Mem Address(const TPlace& p); // the operand; call Fix(p) after the instruction
    void Fix(const TPlace& p);         // a global's address field gets its fix-up
    void Load(const TPlace& p, int width, bool isSigned);
    void Store(const TPlace& p, int width);
    void LoadEbx(const TPlace& p); // a 4-byte value (a pointer) into EBX
    void LoadAddress(const TPlace& p);
    void AddToPlace(const TPlace& p, int width, int32_t delta); // inc/dec, or add of a step
    void AddImmediate(const TPlace& p, int width, int32_t value, bool subtract);
    void ToRbx(TPlace& p); // address into EBX, place becomes [RBX+0]
    void ScaleEax(int32_t size);

    // ---- expression shapes (expression_shapes.cpp)
    enum TOp : uint8_t { OpAdd, OpSub, OpMul, OpDiv, OpMod, OpAnd, OpOr, OpXor, OpShl, OpShr };
    void IntBinary(TOp op, bool isSigned);      // left on the stack, right in EAX
    void Compare(x64::TCond c);                 // left on the stack, right in EAX; 0/1 in EAX
    void JumpIfFalse(const std::string& label); // to label when EAX is 0
    void LogicalNot();
    void IntToFloat();
    void FloatToInt(); // rounded to the nearest (ties to even); the integer indefinite when out of range
    void FloatToSt0();
    void St0ToFloat();
    void FloatBinary(TOp op);                      // float left on the stack, float right in EAX
    void FloatCompare(x64::TCond c);               // float left on the stack, right in EAX
    void ConvertLeftToFloat();                     // int left on the stack below a float in EAX
    void FloatStep(bool up);                       // EAX +- 1.0
    void LoadConstant(uint32_t bits);              // mov eax,imm32 that the next operation may take back
    void StoreFloat(const TPlace& p);              // a float result into a variable (EAX keeps it)
    void StringLiteral(const std::string& text);   // constant block in the code; its address in EAX
    void CharPointerLiteral(const std::string& t); // same constant, address of its characters
    void BlockCopy(int32_t size);                  // [RBX] -> [RAX], size bytes

    // ---- program layout (emit.cpp)
    void EmitStubs();

  private:
    int LabelCounter = 0;
    // Labels made by NewLabel, by number (see AddFixup): where each is marked, the first of the
    // jumps that wait for it, whether the tables need it (its address is taken).
    static constexpr uint32_t kNone = ~0u;
    struct TGeneratedLabel {
        uint32_t At = kNone, Waiting = kNone;
        bool Wanted = false;
    };
    struct TWaitingJump {
        uint32_t Field, Next;
    };
    std::vector<TGeneratedLabel> Generated;
    std::vector<TWaitingJump> Waiting;
    size_t LabelsMarked = 0;
    uint32_t LastLabelAt = kNone;   // where the last label was marked
    uint32_t LastJumpField = kNone; // the last jump to a generated label (its field)
    bool GeneratedLabel(const std::string& name, uint32_t& n) const;
    int Depth = 0; // see StackDepth
    [[noreturn]] void StackUnbalanced(int expected) const;

    // Float operations continue from what the code just emitted where that is safe: an operand
    // loaded by one instruction at the end of the code becomes the memory operand of the SSE
    // instruction, and a result still in XMM0 (its move into EAX at the end of the code) is used
    // from there. Code is taken back only when no label was marked inside it.
    struct TLoadRecord {
        uint32_t Start = ~0u, End = ~0u; // the instruction's code range
        TPlace Place;
        bool Immediate = false;
        uint32_t Bits = 0;
    };
    TLoadRecord Loads[2]; // the last load (Loads[LastLoad]) and the one before
    uint8_t LastLoad = 0;
    // the last float result: movd eax,xmm0 from ResultAt to ResultEnd
    uint32_t ResultAt = ~0u, ResultEnd = ~0u;
    uint32_t PushAt = ~0u;  // the last push rax
    uint32_t PushEnd = ~0u; // the end of its code (with the register copy)
    // Float temporaries also held in XMM2-XMM7, innermost last: each is the pushed slot at stack
    // depth Depth, valid while that slot is on the stack and no call (which may change any XMM
    // register) came since.
    struct TFloatTemp {
        int Depth;
        uint8_t Register;
        uint32_t Calls;
    };
    std::vector<TFloatTemp> FloatTemps;
    void ForgetFloatTemps() {
        while (!FloatTemps.empty() && FloatTemps.back().Depth > Depth)
            FloatTemps.pop_back();
    }
    void StackTopFloatInto(x64::Xmm to);    // the stack top's float, from its register or [rsp]
    uint32_t CountAt = ~0u, CountEnd = ~0u; // see NoteStringCount
    uint32_t LiteralEnd = ~0u;              // the end of the last string literal's code
    size_t LiteralLabels = 0;               // the labels marked up to its end
    // the last comparison's value: setcc al; movzx eax,al from CompareAt to CompareEnd
    uint32_t CompareAt = ~0u, CompareEnd = ~0u;
    x64::TCond CompareCond = x64::TCond::E;
    bool RightIsOneLoad() const;
    bool IntBinaryWithOperand(TOp op);
    void CompareResult(x64::TCond c);
    void RecordLoad(const TLoadRecord& r);
    bool CanTakeBack(uint32_t at) const;
    void TakeBack(uint32_t at);
    bool LoadAtEnd(int i) const { return Loads[i].End == Here() && CanTakeBack(Loads[i].Start); }
    bool ResultAtEnd() const { return ResultEnd == Here() && CanTakeBack(ResultAt); }
    void LeftIntoXmm0(); // the left operand, in EAX, into XMM0 (taking back its load or move)
    void FloatResult();  // XMM0 to EAX; recorded
    x64::Mem FloatOperand(const TLoadRecord& r); // the load's memory (constants through [rsp-8])
    // ucomiss xmm0,xmm0 and a jnp over the x87 form of the operation, which NanRecomputed ends.
    size_t NanCheck();
    void NanRecomputed(size_t skip);
};

inline void TCodeGen::AssertBalanced([[maybe_unused]] int expected) const {
#ifdef ZANTRIX_CODEGEN_CHECKS
    CheckBalance(expected);
#endif
}

// Checks (with ZANTRIX_CODEGEN_CHECKS) that the code of one statement leaves the stack's
// temporaries as it found them. A statement that ended in an error is not checked: its code is
// never run.
class TBalanceCheck {
  public:
    TBalanceCheck(const TCodeGen& g, const bool& failed) : G(g), Failed(failed), Depth(g.StackDepth()) {}
    ~TBalanceCheck() {
        if (!Failed) G.AssertBalanced(Depth);
    }
    TBalanceCheck(const TBalanceCheck&) = delete;
    TBalanceCheck& operator=(const TBalanceCheck&) = delete;

  private:
    const TCodeGen& G;
    const bool& Failed;
    const int Depth;
};
