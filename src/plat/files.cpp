// Whole-file reads and writes relative to the asset prefix, asserts and the
// two string helpers every subsystem uses.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plat/plat.h"

void composePath(const char* name, char* out) {
    const char* prefix = plat ? plat->assetPrefix : "";
    snprintf(out, 256, "%s%s", prefix, name);
}

bool fileExists(const char* name) {
    char path[256];
    composePath(name, path);
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    fclose(f);
    return true;
}

char* readFile(const char* name, int32_t* size) {
    char path[256];
    composePath(name, path);
    FILE* f = fopen(path, "rb");
    if (!f) {
        PLAT_FAIL("Cannot find file %s\n", path);
    }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    // A folder opens but has no readable size; treat it as an empty file.
    if (n < 0) n = 0;
    char* data = (char*)malloc((size_t)n + 1);
    PLAT_ASSERT(data != nullptr);
    size_t got = fread(data, 1, (size_t)n, f);
    fclose(f);
    data[got] = 0;
    if (size) *size = (int32_t)got;
    return data;
}

void writeFile(const char* name, const void* data, int32_t length) {
    char path[256];
    composePath(name, path);
    FILE* f = fopen(path, "wb");
    if (!f) {
        PLAT_FAIL("Cannot find file %s\n", path);
    }
    fwrite(data, 1, (size_t)length, f);
    fclose(f);
}

[[noreturn]] static void stopAt(const char* sourceFile, int32_t line) {
    printf("Assert failed at %s line %d\n", sourceFile, line);
    fflush(stdout);
    _Exit(1);
}

void platAssert(bool condition, const char* sourceFile, int32_t line) {
    if (condition) return;
    stopAt(sourceFile, line);
}

void platFail(const char* sourceFile, int32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    stopAt(sourceFile, line);
}

char* dupString(const char* text) {
    size_t n = strlen(text);
    char* copy = (char*)malloc(n + 1);
    PLAT_ASSERT(copy != nullptr);
    memcpy(copy, text, n + 1);
    return copy;
}

bool strEquals(const char* a, const char* b) {
    if (!a || !b) return false;
    return strcmp(a, b) == 0;
}
