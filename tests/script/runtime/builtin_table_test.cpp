// The registration table: order, names, declarations and the signatures the adapters are built from.
#include "script/runtime/builtin_natives.h"
#include "script/runtime/script_strings.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const TBuiltinNative* Find(const std::string& name) {
    for (const TBuiltinNative& n : BuiltinNatives())
        if (name == n.Name) return &n;
    return nullptr;
}

TEST(BuiltinTable, RegistrationOrder) {
    const char* order[] = {"RTL_OUTPUTBLOCK",
                           "RTL_PRINTF_STRING",
                           "RTL_PRINTF_NUMBER_SIGNED",
                           "RTL_PRINTF_NUMBER_UNSIGNED",
                           "RTL_PRINTF_PCHAR",
                           "RTL_PRINTF_CHAR",
                           "RTL_PRINTF_FLOAT",
                           "RTL_STRING_NEW",
                           "RTL_STRING_INCREASE",
                           "RTL_STRING_DECREASE",
                           "RTL_STRING_ASSIGN",
                           "RTL_STRING_LENGTH",
                           "RTL_STRING_SETLENGTH",
                           "RTL_STRING_UNIQUE",
                           "RTL_STRING_CHARCONVERT",
                           "RTL_STRING_GET",
                           "RTL_STRING_CONCAT",
                           "RTL_STRING_SELF_CONCAT",
                           "RTL_STRING_COMPARE",
                           "round",
                           "trunc",
                           "sin",
                           "cos",
                           "abs",
                           "frac",
                           "exp",
                           "ln",
                           "sqr",
                           "sqrt",
                           "random",
                           "rand",
                           "pi",
                           "readfloat",
                           "readint",
                           "readuint",
                           "readstring",
                           "readchar",
                           "readln",
                           "flushin",
                           "flush",
                           "flushout",
                           "trim",
                           "copy",
                           "length",
                           "charat",
                           "charpointerat",
                           "delete",
                           "insert",
                           "setstring",
                           "lowercase",
                           "uppercase",
                           "locase",
                           "upcase",
                           "pos",
                           "posex",
                           "inttostr",
                           "getmem",
                           "freemem",
                           "malloc",
                           "free",
                           "fileopen",
                           "filecreate",
                           "fileclose",
                           "fileseek",
                           "fileposition",
                           "filesize",
                           "fileeof",
                           "fileread",
                           "filewrite",
                           "filereadline",
                           "filewriteline",
                           "gettickcount",
                           "exec",
                           "inttobase",
                           "inttohex",
                           "uinttobase",
                           "uinttohex"};
    const auto& table = BuiltinNatives();
    ASSERT_EQ(table.size(), std::size(order));
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_STREQ(table[i].Name, order[i]);
        EXPECT_NE(table[i].Address, nullptr) << order[i];
        bool rtl = std::string(order[i]).rfind("RTL_", 0) == 0;
        ASSERT_NE(table[i].Declaration, nullptr);
        if (rtl) {
            EXPECT_STREQ(table[i].Declaration, "");
        } else {
            // "native <type> <name>(...);" with the entry's own name.
            std::string d = table[i].Declaration;
            EXPECT_EQ(d.rfind("native ", 0), 0u) << d;
            EXPECT_NE(d.find(" " + std::string(order[i]) + "("), std::string::npos) << d;
            EXPECT_EQ(d.back(), ';');
            EXPECT_EQ(d.find('\n'), std::string::npos);
        }
    }
    EXPECT_EQ(Find("random")->Address, Find("rand")->Address);
    EXPECT_EQ(Find("getmem")->Address, Find("malloc")->Address);
    EXPECT_EQ(Find("freemem")->Address, Find("free")->Address);
    EXPECT_EQ(Find("flush")->Address, Find("flushout")->Address);
}

TEST(BuiltinTable, Signatures) {
    struct Case {
        const char* name;
        bool stdcall, returnsFloat;
        std::string floatMask; // one character per parameter: F float, I other
    } cases[] = {
        {"RTL_STRING_CONCAT", true, false, "III"},
        {"RTL_PRINTF_FLOAT", true, false, "II"}, // the float as its bit pattern
        {"RTL_STRING_NEW", true, false, "I"},
        {"round", false, false, "F"},
        {"sin", false, true, "F"},
        {"random", false, true, ""},
        {"copy", false, false, "III"},
        {"setstring", false, false, "II"},
        {"readfloat", false, true, ""},
        {"uinttobase", false, false, "II"},
        {"fileread", false, false, "III"},
    };
    for (const Case& c : cases) {
        const TBuiltinNative* n = Find(c.name);
        ASSERT_NE(n, nullptr) << c.name;
        const TRoutineSignature& s = n->Signature;
        EXPECT_TRUE(s.Declared) << c.name;
        EXPECT_EQ(s.StdCall, c.stdcall) << c.name;
        EXPECT_EQ(s.ReturnsFloat, c.returnsFloat) << c.name;
        std::string mask;
        for (const TRoutineParameter& p : s.Parameters) {
            EXPECT_EQ(p.Size, 4u) << c.name;
            mask += p.IsFloat ? 'F' : 'I';
        }
        EXPECT_EQ(mask, c.floatMask) << c.name;
    }
}

// Entries called through their table addresses reach the routine of their own name.
TEST(BuiltinTable, AddressesReachTheirRoutines) {
    auto call = [](const char* name, auto* type) {
        return reinterpret_cast<decltype(type)>(Find(name)->Address);
    };
    EXPECT_EQ(call("round", (int32_t(*)(float)) nullptr)(2.7f), 3);
    EXPECT_EQ(call("trunc", (int32_t(*)(float)) nullptr)(2.7f), 2);
    uint32_t s = StringFromText("aBc");
    auto pos = (int32_t(*)(uint32_t, uint32_t, int32_t)) nullptr;
    uint32_t b = StringFromText("b");
    EXPECT_EQ(call("pos", pos)(b, s, 0), -1);
    EXPECT_EQ(call("posex", pos)(b, s, 0), 1);
    auto hex = (uint32_t(*)(uint32_t)) nullptr;
    uint32_t h = call("inttohex", hex)(0xFFFFFFFFu), u = call("uinttohex", hex)(0xFFFFFFFFu);
    EXPECT_EQ(StringText(h), "-1");
    EXPECT_EQ(StringText(u), "FFFFFFFF");
    uint32_t c = call("RTL_STRING_CONCAT", (uint32_t(*)(uint32_t, uint32_t, uint32_t)) nullptr)(0, b, s);
    EXPECT_EQ(StringText(c), "aBcb");
    for (uint32_t r : {s, b, h, u, c})
        RTL_STRING_DECREASE(r);
}

} // namespace
