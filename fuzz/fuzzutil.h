// Shared by the fuzz targets: failed checks and failed platform asserts
// abort, so that libFuzzer keeps the input that caused them.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

// The build links every call of platAssert to this one (--wrap); the
// original ends with _Exit, which the fuzzer cannot tell from a clean exit.
extern "C" void __wrap__Z10platAssertbPKci(bool condition, const char* sourceFile, int32_t line) {
    if (condition) return;
    fprintf(stderr, "Assert failed at %s line %d\n", sourceFile, line);
    abort();
}

#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            fprintf(stderr, "Fuzz check failed at %s line %d: %s\n", __FILE__, __LINE__, #cond); \
            abort();                                                                       \
        }                                                                                  \
    } while (0)

// Whether a char buffer of that size holds a terminating zero.
inline bool fuzzTerminated(const char* text, int32_t size) {
    for (int32_t i = 0; i < size; i++) {
        if (text[i] == 0) return true;
    }
    return false;
}
