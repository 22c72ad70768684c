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

// Asserts inlined inside their own file, and platFail (a message, then the
// assert line), end with _Exit directly; the build wraps _Exit too, and an
// exit while an input runs becomes an abort. Outside an input (libFuzzer's
// own exits) it is passed through.
extern "C" void __real__Exit(int status);
inline bool fuzzInTarget = false;

extern "C" void __wrap__Exit(int status) {
    if (fuzzInTarget) {
        fuzzInTarget = false;
        fprintf(stderr, "_Exit(%d) while running an input\n", status);
        abort();
    }
    __real__Exit(status);
}

// Marks the time an input runs; one at the top of each target.
struct FuzzScope {
    FuzzScope() { fuzzInTarget = true; }
    ~FuzzScope() { fuzzInTarget = false; }
};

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
