// Entering script code from C++ and leaving it for natives: the trampoline keeps the host's
// registers, script code runs on the script stack, natives see their arguments in the host ABI and
// can call back into the script.
#include "common/x64_disasm.h"
#include "script/engine/qiva_script.h"
#include "script/engine/script_entry.h"
#include "script/link/direct_native.h"
#include "script/link/native_adapter.h"
#include "script/link/script_code_builder.h"
#include "support/low_memory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace x64;

// Runs hand-built machine code through the engine to check both borders of the script:
// CallScriptRoutine on the way in, native adapters and direct natives on the way out. Routines
// leave what they observe, such as stack pointers, registers and results, in named global words,
// and DataWord reads these back after the call; a missing name fails the test and yields 0.
// Natives record what they received in gSeen. Those that call back find the engine and the routine
// through globals, which a test must set after linking and before it enters the script. THarness
// stands in for a host caller with known register contents.
uint32_t DataWord(const TQivaScript& engine, const char* name) {
    for (const TSymbolAddress& v : const_cast<TQivaScript&>(engine).Tables().Variables)
        if (v.Name == name) {
            uint32_t value; // the data area follows the code at any alignment
            std::memcpy(&value, reinterpret_cast<const void*>(uintptr_t(v.Address)), 4);
            return value;
        }
    ADD_FAILURE() << name;
    return 0;
}

// The range is half open: the base address counts, the address just past the end does not. A
// 32-bit stack pointer is enough because the script stack lies in low memory.
bool OnScriptStack(uint32_t sp) {
    const TScriptStackRange s = CurrentScriptStack();
    return sp >= reinterpret_cast<uintptr_t>(s.Base) && sp < reinterpret_cast<uintptr_t>(s.Base) + s.Size;
}

// A routine that destroys every register, the host ABI's callee-saved ones included, and notes
// where its stack is.
TScriptCodeBuilder ClobberProgram() {
    TScriptCodeBuilder b;
    b.Export("Clobber");
    b.E.mov(dword_ptr(mem(RSP, -8)), ESP); // scratch below the stack: keep the value for the store
    // StoreGlobal stores EAX, so the value has to pass through that register.
    b.E.mov(EAX, dword_ptr(mem(RSP, -8)));
    b.StoreGlobal("Sp");
    // RSP is left out because the return needs it. The values differ from those THarness loads in
    // both halves, so a register that is not restored, or only in its low half, is noticed.
    for (R64 r : {RBX, RBP, RCX, RDX, RSI, RDI, R8Q, R9Q, R10Q, R11Q, R12Q, R13Q, R14Q, R15Q})
        b.E.mov(r, uint64_t(0xDEAD0000DEAD0000ull + r.Code));
    b.E.ret();
    b.Data({"Sp"});
    return b;
}

// uint32_t Harness(routine): loads known values into RBX, RBP and R12-R15, enters the routine
// through CallScriptRoutine and returns 1 when all six come back unchanged.
class THarness {
  public:
    // Writes the harness as machine code, because C++ cannot fix which values the callee-saved
    // registers hold around a call.
    THarness() {
        Code = static_cast<uint8_t*>(LowAllocExec(kSize));
        Emitter e(Code, kSize);
        // These are the registers that the System V ABI makes a called function preserve, apart
        // from RSP.
        const R64 kept[] = {RBX, RBP, R12Q, R13Q, R14Q, R15Q};
        for (R64 r : kept)
            e.push(r);
        // On entry RSP is 8 bytes off a multiple of 16, and six pushes of 8 bytes keep it so.
        // Another 8 bytes align it for the call.
        e.sub(RSP, 8);
        // Each register gets its own value, for instance 0x1234567800003333 for RBX with code 3,
        // so swapped registers are caught as well. The nonzero upper half catches a restore of
        // only 32 bits.
        for (R64 r : kept)
            e.mov(r, uint64_t(0x1234567800000000ull + 0x1111 * r.Code));
        // The routine's address is still in RDI as the first argument. The other arguments become
        // zero: no slots, zero bytes, no float result.
        e.xor_(ESI, ESI);
        e.xor_(EDX, EDX);
        e.xor_(ECX, ECX);
        // The target goes through a register because the host function may be too far from low
        // memory for a relative call.
        e.mov(RAX, uint64_t(reinterpret_cast<uintptr_t>(&CallScriptRoutine)));
        e.call(RAX);
        // Zero is the result for a mismatch, set before the comparisons so that the jump to bad
        // can return it as it is.
        e.xor_(EAX, EAX);
        Label bad = e.NewLabel();
        for (R64 r : kept) {
            // A comparison takes no 64-bit constant, so the expected value goes through R11, which
            // a called function may change freely.
            e.mov(R11Q, uint64_t(0x1234567800000000ull + 0x1111 * r.Code));
            e.cmp(r, R11Q);
            e.jcc(TCond::NE, bad);
        }
        e.mov(EAX, 1u);
        // Both outcomes meet here, so the host's own register values are popped, in reverse order
        // of the pushes, even after a mismatch.
        e.Bind(bad);
        e.add(RSP, 8);
        for (size_t i = std::size(kept); i-- > 0;)
            e.pop(kept[i]);
        e.ret();
        EXPECT_TRUE(e.Ok());
    }
    ~THarness() { LowFreeExec(Code, kSize); }
    // The argument arrives in RDI, and the generated code leaves it there for CallScriptRoutine.
    uint32_t operator()(const void* routine) const {
        return reinterpret_cast<uint32_t (*)(const void*)>(Code)(routine);
    }

