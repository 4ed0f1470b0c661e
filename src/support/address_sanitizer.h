// Whether this build runs under AddressSanitizer (GCC defines __SANITIZE_ADDRESS__; Clang reports
// the feature), and the interface to poison memory a custom allocator holds back.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZANTRIX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZANTRIX_ASAN 1
#endif
#endif

#ifdef ZANTRIX_ASAN
#include <sanitizer/asan_interface.h>
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
