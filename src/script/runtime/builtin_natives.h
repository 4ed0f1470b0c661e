// Built-in natives of the script language and the table through which the engine registers them.
//
// BuiltinNatives() lists every run-time routine and built-in native in registration order: the
// RTL_ routines first (no declaration, their arguments in stack-slot order), then the natives with
// the declaration text scripts see. The engine registers each entry with AddNative at the start of
// every compile and adds the declarations, in the same order, without line breaks.
//
// Natives take their arguments in declaration order: a `string` is the 32-bit reference (borrowed;
// see script_strings.h), pointers are 32-bit addresses, floats are `float`. A string result is a
// reference the caller owns. Results narrower than 32 bits are returned widened, so the whole
// register the script reads is defined.
//
// File handles are the 32-bit addresses of TQivaFileStream objects in low memory. The run-time
// keeps the set of handles it gave out (and of blocks from getmem/malloc): a handle or block it did
// not give out, or one already closed or freed, is treated like 0.
#pragma once
#include "script/engine/script_tables.h"

#include <cstdint>
#include <string>
#include <vector>

struct TBuiltinNative {
    const char* Name;
    void* Address;
    const char* Declaration; // "" for the RTL_ routines
    TRoutineSignature Signature;
    bool OnlyReadsStrings = false;   // see TNativeEntry
    std::string (*Code)() = nullptr; // the native as script-convention code (TNativeEntry::Code)
};

// All routines in registration order (built once).
const std::vector<TBuiltinNative>& BuiltinNatives();

// The pseudo-random seed; it starts as the tick count when the process starts.
uint32_t RandomSeed();
void SetRandomSeed(uint32_t seed);

// Math.
int32_t NativeRound(float number);
int32_t NativeTrunc(float number);
float NativeSin(float number);
float NativeCos(float number);
float NativeAbs(float number);
float NativeFrac(float number);
float NativeExp(float number);
float NativeLn(float number);
float NativeSqr(float number);
float NativeSqrt(float number);
// sqr, sqrt and abs as script-convention code (TNativeEntry::Code), with the same results.
std::string NativeSqrCode();
std::string NativeSqrtCode();
std::string NativeAbsCode();
float NativeRandom(); // random and rand
float NativePi();

// Console input and flushing (the run-time's console streams, script_output.h).
float NativeReadFloat();
int32_t NativeReadInt();
uint32_t NativeReadUInt();
uint32_t NativeReadString();
uint32_t NativeReadChar();
void NativeReadLn();
void NativeFlushIn();
void NativeFlush(); // flush and flushout

// Strings.
uint32_t NativeTrim(uint32_t src);
uint32_t NativeCopy(uint32_t src, int32_t index, int32_t count);
int32_t NativeLength(uint32_t src);
uint32_t NativeCharAt(uint32_t src, int32_t index);
uint32_t NativeCharPointerAt(uint32_t src, int32_t index);
uint32_t NativeDelete(uint32_t src, int32_t index, int32_t count);
uint32_t NativeInsert(uint32_t src, uint32_t dst, int32_t index);
uint32_t NativeSetString(uint32_t src, int32_t srcLength);
uint32_t NativeLowerCase(uint32_t src);
uint32_t NativeUpperCase(uint32_t src);
uint32_t NativeLoCase(uint32_t src);
uint32_t NativeUpCase(uint32_t src);
int32_t NativePos(uint32_t substr, uint32_t str, int32_t first);
int32_t NativePosEx(uint32_t substr, uint32_t str, int32_t first);
uint32_t NativeIntToStr(int32_t number, int32_t digits);
uint32_t NativeIntToBase(int32_t value, int32_t base);
uint32_t NativeIntToHex(int32_t value);
uint32_t NativeUIntToBase(uint32_t value, uint32_t base);
uint32_t NativeUIntToHex(uint32_t value);

// Memory (low heap).
uint32_t NativeGetMem(int32_t size);      // getmem and malloc
void NativeFreeMem(uint32_t dataPointer); // freemem and free

// Files.
uint32_t NativeFileOpen(uint32_t fileName);
uint32_t NativeFileCreate(uint32_t fileName);
void NativeFileClose(uint32_t file);
int32_t NativeFileSeek(uint32_t file, int32_t position);
int32_t NativeFilePosition(uint32_t file);
int32_t NativeFileSize(uint32_t file);
int32_t NativeFileEof(uint32_t file);
int32_t NativeFileRead(uint32_t file, uint32_t buffer, int32_t counter);
int32_t NativeFileWrite(uint32_t file, uint32_t buffer, int32_t counter);
uint32_t NativeFileReadLine(uint32_t file);
void NativeFileWriteLine(uint32_t file, uint32_t str);

// System.
uint32_t NativeGetTickCount();
int32_t NativeExec(uint32_t fileName, uint32_t parameter);