  private:
    static constexpr size_t kSize = 512;
    // Owned by the harness and freed with the size it was allocated with.
    uint8_t* Code;
};

TEST(ScriptEntry, CalleeSavedRegistersSurviveManyCalls) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    ASSERT_TRUE(ClobberProgram().LinkInto(*engine)) << engine->ErrorText();
    const void* clobber = engine->GetFunctionAddress("Clobber");
    THarness harness;
    // Many rounds let a small loss of script stack space per call add up until it shows.
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(harness(clobber), 1u) << "call " << i;
    EXPECT_TRUE(OnScriptStack(DataWord(*engine, "Sp")));
    // The same through the engine's own entry, with C++ state live around it.
    int sum = 0;
    // The compiler may keep sum and i in callee-saved registers, which the routine destroys; 0 + 1
    // + ... + 999 is 499500.
    for (int i = 0; i < 1000; ++i) {
        engine->CallFunction("Clobber");
        sum += i;
    }
    EXPECT_EQ(sum, 499500);
}

// CallBack and Nest get only their script argument, so the engine and the routine to enter come
// from these globals.
TQivaScript* gEngine = nullptr;
const void* gInner = nullptr;

// A native that calls back into the script.
int32_t CallBack(int32_t x) {
    return int32_t(gEngine->CallAddress(gInner, {uint32_t(x * 2)})) + 100;
}

TEST(ScriptEntry, ANativeCallsBackIntoTheScript) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    engine->AddNative("CallBack", reinterpret_cast<void*>(&CallBack), IntSignature(1));
    TScriptCodeBuilder b;
    b.Export("Outer");
    b.Enter();
    // The frame pointer marks where the routine's frame lies, and its low 32 bits hold the whole
    // address on the script stack.
    b.E.mov(EAX, EBP);
    b.StoreGlobal("SpOuter");
    // The slot holds 20, CallBack passes 40 to Inner, which returns 41, and adding 100 gives the
    // 141 expected below.
    b.PushSlot(20);
    b.Call(kFixupRelativeNative, "CallBack");
    b.StoreGlobal("Result");
    b.Leave();
    b.Export("Inner"); // int Inner(int v): v + 1
    b.Enter();
    b.E.mov(EAX, EBP);
    b.StoreGlobal("SpInner");
    // Above RBP lie the saved RBP and the return address, 8 bytes each, so the first argument slot
    // is at offset 16.
    b.E.mov(EAX, dword_ptr(mem(RBP, 16)));
    b.E.inc(EAX);
    // Inner removes its own 4-byte slot when it returns, as a called routine does in the script's
    // convention.
    b.Leave(4);
    b.Data({"SpOuter", "SpInner", "Result"});
    ASSERT_TRUE(b.LinkInto(*engine)) << engine->ErrorText();
    gEngine = engine.get();
    gInner = engine->GetFunctionAddress("Inner");
    // Repeated so that a nested entry that does not put the script stack pointer back would affect
    // the next round.
    for (int i = 0; i < 3; ++i) {
        engine->CallFunction("Outer");
        EXPECT_EQ(DataWord(*engine, "Result"), 141u);
        const uint32_t outer = DataWord(*engine, "SpOuter"), inner = DataWord(*engine, "SpInner");
        EXPECT_TRUE(OnScriptStack(outer));
        EXPECT_TRUE(OnScriptStack(inner));
        EXPECT_LT(inner, outer) << "the callback runs below the live frames";
    }
}

