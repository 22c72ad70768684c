// Whole-file reads and writes relative to the asset prefix, the player's own
// data folder, asserts and the two string helpers every subsystem uses.
#include <errno.h>
#include <pwd.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plat/plat.h"

void composePath(const char* name, char* out) {
    const char* prefix = plat && name[0] != '/' ? plat->assetPrefix : "";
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
    char temporary[300];
    snprintf(temporary, sizeof temporary, "%s.tmp%d", path, (int)getpid());
    FILE* f = fopen(temporary, "wb");
    if (!f) {
        PLAT_FAIL("Cannot find file %s\n", path);
    }
    bool written = fwrite(data, 1, (size_t)length, f) == (size_t)length;
    written = fflush(f) == 0 && written;
    written = fsync(fileno(f)) == 0 && written;
    written = fclose(f) == 0 && written;
    if (!written) {
        // A full disk would otherwise leave half a save where a whole one was.
        remove(temporary);
        printf("Cannot write file %s, the old one is kept\n", path);
        return;
    }
    if (rename(temporary, path) != 0) {
        remove(temporary);
        PLAT_FAIL("Cannot find file %s\n", path);
    }
}

bool folderWritable(const char* name) {
    char path[256];
    composePath(name, path);
    if (access(path, W_OK) == 0) return true;
    return errno != EACCES && errno != EROFS && errno != EPERM;
}

bool makeFolders(const char* name) {
    char path[256];
    composePath(name, path);
    for (char* at = path + 1;; at++) {
        if (*at != '/' && *at != 0) continue;
        char kept = *at;
        *at = 0;
        struct stat info;
        bool made = stat(path, &info) == 0 ? S_ISDIR(info.st_mode) : mkdir(path, 0755) == 0 || errno == EEXIST;
        *at = kept;
        if (!made) {
            printf("Cannot create folder %s\n", path);
            return false;
        }
        if (!kept) return true;
    }
}

bool userDataFolder(char* out, int32_t size) {
    // A relative XDG_DATA_HOME is to be ignored, as the XDG rules say.
    const char* data = getenv("XDG_DATA_HOME");
    int n = -1;
    if (data && data[0] == '/') {
        n = snprintf(out, (size_t)size, "%s/brewfen", data);
    } else {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/') {
            const struct passwd* user = getpwuid(getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (home && home[0] == '/') n = snprintf(out, (size_t)size, "%s/.local/share/brewfen", home);
    }
    return n > 0 && n < size && (size_t)n < maxAssetPrefix;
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
