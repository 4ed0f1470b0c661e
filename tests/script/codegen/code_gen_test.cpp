// The code generator driven directly: the count of stack temporaries across its shapes, the
// stack-balance assertion, function frames, and the run-time routines it names.
#include "common/x64_disasm.h"
#include "script/codegen/code_gen.h"
#include "script/runtime/builtin_natives.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace x64;

const TPlace kLocal{TPlace::Frame, "", -4, false};
const TPlace kOther{TPlace::Frame, "", -8, false};

std::string Listing(const TCodeGen& g) {
    return DisassembleX64(g.E.Data(), g.E.Size());
}

bool Contains(const std::string& listing, const std::string& part) {
    return listing.find(part) != std::string::npos;
}

TEST(ScriptCodeGen, StackDepthCountsTheTemporariesOfEveryShape) {
    const struct {
        const char* Name;
        std::function<void(TCodeGen&)> Shape;
        int Depth;
    } cases[] = {
        {"left operand pushed", [](TCodeGen& g) { g.PushEax(); }, 1},
        {"a pop without its push", [](TCodeGen& g) { g.PopEbx(); }, -1},
        {"integer operators",
         [](TCodeGen& g) {
             for (auto op :
                  {TCodeGen::OpAdd, TCodeGen::OpSub, TCodeGen::OpMul, TCodeGen::OpMod, TCodeGen::OpShl}) {
                 g.PushEax();
                 g.Load(kLocal, 4, true);
                 g.IntBinary(op, true);
             }
             g.PushEax();
             g.Compare(TCond::L);
         },
         0},
        {"float operators through the stack",
         [](TCodeGen& g) {
             g.PushEax();
             g.E.mov(EAX, EBX); // a right operand that is no load of its own
             g.FloatBinary(TCodeGen::OpSub);
             g.PushEax();
             g.E.mov(EAX, EBX);
             g.FloatCompare(TCond::L);
         },
         0},
        {"an int left operand converted under a float right one",
         [](TCodeGen& g) {
             g.PushEax();
             g.E.mov(EAX, EBX);
             g.ConvertLeftToFloat();
             g.FloatBinary(TCodeGen::OpAdd);
         },
         0},
        {"block copy", [](TCodeGen& g) { g.BlockCopy(12); }, 0},
        {"function frame",
         [](TCodeGen& g) {
             const TFunctionFrame f = g.FunctionPrologue();
             g.FunctionEpilogue(f, 8, 4, false);
         },
         0},
        {"entry routine",
         [](TCodeGen& g) {
             g.EntryPrologue();
             g.EntryEpilogue();
         },
         0},
        {"a temporary dropped", [](TCodeGen& g) { g.Push(7), g.Push(RBX), g.Pop(RBX), g.Drop(); }, 0},
    };
    for (const auto& c : cases) {
        TScriptTables tables;
        TCodeGen g(tables);
        c.Shape(g);
        EXPECT_EQ(c.Depth, g.StackDepth()) << c.Name << "\n" << Listing(g);
    }
}

// A float operation whose right operand is one load takes back the push of its left operand: the
// count follows the code that stays.
TEST(ScriptCodeGen, StackDepthFollowsAPushTakenBack) {
    for (bool compare : {false, true}) {
        TScriptTables tables;
        TCodeGen g(tables);
        g.Load(kOther, 4, false);
        g.PushEax();
        g.Load(kLocal, 4, false);
        compare ? g.FloatCompare(TCond::G) : g.FloatBinary(TCodeGen::OpMul);
        const std::string listing = Listing(g);
        EXPECT_FALSE(Contains(listing, "push")) << listing;
        EXPECT_EQ(0, g.StackDepth()) << listing;
    }
}

// The check stops the compiler on code that leaves the stack unbalanced (in any build when called).
TEST(ScriptCodeGen, BalanceCheckStopsOnAnUnbalancedShape) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto check = [](const std::function<void(TCodeGen&)>& shape) {
        TScriptTables tables;
        TCodeGen g(tables);
        const int depth = g.StackDepth();
        shape(g);
        g.CheckBalance(depth);
    };
    // a left operand pushed and never popped, and a pop of a temporary that was never pushed
    EXPECT_DEATH(check([](TCodeGen& g) { g.PushEax(); }), "stack unbalanced.*1 temporaries where 0");
    EXPECT_DEATH(check([](TCodeGen& g) { g.PopEax(); }), "stack unbalanced.*-1 temporaries where 0");
    check([](TCodeGen& g) {
        g.PushEax();
        g.IntBinary(TCodeGen::OpXor, false);
    });
}