// ---- adapters

struct TSeen {
    // Eight integers are more than the six integer argument registers of the host ABI, so the last
    // two have to reach the native on the stack.
    int32_t I[8];
    // Nine floats are one more than the eight vector registers used for arguments, so the last one
    // also travels on the stack.
    float F[9];
    uint32_t Narrow[3];
    int32_t Aggregate[4];
} gSeen;

int32_t Many(int32_t i0, float f0, int32_t i1, float f1, int32_t i2, float f2, int32_t i3, float f3,
             int32_t i4, float f4, int32_t i5, float f5, int32_t i6, float f6, int32_t i7, float f7,
             float f8) {
    const int32_t i[] = {i0, i1, i2, i3, i4, i5, i6, i7};
    const float f[] = {f0, f1, f2, f3, f4, f5, f6, f7, f8};
    std::memcpy(gSeen.I, i, sizeof i);
    std::memcpy(gSeen.F, f, sizeof f);
    return 4242;
}

// The unsigned narrow types show whether a slot is zero-extended: 0xF0 has to arrive as 240. The
// result of -1 sets all 32 bits of the returned value.
int32_t Narrow(uint8_t c, uint16_t w, int32_t i) {
    gSeen.Narrow[0] = c;
    gSeen.Narrow[1] = w;
    gSeen.Narrow[2] = uint32_t(i);
    return -1;
}

struct TTriple {
    int32_t A, B, C;
};
// The script copies the structure into its argument slots, and the native receives the address of
// that copy instead of the structure itself.
int32_t Aggregate(const TTriple* t, int32_t k) {
    gSeen.Aggregate[0] = t->A;
    gSeen.Aggregate[1] = t->B;
    gSeen.Aggregate[2] = t->C;
    gSeen.Aggregate[3] = k;
    return 7;
}

// The result leaves in a vector register, not in EAX, so this signature has to say that it returns
// a float.
float Half(float x, int32_t k) {
    return x / float(k);
}

// Forward(...): copies its own argument slots, calls the native with them and stores how far RSP
// is from where it was before the slots (0 when the adapter removed exactly its arguments).
void EmitForwarder(TScriptCodeBuilder& b, const std::string& name, const std::string& native,
                   uint16_t bytes) {
    b.Export(name);
    b.Enter();
    b.E.sub(RSP, bytes);
    // RSI points to the forwarder's own lowest argument slot and RDI to the space just reserved,
    // so the copy keeps the slots in their order.
    b.E.lea(RSI, mem(RBP, 16));
    b.E.mov(RDI, RSP);
    b.E.mov(ECX, uint32_t(bytes));
    // These two bytes are the instruction rep movsb, which copies RCX bytes. A byte copy is needed
    // because packed slots can total 7 bytes.
    b.E.db(0xF3);
    b.E.db(0xA4);
    b.Call(kFixupRelativeNative, native);
    // With nothing else on the frame, RSP equals RBP again once the native has removed its slots.
    // One slot too few removed would give a difference of 4.
    b.E.mov(RCX, RBP);
    b.E.sub(RCX, RSP);
    // StoreGlobal needs EAX for the difference, so the native's result waits just below the stack
    // pointer and is loaded again afterwards.
    b.E.mov(dword_ptr(mem(RSP, -4)), EAX);
    b.E.mov(EAX, ECX);
    b.StoreGlobal("Delta");
    b.E.mov(EAX, dword_ptr(mem(RSP, -4)));
    b.Leave(bytes);
}

// Argument slot bytes for values of the given slot sizes, placed as script code places them.
std::vector<uint8_t> Slots(const std::vector<uint32_t>& values, const std::vector<uint32_t>& sizes,
                           bool stdCall) {
    std::vector<uint8_t> out;
    for (size_t k = 0; k < values.size(); ++k) {
        // With stdcall the first parameter has the lowest address, in the default order the last
        // one has. Packed slots of 1, 2 and 4 bytes in default order therefore begin with the
        // 4-byte value and end with the single byte.
        const size_t i = stdCall ? k : values.size() - 1 - k;
        for (uint32_t byte = 0; byte < sizes[i]; ++byte)
            out.push_back(uint8_t(uint64_t(values[i]) >> (8 * (byte < 4 ? byte : 0))));
    }
    return out;
}

