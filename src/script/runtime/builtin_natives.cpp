// The registration table of the run-time routines and built-in natives.
#include "script/runtime/builtin_natives.h"

#include "script/runtime/script_output.h"
#include "script/runtime/script_strings.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// Every built-in declaration is "native <type> <name>(<type> <name>,...);" with 4-byte parameters;
// a parameter or result of type float (not a pointer) travels as a float.
bool IsFloatType(std::string_view declarator) {
    while (!declarator.empty() && declarator.front() == ' ')
        declarator.remove_prefix(1);
    return declarator.substr(0, 6) == "float " && declarator.find('*') == std::string_view::npos;
}

TRoutineSignature DeclaredSignature(std::string_view declaration) {
    TRoutineSignature signature;
    signature.Declared = true;
    size_t open = declaration.find('('), close = declaration.rfind(')');
    std::string_view head = declaration.substr(0, open);
    head.remove_prefix(head.find(' ') + 1); // "native "
    signature.ReturnsFloat = IsFloatType(head);
    std::string_view list = declaration.substr(open + 1, close - open - 1);
    while (!list.empty()) {
        size_t comma = list.find(',');
        TRoutineParameter parameter;
        parameter.IsFloat = IsFloatType(list.substr(0, comma));
        signature.Parameters.push_back(parameter);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return signature;
}

// Run-time routines: slot order is argument order (the same layout as stdcall), 4-byte integers.
TRoutineSignature SlotSignature(size_t count) {
    TRoutineSignature signature;
    signature.Declared = true;
    signature.StdCall = true;
    signature.Parameters.resize(count);
    return signature;
}

template <class F>
void* Address(F* f) {
    return reinterpret_cast<void*>(f);
}

std::vector<TBuiltinNative> MakeTable() {
    struct TRoutine {
        const char* Name;
        void* Address;
        size_t Slots;
    };
    const TRoutine routines[] = {
        {"RTL_OUTPUTBLOCK", Address(RTL_OUTPUTBLOCK), 2},
        {"RTL_PRINTF_STRING", Address(RTL_PRINTF_STRING), 2},
        {"RTL_PRINTF_NUMBER_SIGNED", Address(RTL_PRINTF_NUMBER_SIGNED), 2},
        {"RTL_PRINTF_NUMBER_UNSIGNED", Address(RTL_PRINTF_NUMBER_UNSIGNED), 2},
        {"RTL_PRINTF_PCHAR", Address(RTL_PRINTF_PCHAR), 2},
        {"RTL_PRINTF_CHAR", Address(RTL_PRINTF_CHAR), 2},
        {"RTL_PRINTF_FLOAT", Address(RTL_PRINTF_FLOAT), 2},
        {"RTL_STRING_NEW", Address(RTL_STRING_NEW), 1},
        {"RTL_STRING_INCREASE", Address(RTL_STRING_INCREASE), 1},
        {"RTL_STRING_DECREASE", Address(RTL_STRING_DECREASE), 1},
        {"RTL_STRING_ASSIGN", Address(RTL_STRING_ASSIGN), 2},
        {"RTL_STRING_LENGTH", Address(RTL_STRING_LENGTH), 1},
        {"RTL_STRING_SETLENGTH", Address(RTL_STRING_SETLENGTH), 2},
        {"RTL_STRING_UNIQUE", Address(RTL_STRING_UNIQUE), 1},
        {"RTL_STRING_CHARCONVERT", Address(RTL_STRING_CHARCONVERT), 1},
        {"RTL_STRING_GET", Address(RTL_STRING_GET), 2},
        {"RTL_STRING_CONCAT", Address(RTL_STRING_CONCAT), 3},
        {"RTL_STRING_SELF_CONCAT", Address(RTL_STRING_SELF_CONCAT), 2},
        {"RTL_STRING_COMPARE", Address(RTL_STRING_COMPARE), 2},
    };
    struct TNative {
        const char* Name;
        void* Address;
        const char* Declaration;
    };
    const TNative natives[] = {
        {"round", Address(NativeRound), "native int round(float number);"},
        {"trunc", Address(NativeTrunc), "native int trunc(float number);"},
        {"sin", Address(NativeSin), "native float sin(float number);"},
        {"cos", Address(NativeCos), "native float cos(float number);"},
        {"abs", Address(NativeAbs), "native float abs(float number);"},
        {"frac", Address(NativeFrac), "native float frac(float number);"},
        {"exp", Address(NativeExp), "native float exp(float number);"},
        {"ln", Address(NativeLn), "native float ln(float number);"},
        {"sqr", Address(NativeSqr), "native float sqr(float number);"},
        {"sqrt", Address(NativeSqrt), "native float sqrt(float number);"},
        {"random", Address(NativeRandom), "native float random();"},
        {"rand", Address(NativeRandom), "native float rand();"},
        {"pi", Address(NativePi), "native float pi();"},
        {"readfloat", Address(NativeReadFloat), "native float readfloat();"},
        {"readint", Address(NativeReadInt), "native int readint();"},
        {"readuint", Address(NativeReadUInt), "native unsigned int readuint();"},
        {"readstring", Address(NativeReadString), "native string readstring();"},
        {"readchar", Address(NativeReadChar), "native unsigned char readchar();"},
        {"readln", Address(NativeReadLn), "native void readln();"},
        {"flushin", Address(NativeFlushIn), "native void flushin();"},
        {"flush", Address(NativeFlush), "native void flush();"},
        {"flushout", Address(NativeFlush), "native void flushout();"},
        {"trim", Address(NativeTrim), "native string trim(string src);"},
        {"copy", Address(NativeCopy), "native string copy(string src,int index,int count);"},
        {"length", Address(NativeLength), "native int length(string src);"},
        {"charat", Address(NativeCharAt), "native unsigned char charat(string src,int index);"},
        {"charpointerat", Address(NativeCharPointerAt),
         "native unsigned int charpointerat(string src,int index);"},
        {"delete", Address(NativeDelete), "native string delete(string src,int index,int count);"},
        {"insert", Address(NativeInsert), "native string insert(string src,string dst,int index);"},
        {"setstring", Address(NativeSetString), "native string setstring(char *src,int srclength);"},
        {"lowercase", Address(NativeLowerCase), "native string lowercase(string src);"},
        {"uppercase", Address(NativeUpperCase), "native string uppercase(string src);"},
        {"locase", Address(NativeLoCase), "native unsigned char locase(unsigned int src);"},
        {"upcase", Address(NativeUpCase), "native unsigned char upcase(unsigned int src);"},
        {"pos", Address(NativePos), "native int pos(string substr,string str,int first);"},
        {"posex", Address(NativePosEx), "native int posex(string substr,string str,int first);"},
        {"inttostr", Address(NativeIntToStr), "native string inttostr(int number,int digits);"},
        {"getmem", Address(NativeGetMem), "native unsigned int getmem(int size);"},
        {"freemem", Address(NativeFreeMem), "native void freemem(void *datapointer);"},
        {"malloc", Address(NativeGetMem), "native unsigned int malloc(int size);"},
        {"free", Address(NativeFreeMem), "native void free(void *datapointer);"},
        {"fileopen", Address(NativeFileOpen), "native unsigned int fileopen(string filename);"},
        {"filecreate", Address(NativeFileCreate), "native unsigned int filecreate(string filename);"},
        {"fileclose", Address(NativeFileClose), "native void fileclose(void *filepointer);"},
        {"fileseek", Address(NativeFileSeek), "native int fileseek(void *filepointer,int position);"},
        {"fileposition", Address(NativeFilePosition), "native int fileposition(void *filepointer);"},
        {"filesize", Address(NativeFileSize), "native int filesize(void *filepointer);"},
        {"fileeof", Address(NativeFileEof), "native int fileeof(void *filepointer);"},
        {"fileread", Address(NativeFileRead),
         "native int fileread(void *filepointer,char *buffer,int counter);"},
        {"filewrite", Address(NativeFileWrite),
         "native int filewrite(void *filepointer,char *buffer,int counter);"},
        {"filereadline", Address(NativeFileReadLine), "native string filereadline(void *filepointer);"},
        {"filewriteline", Address(NativeFileWriteLine),
         "native void filewriteline(void *filepointer,string str);"},
        {"gettickcount", Address(NativeGetTickCount), "native unsigned int gettickcount();"},
        {"exec", Address(NativeExec), "native int exec(string filename,string parameter);"},
        {"inttobase", Address(NativeIntToBase), "native string inttobase(int value,int base);"},
        {"inttohex", Address(NativeIntToHex), "native string inttohex(int value);"},
        {"uinttobase", Address(NativeUIntToBase),
         "native string uinttobase(unsigned int value,unsigned int base);"},
        {"uinttohex", Address(NativeUIntToHex), "native string uinttohex(unsigned int value);"},
    };
    std::vector<TBuiltinNative> table;
    for (const TRoutine& r : routines)
        table.push_back({r.Name, r.Address, "", SlotSignature(r.Slots)});
    // natives that read their string arguments and return without running script code
    const void* const readers[] = {Address(NativePos), Address(NativePosEx), Address(NativeCharAt),
                                   Address(NativeCopy), Address(NativeLength)};
    for (const TNative& n : natives) {
        const bool reads = std::find(std::begin(readers), std::end(readers), n.Address) != std::end(readers);
        std::string (*code)() = n.Address == Address(NativeSqrt)  ? NativeSqrtCode
                                : n.Address == Address(NativeSqr) ? NativeSqrCode
                                : n.Address == Address(NativeAbs) ? NativeAbsCode
                                                                  : nullptr;
        table.push_back({n.Name, n.Address, n.Declaration, DeclaredSignature(n.Declaration), reads, code});
    }
    return table;
}

} // namespace

const std::vector<TBuiltinNative>& BuiltinNatives() {
    static const std::vector<TBuiltinNative> table = MakeTable();
    return table;
}
