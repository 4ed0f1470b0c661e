// Script strings: reference-counted blocks in low memory, and the RTL_STRING_ routines that
// compiled code calls.
//
// A string value is a 32-bit reference: the address of the characters of a block, or 0 for the
// empty string. The block around the characters:
//
//   [-8] int32 reference count; -1 marks a constant (a literal inside the code: never counted or freed)
//   [-4] int32 length in bytes
//   [0 .. length-1] the characters (any byte values), then one zero byte
//
// A block is at least length + 9 bytes from the low heap (so every reference fits 32 bits and
// generated code can address it; a long block is a power of two, so that appends to a string with
// one reference fill it in place), zero-filled, with count 1. Counts change with locked operations.
//
// Ownership. A routine that returns a string returns a reference its caller owns (a new block with
// count 1, or an existing one with one more count, or a constant). Arguments are borrowed, except
// where a routine says it releases or consumes one: RTL_STRING_UNIQUE, RTL_STRING_GET (old),
// RTL_STRING_CONCAT (old temporary), RTL_STRING_SELF_CONCAT (target), RTL_STRING_SETLENGTH and
// RTL_STRING_ASSIGN (old).
//
// Every routine is a plain function of the host ABI; the arguments are in the order of the script's
// stack slots, lowest address first (the adapter in front of each routine moves them to registers).
// A block that cannot be allocated gives the empty string (0) rather than a fault.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int32_t kStringConstantCount = -1;
// Longest string: its block size (length + 9) stays a positive 32-bit value.
inline constexpr int32_t kMaxStringLength = 0x7FFFFFFF - 16;

// Direct access to a block (s must not be 0 for the field accessors).
inline char* StringChars(uint32_t s) {
    return reinterpret_cast<char*>(uintptr_t(s));
}
inline int32_t* StringCountField(uint32_t s) {
    return reinterpret_cast<int32_t*>(uintptr_t(s) - 8);
}
inline int32_t* StringLengthField(uint32_t s) {
    return reinterpret_cast<int32_t*>(uintptr_t(s) - 4);
}
inline int32_t StringLength(uint32_t s) {
    return s ? *StringLengthField(s) : 0;
}
// The count of a block (0 for the empty string).
int32_t StringCount(uint32_t s);

// A new block holding `text` (count 1), or 0 for empty text or when no memory is left.
uint32_t StringFromText(std::string_view text);
// A new block of `length` bytes copied from `chars`; 0 for a length <= 0.
uint32_t StringFromChars(const void* chars, int32_t length);
// The characters as a host string.
std::string StringText(uint32_t s);
std::string_view StringView(uint32_t s);

// Blocks allocated and not yet freed by the calling thread (constants are not blocks of this
// heap); a script and its strings live on one thread.
int64_t LiveStringBlocks();

// New block of that length, characters zero (a block of length 0 for 0); 0 for a negative length
// or when no memory is left.
uint32_t RTL_STRING_NEW(int32_t length);
// One more count unless s is 0 or a constant; returns s.
uint32_t RTL_STRING_INCREASE(uint32_t s);
// Releases one count: 0 for 0; a constant is returned unchanged; otherwise the count drops (the
// block is freed at 0) and the result is 0.
uint32_t RTL_STRING_DECREASE(uint32_t s);
// Counts newValue, releases old; returns newValue.
uint32_t RTL_STRING_ASSIGN(uint32_t old, uint32_t newValue);
int32_t RTL_STRING_LENGTH(uint32_t s);
// Gives the string variable at `variable` (a 32-bit address) the length n: 0 releases it; otherwise
// a block owned by the variable alone of length n whose first bytes are the old characters, then a
// zero byte. Returns the variable's new value.
uint32_t RTL_STRING_SETLENGTH(int32_t n, uint32_t variable);
// Consumes s: s itself when it is 0 or its count is 1, otherwise a fresh copy (s released).
uint32_t RTL_STRING_UNIQUE(uint32_t s);
// New one-character string of the low byte.
uint32_t RTL_STRING_CHARCONVERT(uint32_t code);
// Releases old; returns a new copy of source (0 when source is empty).
uint32_t RTL_STRING_GET(uint32_t old, uint32_t source);
// left + right; releases the old temporary. An empty side gives the other with one more count.
uint32_t RTL_STRING_CONCAT(uint32_t oldTemporary, uint32_t right, uint32_t left);
// target + appended, consuming target (the variable's reference) and returning the variable's new one.
uint32_t RTL_STRING_SELF_CONCAT(uint32_t appended, uint32_t target);
// Byte-wise unsigned comparison: first difference left - right, else length(left) - length(right).
int32_t RTL_STRING_COMPARE(uint32_t right, uint32_t left);