// Slots and results travel as 32-bit words, so floats are compared and passed by their bit
// pattern.
uint32_t Bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

TEST(NativeAdapter, ArgumentsReachRegistersAndTheStackInBothOrders) {
    for (bool stdCall : {false, true}) {
        SCOPED_TRACE(stdCall ? "stdcall" : "default order");
        TRoutineSignature many;
        many.Declared = true;
        many.StdCall = stdCall;
        std::vector<uint32_t> values, sizes;
        // Integers and floats alternate, which makes the adapter count the two kinds of register
        // separately. For k = 2 the pair is -2007 and 3.5.
        for (int k = 0; k < 8; ++k) {
            many.Parameters.push_back({4, false});
            many.Parameters.push_back({4, true});
            values.push_back(uint32_t(-1000 * k - 7));
            values.push_back(Bits(1.5f + float(k)));
        }
        many.Parameters.push_back({4, true});
        values.push_back(Bits(-99.25f));
        sizes.assign(values.size(), 4);
        std::unique_ptr<TQivaScript> engine(new TQivaScript);
        engine->AddNative("Many", reinterpret_cast<void*>(&Many), many);
        TScriptCodeBuilder b;
        // Seventeen parameters of 4 bytes make 68.
        EmitForwarder(b, "F", "Many", 68);
        b.Data({"Delta"});
        ASSERT_TRUE(b.LinkInto(*engine)) << engine->ErrorText();
        // Cleared because the first round leaves the same values that the second one expects.
        std::memset(&gSeen, 0, sizeof gSeen);
        const std::vector<uint8_t> slots = Slots(values, sizes, stdCall);
        EXPECT_EQ(CallScriptRoutine(engine->GetFunctionAddress("F"), slots.data(), uint32_t(slots.size())),
                  4242u);
        EXPECT_EQ(DataWord(*engine, "Delta"), 0u);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(gSeen.I[k], -1000 * k - 7) << k;
            EXPECT_EQ(gSeen.F[k], 1.5f + float(k)) << k;
        }
        EXPECT_EQ(gSeen.F[8], -99.25f);
    }
}

