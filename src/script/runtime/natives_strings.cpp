// String and number-formatting natives. Indexes are 0-based; a string argument is borrowed: the
// caller keeps its reference and releases it after the call.
#include "script/runtime/builtin_natives.h"
#include "script/runtime/script_strings.h"

#include <cstring>
#include <string>

namespace {

uint8_t* Bytes(uint32_t s) {
    return reinterpret_cast<uint8_t*>(StringChars(s));
}

uint8_t FoldLower(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c;
}
uint8_t FoldUpper(uint8_t c) {
    return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c;
}

template <class Fold>
int32_t Find(uint32_t substr, uint32_t str, int32_t first, Fold fold) {
    int32_t ls = StringLength(substr), l = StringLength(str);
    if (first < 0) first = 0;
    if (ls == 0 || first >= l || int64_t(first) + ls > l) return -1;
    const uint8_t* needle = Bytes(substr);
    const uint8_t* hay = Bytes(str);
    for (int32_t i = first; i <= l - ls; ++i) {
        int32_t k = 0;
        while (k < ls && fold(hay[i + k]) == fold(needle[k]))
            ++k;
        if (k == ls) return i;
    }
    return -1;
}

template <class Fold>
uint32_t ConvertCase(uint32_t src, Fold fold) {
    if (StringLength(src) == 0) return 0;
    uint32_t s = RTL_STRING_UNIQUE(RTL_STRING_INCREASE(src)); // a copy: the argument stays the caller's
    for (int32_t i = 0; i < StringLength(s); ++i)
        Bytes(s)[i] = fold(Bytes(s)[i]);
    return s;
}

// Digits of `magnitude` in `base` (2..36), most significant first; "" for 0.
std::string Digits(uint32_t magnitude, uint32_t base) {
    char buffer[33];
    int n = sizeof buffer;
    while (magnitude) {
        buffer[--n] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[magnitude % base];
        magnitude /= base;
    }
    return std::string(buffer + n, sizeof buffer - size_t(n));
}

} // namespace

uint32_t NativeTrim(uint32_t src) {
    int32_t l = StringLength(src), begin = 0, end = l;
    while (begin < end && Bytes(src)[begin] <= 32)
        ++begin;
    while (end > begin && Bytes(src)[end - 1] <= 32)
        --end;
    return begin < end ? StringFromChars(Bytes(src) + begin, end - begin) : 0;
}

uint32_t NativeCopy(uint32_t src, int32_t index, int32_t count) {
    int32_t l = StringLength(src);
    if (index < 0) index = 0;
    if (index >= l || count <= 0) return 0;
    if (count > l - index) count = l - index;
    return StringFromChars(Bytes(src) + index, count);
}

int32_t NativeLength(uint32_t src) {
    return StringLength(src);
}

uint32_t NativeCharAt(uint32_t src, int32_t index) {
    return uint32_t(index) < uint32_t(StringLength(src)) ? Bytes(src)[index] : 0;
}

uint32_t NativeCharPointerAt(uint32_t src, int32_t index) {
    return uint32_t(index) < uint32_t(StringLength(src)) ? src + uint32_t(index) : 0;
}

uint32_t NativeDelete(uint32_t src, int32_t index, int32_t count) {
    int32_t l = StringLength(src);
    if (l == 0) return 0;
    if (index < 0 || index >= l || count < 1) return RTL_STRING_INCREASE(src);
    uint32_t s = RTL_STRING_UNIQUE(RTL_STRING_INCREASE(src)); // the argument stays the caller's
    if (!s) return 0;
    if (count > l - index) count = l - index;
    // The bytes after the range and the terminator move down.
    std::memmove(Bytes(s) + index, Bytes(s) + index + count, size_t(l - index - count) + 1);
    *StringLengthField(s) = l - count;
    return s;
}

uint32_t NativeInsert(uint32_t src, uint32_t dst, int32_t index) {
    int32_t ls = StringLength(src), ld = StringLength(dst);
    if (ls == 0) return RTL_STRING_INCREASE(dst);
    if (ld == 0) return RTL_STRING_INCREASE(src);
    if (index < 0) index = 0;
    if (index > ld) index = ld;
    if (int64_t(ls) + ld > kMaxStringLength) return 0;
    uint32_t s = RTL_STRING_NEW(ls + ld);
    if (!s) return 0;
    std::memcpy(Bytes(s), Bytes(dst), size_t(index));
    std::memcpy(Bytes(s) + index, Bytes(src), size_t(ls));
    std::memcpy(Bytes(s) + index + ls, Bytes(dst) + index, size_t(ld - index));
    return s;
}

uint32_t NativeSetString(uint32_t src, int32_t srcLength) {
    return StringFromChars(reinterpret_cast<const void*>(uintptr_t(src)), srcLength);
}

uint32_t NativeLowerCase(uint32_t src) {
    return ConvertCase(src, FoldLower);
}
uint32_t NativeUpperCase(uint32_t src) {
    return ConvertCase(src, FoldUpper);
}

uint32_t NativeLoCase(uint32_t src) {
    return (src & ~0xFFu) | FoldLower(uint8_t(src));
}
uint32_t NativeUpCase(uint32_t src) {
    return (src & ~0xFFu) | FoldUpper(uint8_t(src));
}

// The first occurrence from `first` on, found by the C library's memmem (the same place as the
// byte-by-byte search of NativePosEx without folding).
int32_t NativePos(uint32_t substr, uint32_t str, int32_t first) {
    int32_t ls = StringLength(substr), l = StringLength(str);
    if (first < 0) first = 0;
    if (ls == 0 || first >= l || int64_t(first) + ls > l) return -1;
    const uint8_t* hay = Bytes(str);
    const void* at = memmem(hay + first, size_t(l - first), Bytes(substr), size_t(ls));
    return at ? int32_t(static_cast<const uint8_t*>(at) - hay) : -1;
}
int32_t NativePosEx(uint32_t substr, uint32_t str, int32_t first) {
    return Find(substr, str, first, FoldLower);
}

uint32_t NativeIntToStr(int32_t number, int32_t digits) {
    std::string text = std::to_string(number);
    int32_t length = int32_t(text.size());
    if (digits <= length) return StringFromText(text);
    // Right-aligned in the field; the filler is zeros, also in front of a minus sign.
    uint32_t s = RTL_STRING_NEW(digits);
    if (!s) return 0;
    std::memset(Bytes(s), '0', size_t(digits - length));
    std::memcpy(Bytes(s) + (digits - length), text.data(), size_t(length));
    return s;
}

uint32_t NativeIntToBase(int32_t value, int32_t base) {
    if (base < 2 || base > 36) return 0;
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    std::string text = Digits(magnitude, uint32_t(base));
    if (value < 0) text.insert(text.begin(), '-');
    return StringFromText(text);
}
uint32_t NativeIntToHex(int32_t value) {
    return NativeIntToBase(value, 16);
}
uint32_t NativeUIntToBase(uint32_t value, uint32_t base) {
    if (base < 2 || base > 36) return 0;
    return StringFromText(Digits(value, base));
}
uint32_t NativeUIntToHex(uint32_t value) {
    return NativeUIntToBase(value, 16);
}