// Debug builds check at the end of every statement (TBalanceCheck).
TEST(ScriptCodeGen, UnbalancedStatementStopsADebugBuild) {
#ifndef ZANTRIX_CODEGEN_CHECKS
    GTEST_SKIP() << "statements are checked in debug and fuzz builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto statement = [](bool failed, const std::function<void(TCodeGen&)>& shape) {
        TScriptTables tables;
        TCodeGen g(tables);
        const TBalanceCheck balance(g, failed);
        shape(g);
    };
    EXPECT_DEATH(statement(false, [](TCodeGen& g) { g.PushEax(); }),
                 "stack unbalanced.*1 temporaries where 0");
    // nested statements each check their own part
    EXPECT_DEATH(statement(false,
                           [](TCodeGen& g) {
                               g.PushEax();
                               const bool ok = false;
                               const TBalanceCheck inner(g, ok);
                               g.PushEax();
                           }),
                 "2 temporaries where 1");
    // balanced code passes, and so does a statement that ended in an error (its code is discarded)
    statement(false, [](TCodeGen& g) {
        g.PushEax();
        g.IntBinary(TCodeGen::OpXor, false);
    });
    statement(true, [](TCodeGen& g) { g.PushEax(); });
#endif
}

TEST(ScriptCodeGen, FunctionFrameSizesFollowTheLocals) {
    const struct {
        uint32_t Locals, Params;
        bool Float;
        const char* Expected;
    } cases[] = {
        {0, 0, false,
         "lea r11, [rsp-0x20038]\nxor r11, rsp\nshr r11, 0x17\njz 0x15\n"
         "ud1 eax, dword ptr [rax+0x01]\n"
         "push rbp\nmov rbp, rsp\nsub rsp, 0x00\npush rbx\npush rcx\npush rdx\npush rdi\npush rsi\n"
         "jmp 0x38\nmov ecx, 0x00\nmov rdi, rbp\nsub rdi, 0x00\nrep stosb\n"
         "lea rsp, [rbp-0x28]\npop rsi\npop rdi\npop rdx\npop rcx\npop rbx\nmov rsp, rbp\npop rbp\nret"},
        // a few bytes of locals are zeroed by stores, in the fill's place
        {12, 8, false,
         "sub rsp, 0x0C\npush rbx\npush rcx\npush rdx\npush rdi\npush rsi\n"
         "xor eax, eax\nmov qword ptr [rbp-0x0C], rax\nmov dword ptr [rbp-0x04], eax\n"},
        {12, 8, false, "jmp 0x38\nint3\nint3\nint3\nint3\nint3\nint3\nint3\nint3\nlea rsp, [rbp-0x34]\n"},
        {28, 0, false,
         "xor eax, eax\nmov qword ptr [rbp-0x1C], rax\nmov qword ptr [rbp-0x14], rax\n"
         "mov qword ptr [rbp-0x0C], rax\nmov dword ptr [rbp-0x04], eax\njmp 0x38\nlea rsp, [rbp-0x44]"},
        // stores that do not fit the fill's bytes: the fill
        {31, 0, false, "xor eax, eax\nmov ecx, 0x1F\nmov rdi, rbp\nsub rdi, 0x1F\nrep stosb\n"},
        {12, 8, false, "pop rbp\nret 0x08"},
        {300, 0, true,
         "lea r11, [rsp-0x20164]\n"}, // the stack check counts the locals, RBP and the kept registers
        {300, 0, true, "sub rsp, 0x12C\n"},
        {300, 0, true,
         "lea rsp, [rbp-0x154]\n"
         "pop rsi\npop rdi\npop rdx\npop rcx\npop rbx\nmov rsp, rbp\npop rbp\n"
         "mov dword ptr [rsp-0x04], eax\nfld dword ptr [rsp-0x04]\nret"},
    };
    for (const auto& c : cases) {
        TScriptTables tables;
        TCodeGen g(tables);
        const TFunctionFrame f = g.FunctionPrologue();
        g.FunctionEpilogue(f, c.Locals, c.Params, c.Float);
        EXPECT_TRUE(g.E.Ok());
        const std::string listing = Listing(g);
        EXPECT_TRUE(Contains(listing, c.Expected)) << listing;
    }
}

TEST(ScriptCodeGen, EveryRoutineItNamesIsBuiltIn) {
    for (int r = 0; r < kRoutineCount; ++r) {
        const char* name = RoutineName(static_cast<TRoutine>(r));
        bool found = false;
        for (const TBuiltinNative& n : BuiltinNatives())
            found |= std::strcmp(n.Name, name) == 0;
        EXPECT_TRUE(found) << name;
    }
}

} // namespace