TEST(NativeAdapter, NarrowSlotsAggregatesAndFloatResults) {
    // Packed slots take 1 + 2 + 4 = 7 bytes, aligned ones 3 * 4 = 12.
    struct TCase {
        bool Align;
        bool StdCall;
        uint16_t Bytes;
    };
    for (const TCase& c :
         {TCase{false, false, 7}, TCase{false, true, 7}, TCase{true, false, 12}, TCase{true, true, 12}}) {
        SCOPED_TRACE(testing::Message() << "align " << c.Align << " stdcall " << c.StdCall);
        TRoutineSignature narrow;
        narrow.Declared = true;
        narrow.StdCall = c.StdCall;
        narrow.Parameters = {{1, false}, {2, false}, {4, false}};
        std::unique_ptr<TQivaScript> engine(new TQivaScript);
        // Set before the native is added and linked, so that the adapter reads slots of this
        // width.
        engine->AlignVariables = c.Align;
        engine->AddNative("Narrow", reinterpret_cast<void*>(&Narrow), narrow);
        TScriptCodeBuilder b;
        EmitForwarder(b, "F", "Narrow", c.Bytes);
        b.Data({"Delta"});
        ASSERT_TRUE(b.LinkInto(*engine)) << engine->ErrorText();
        // Zero selects the natural sizes 1 and 2 in the next statement; 4 widens both narrow slots
        // to a full word.
        const uint32_t s = c.Align ? 4 : 0;
        const std::vector<uint8_t> slots =
            Slots({0xF0, 0xBEEF, uint32_t(-123456)}, {s ? s : 1, s ? s : 2, 4}, c.StdCall);
        ASSERT_EQ(slots.size(), c.Bytes);
        EXPECT_EQ(CallScriptRoutine(engine->GetFunctionAddress("F"), slots.data(), c.Bytes), uint32_t(-1));
        EXPECT_EQ(DataWord(*engine, "Delta"), 0u) << "ret n removed exactly the slots";
        EXPECT_EQ(gSeen.Narrow[0], 0xF0u);
        EXPECT_EQ(gSeen.Narrow[1], 0xBEEFu);
        EXPECT_EQ(gSeen.Narrow[2], uint32_t(-123456));
    }

    TRoutineSignature aggregate = IntSignature(2, true);
    // The first parameter becomes a 12-byte aggregate, which together with k fills the 16 bytes
    // that the forwarder copies.
    aggregate.Parameters[0].Size = 12;
    TRoutineSignature half;
    half.Declared = true;
    half.ReturnsFloat = true;
    half.Parameters = {{4, true}, {4, false}};
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    engine->AddNative("Aggregate", reinterpret_cast<void*>(&Aggregate), aggregate);
    engine->AddNative("Half", reinterpret_cast<void*>(&Half), half);
    TScriptCodeBuilder b;
    EmitForwarder(b, "A", "Aggregate", 16);
    EmitForwarder(b, "H", "Half", 8);
    b.Data({"Delta"});
    ASSERT_TRUE(b.LinkInto(*engine)) << engine->ErrorText();
    // The signature is stdcall, so the aggregate has the lowest addresses and its members lie in
    // memory order.
    const uint32_t triple[4] = {11, 22, 33, 44}; // the aggregate copied onto the stack, then k
    EXPECT_EQ(CallScriptRoutine(engine->GetFunctionAddress("A"), triple, 16), 7u);
    EXPECT_EQ(DataWord(*engine, "Delta"), 0u);
    EXPECT_EQ(std::vector<int32_t>(gSeen.Aggregate, gSeen.Aggregate + 4),
              (std::vector<int32_t>{11, 22, 33, 44}));
    const uint32_t halfArgs[2] = {4, Bits(7.0f)}; // default order: k at the lowest address
    // The last argument asks for a float result, whose bits come back as an integer: 7.0 divided
    // by 4 is 1.75 exactly.
    EXPECT_EQ(CallScriptRoutine(engine->GetFunctionAddress("H"), halfArgs, 8, true), Bits(1.75f));
}

// A native that changes every register the host ABI lets it change.
int32_t Scrub(int32_t x) {
    // The argument arrives in EDI, which this code overwrites. The clobber list is what makes the
    // compiler keep x elsewhere.
    asm volatile("mov $-1, %%rcx\n\tmov $-1, %%rdx\n\tmov $-1, %%rsi\n\tmov $-1, %%rdi\n\t"
                 "mov $-1, %%r8\n\tmov $-1, %%r9\n\tmov $-1, %%r10\n\tmov $-1, %%r11" ::
                     : "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11");
    return x * 3;
}

const void* gScrubbing = nullptr;
// Enters the script again while the routine that called this native still expects its registers to
// survive.
int32_t Nest(int32_t x) {
    return int32_t(gEngine->CallAddress(gScrubbing, {uint32_t(x)})) + 1000;
}

// Loads a distinct value into each register the script keeps across a call (RBX, RSI, RDI; RBP is
// the frame), calls `native` with one argument, stores the result and those registers after the
// call into `prefix` variables and returns the result.
void EmitRegisterKeeper(TScriptCodeBuilder& b, const std::string& name, const std::string& native,
                        const std::string& prefix, uint32_t seed, bool argument) {
    b.Export(name);
    b.Enter();
    // The host ABI lets a native change ESI and EDI, so for these two the adapter has to do the
    // preserving.
    const R32 kept[] = {EBX, ESI, EDI};
    for (R32 r : kept)
        b.E.mov(r, seed + 0x01010101u * r.Code);
    if (argument)
        b.E.mov(EAX, dword_ptr(mem(RBP, 16)));
    else
        b.E.mov(EAX, 5u);
    b.PushEax();
    b.Call(kFixupRelativeNative, native);
    // The result is stored first because EAX carries each register to its variable in the loop
    // below.
    b.StoreGlobal(prefix + "Result");
    for (R32 r : kept) {
        b.E.mov(EAX, r);
        b.StoreGlobal(prefix + std::to_string(r.Code));
    }
    // EAX was used for the stores, so the return value is loaded back.
    b.LoadGlobal(prefix + "Result");
    b.Leave(argument ? 4 : 0);
}

