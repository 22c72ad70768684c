// BREWFEN_ASAN is defined in a build with AddressSanitizer, which owns the
// C allocator: tests that count or measure allocations take its figures.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BREWFEN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BREWFEN_ASAN 1
#endif