TEST(NativeAdapter, ScriptRegistersSurviveANativeAndACallBackInsideIt) {
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    engine->AddNative("Scrub", reinterpret_cast<void*>(&Scrub), IntSignature(1));
    engine->AddNative("Nest", reinterpret_cast<void*>(&Nest), IntSignature(1));
    TScriptCodeBuilder b;
    // The two seeds keep the levels apart: EBX holds 0x13030303 in the outer routine and
    // 0x63030303 in the inner one, so an inner value leaking outwards is recognized.
    EmitRegisterKeeper(b, "Outer", "Nest", "O", 0x10000000u, false);
    EmitRegisterKeeper(b, "Inner", "Scrub", "I", 0x60000000u, true);
    b.Data({"OResult", "O3", "O6", "O7", "IResult", "I3", "I6", "I7"});
    ASSERT_TRUE(b.LinkInto(*engine)) << engine->ErrorText();
    gEngine = engine.get();
    gScrubbing = engine->GetFunctionAddress("Inner");
    THarness harness;
    ASSERT_EQ(harness(engine->GetFunctionAddress("Outer")), 1u) << "the host's registers came back";
    // Outer passes 5 to Nest, Inner passes it on to Scrub, which returns 15, and Nest adds 1000.
    EXPECT_EQ(DataWord(*engine, "OResult"), 1015u);
    EXPECT_EQ(DataWord(*engine, "IResult"), 15u);
    for (int code : {3, 6, 7}) {
        EXPECT_EQ(DataWord(*engine, ("O" + std::to_string(code)).c_str()), 0x10000000u + 0x01010101u * code)
            << "outer register " << code;
        EXPECT_EQ(DataWord(*engine, ("I" + std::to_string(code)).c_str()), 0x60000000u + 0x01010101u * code)
            << "inner register " << code;
    }
}

TEST(NativeAdapter, ANativeGivenAsCodeIsLinkedInPlaceOfAnAdapter) {
    Emitter code(0); // int Triple(int x) in the script's convention
    // Without a frame only the return address lies below the slot, so it is at offset 8 and not
    // 16.
    code.mov(EAX, dword_ptr(mem(RSP, 8)));
    code.imul(EAX, EAX, 3);
    // Code given this way gets no adapter around it, so it has to remove its 4-byte argument
    // itself.
    code.ret(4);
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    // The length is passed explicitly because machine code may contain zero bytes.
    engine->AddNativeCode("Triple", std::string(reinterpret_cast<const char*>(code.Data()), code.Size()));
    TScriptCodeBuilder b;
    b.Export("F");
    b.Enter();
    b.PushSlot(14);
    b.Call(kFixupRelativeNative, "Triple");
    b.Leave();
    b.Data({});
    ASSERT_TRUE(b.LinkInto(*engine)) << engine->ErrorText();
    EXPECT_EQ(engine->CallAddress(engine->GetFunctionAddress("F")), 42u);
}

// A host function called from a direct native: notes whether its frame is 16-byte aligned, as the
// host ABI requires, and changes every register that ABI lets it change.
bool gAlignedFrame = false;
__attribute__((noinline)) int32_t AlignedWork() {
    // If RSP was aligned at the call, the return address and the saved RBP together take 16 bytes,
    // so the frame address is a multiple of 16 again. Keeping the function out of line gives it a
    // frame of its own to measure.
    gAlignedFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) % 16 == 0;
    return Scrub(7);
}

// Scrub(7) gives 21 and AlignedWork passes it on, so the script receives 121.
DIRECT_NATIVE int32_t Direct() {
    return AlignedWork() + 100;
}

TEST(NativeAdapter, ADirectNativeKeepsTheScriptsRegistersAndStackAtAnyAlignment) {
    // D<k>: RBX, RSI, RDI loaded, eight 4-byte words above the return address (the home area a
    // Microsoft x64 callee may use), RSP k bytes off, then the call; the result, the registers and
    // the eight words are stored afterwards.
    const uint32_t misalignments[] = {0, 1, 3, 4, 8, 13};
    std::unique_ptr<TQivaScript> engine(new TQivaScript);
    engine->AddNativeCode("Direct", DirectNativeJump(reinterpret_cast<const void*>(&Direct)));
    TScriptCodeBuilder b;
    std::vector<std::string> names; // the data area: one word per store
    // Emits the store and remembers the name, so that the data area declared at the end has
    // exactly one word for each store.
    auto store = [&](const std::string& name) {
        b.StoreGlobal(name);
        names.push_back(name);
    };
    for (uint32_t k : misalignments) {
        const std::string p = "D" + std::to_string(k);
        b.Export(p);
        b.Enter();
        // Adding k makes the values differ between the routines too; for k = 13 EBX holds
        // 0x73030310.
        for (R32 r : {EBX, ESI, EDI})
            b.E.mov(r, 0x70000000u + 0x01010101u * r.Code + k);
        for (uint32_t w = 0; w < 8; ++w)
            b.PushSlot(0x5A5A0000u + w);
        // The offset is taken away again right after the call, so the eight words can then be read
        // relative to RSP.
        if (k) b.E.sub(RSP, int32_t(k));
        b.Call(kFixupRelativeNative, "Direct");
        if (k) b.E.add(RSP, int32_t(k));
        store(p + "Result");
        for (R32 r : {EBX, ESI, EDI}) {
            b.E.mov(EAX, r);
            store(p + "R" + std::to_string(r.Code));
        }
        for (uint32_t w = 0; w < 8; ++w) {
            // The word pushed first lies highest: word 0 is at offset 28 and word 7 at offset 0.
            b.E.mov(EAX, dword_ptr(mem(RSP, int32_t(28 - 4 * w))));
            store(p + "W" + std::to_string(w));
        }
        // The eight words are still on the stack here and go away with the frame.
        b.Leave();
    }
    b.Data(names);
    ASSERT_TRUE(b.LinkInto(*engine)) << engine->ErrorText();
    THarness harness;
    for (uint32_t k : misalignments) {
        const std::string p = "D" + std::to_string(k);
        // Reset for each routine, or a true from the one before would hide a misaligned call.
        gAlignedFrame = false;
        ASSERT_EQ(harness(engine->GetFunctionAddress(p)), 1u) << "the host's registers came back, k = " << k;
        EXPECT_TRUE(gAlignedFrame) << k;
        EXPECT_EQ(DataWord(*engine, (p + "Result").c_str()), 121u) << k;
        for (int r : {3, 6, 7})
            EXPECT_EQ(DataWord(*engine, (p + "R" + std::to_string(r)).c_str()),
                      0x70000000u + 0x01010101u * r + k)
                << "register " << r << ", k = " << k;
        for (uint32_t w = 0; w < 8; ++w)
            EXPECT_EQ(DataWord(*engine, (p + "W" + std::to_string(w)).c_str()), 0x5A5A0000u + w)
                << "word " << w << ", k = " << k;
    }
}

TEST(NativeAdapter, ShapeOfAOneArgumentAdapter) {
    Emitter e(0);
    // The target does not fit in 32 bits, so the adapter has to load it as a 64-bit constant. The
    // code is only disassembled and is not run.
    ASSERT_TRUE(
        EmitNativeAdapter(e, reinterpret_cast<void*>(uintptr_t(0x123456789A)), IntSignature(1), true));
    // RSI, RDI and RSP are parked in R12 to R14, which the native must preserve. The adapter does
    // not save these three, since the host's values in them are kept by the entry into the script.
    // RSP is restored from R14, which undoes the alignment, and the slot is read through R14
    // because RSP has moved by then.
    EXPECT_EQ(DisassembleX64(e.Data(), e.Size()),
              "mov r12, rsi\n"
              "mov r13, rdi\n"
              "mov r14, rsp\n"
              "and rsp, 0xFFFFFFFFFFFFFFF0\n"
              "mov edi, dword ptr [r14+0x08]\n" // the one slot above the return address
              "movsxd rdi, edi\n"
              "xor eax, eax\n"
              "mov r11, 0x123456789A\n"
              "call r11\n"
              "mov rsp, r14\n"
              "mov rsi, r12\n"
              "mov rdi, r13\n"
              "ret 0x04");
    // The instruction's byte count has 16 bits and so ends at 65,535; the emitter has to report
    // failure instead of cutting the number short.
    TRoutineSignature big;
    big.Parameters.assign(20000, TRoutineParameter{});
    EXPECT_FALSE(EmitNativeAdapter(e, nullptr, big, true)) << "ret n cannot remove 80,000 bytes";
}

} // namespace
