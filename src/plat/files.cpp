// Whole-file reads and writes relative to the asset prefix, folders, the
// player's XDG folders, asserts and the two string helpers every subsystem
// uses. Only the C library and the platform record: the asset generators
// build this file too.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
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

// composePath for the helpers below, which also take the player's long
// absolute paths; false when the path does not fit.
static bool composeFull(const char* name, char (&out)[userPathSize]) {
    const char* prefix = plat && name[0] != '/' ? plat->assetPrefix : "";
    int n = snprintf(out, sizeof out, "%s%s", prefix, name);
    return n >= 0 && n < (int)sizeof out;
}

bool fileExists(const char* name) {
    char path[256];
    composePath(name, path);
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    fclose(f);
    return true;
}

static FileRead readFailure(FileRead result, char* reason, int32_t reasonSize, const char* text) {
    if (reasonSize > 0) snprintf(reason, (size_t)reasonSize, "%s", text);
    return result;
}

static OpenFileStamp stampOf(const struct stat& info) {
    return OpenFileStamp{(int64_t)info.st_dev, (int64_t)info.st_ino, (int64_t)info.st_size,
                         (int64_t)info.st_mtim.tv_sec, (int64_t)info.st_mtim.tv_nsec};
}

// The whole file behind fd into a new buffer; fd stays open.
static FileRead readDescriptor(int fd, int32_t maxBytes, char** bytes, int32_t* size, OpenFileStamp* stamp,
                               char* reason, int32_t reasonSize) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return readFailure(fileReadFailed, reason, reasonSize, "not an ordinary file");
    }
    if (info.st_size > maxBytes) {
        if (reasonSize > 0) snprintf(reason, (size_t)reasonSize, "%lld bytes is too large", (long long)info.st_size);
        return fileReadTooLarge;
    }
    size_t expected = (size_t)info.st_size;
    char* data = (char*)malloc(expected + 1);
    if (!data) return readFailure(fileReadFailed, reason, reasonSize, "out of memory");
    // A file cut short since the size was taken gives fewer bytes: the
    // reader's parser sees what is there.
    size_t got = 0;
    bool failed = false;
    while (got < expected) {
        ssize_t n = read(fd, data + got, expected - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += (size_t)n;
    }
    // One byte more tells a file that grew since: half of a write in progress.
    char extra;
    bool grew = !failed && got == expected && read(fd, &extra, 1) > 0;
    if (failed || grew) {
        free(data);
        return readFailure(fileReadFailed, reason, reasonSize, failed ? "read error" : "changed while read");
    }
    data[got] = 0;
    *bytes = data;
    *size = (int32_t)got;
    if (stamp) *stamp = stampOf(info);
    return fileReadOk;
}

FileRead readWholeFile(const char* name, int32_t maxBytes, char** bytes, int32_t* size, char* reason,
                       int32_t reasonSize) {
    *bytes = nullptr;
    *size = 0;
    if (reasonSize > 0) reason[0] = 0;
    char path[userPathSize];
    if (!composeFull(name, path)) return readFailure(fileReadFailed, reason, reasonSize, "path too long");
    // One descriptor for the size and the bytes, so a file replaced in
    // between cannot pair one file's size with another's contents.
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return fileReadMissing;
        return readFailure(fileReadFailed, reason, reasonSize, strerror(errno));
    }
    FileRead result = readDescriptor(fd, maxBytes, bytes, size, nullptr, reason, reasonSize);
    close(fd);
    return result;
}

FILE* readFileKeptOpen(const char* name, char** bytes, int32_t* size, OpenFileStamp* stamp) {
    *bytes = nullptr;
    *size = 0;
    char path[userPathSize];
    if (!composeFull(name, path)) return nullptr;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    char reason[64];
    FILE* file = nullptr;
    if (readDescriptor(fd, INT32_MAX - 1, bytes, size, stamp, reason, sizeof reason) == fileReadOk &&
        lseek(fd, 0, SEEK_SET) == 0) {
        file = fdopen(fd, "rb");
    }
    if (!file) {
        free(*bytes);
        *bytes = nullptr;
        *size = 0;
        close(fd);
    }
    return file;
}

bool fileStampStands(FILE* file, const OpenFileStamp* stamp) {
    struct stat info;
    if (!file || fstat(fileno(file), &info) != 0) return false;
    OpenFileStamp now = stampOf(info);
    return now.device == stamp->device && now.inode == stamp->inode && now.size == stamp->size &&
           now.writtenSeconds == stamp->writtenSeconds && now.writtenNanoseconds == stamp->writtenNanoseconds;
}

char* tryReadFile(const char* name, int32_t* size) {
    char* bytes = nullptr;
    int32_t got = 0;
    char reason[64];
    readWholeFile(name, INT32_MAX - 1, &bytes, &got, reason, sizeof reason);
    if (size) *size = got;
    return bytes;
}

char* readFile(const char* name, int32_t* size) {
    char* bytes = tryReadFile(name, size);
    if (!bytes) {
        char path[256];
        composePath(name, path);
        PLAT_FAIL("Cannot find file %s\n", path);
    }
    return bytes;
}

// Makes the folder at path and every missing one above it, like mkdir -p;
// on failure path is cut at the folder that could not be made and errno
// says why.
static bool makeFolderChain(char* path) {
    for (char* at = path + 1;; at++) {
        if (*at != '/' && *at != 0) continue;
        char kept = *at;
        *at = 0;
        struct stat info;
        bool made;
        if (stat(path, &info) == 0) {
            made = S_ISDIR(info.st_mode);
            if (!made) errno = ENOTDIR;
        } else {
            made = mkdir(path, 0700) == 0 || errno == EEXIST;
        }
        if (!made) return false;
        *at = kept;
        if (!kept) return true;
    }
}

bool makeFolders(const char* name) {
    char path[userPathSize];
    if (!composeFull(name, path)) {
        printf("Cannot create folder %s\n", name);
        return false;
    }
    char made[userPathSize];
    memcpy(made, path, sizeof made);
    if (makeFolderChain(made)) return true;
    printf("Cannot create folder %s\n", path);
    return false;
}

bool writeFile(const char* name, const void* data, int32_t length) {
    char path[userPathSize];
    if (!composeFull(name, path) || length < 0) {
        printf("Cannot write file %s: %s\n", name, length < 0 ? "negative length" : "path too long");
        return false;
    }
    char folder[userPathSize];
    memcpy(folder, path, sizeof folder);
    char* slash = strrchr(folder, '/');
    if (slash && slash != folder) {
        *slash = 0;
        if (!makeFolderChain(folder)) {
            printf("Cannot write file %s: %s\n", path, strerror(errno));
            return false;
        }
        *slash = '/';
    }
    // The temporary name matches "*.tmp*", which installing leaves out.
    char temporary[userPathSize + 16];
    snprintf(temporary, sizeof temporary, "%s.tmpXXXXXX", path);
    int fd = mkstemp(temporary);
    if (fd < 0) {
        printf("Cannot write file %s: %s\n", path, strerror(errno));
        return false;
    }
    const char* bytes = (const char*)data;
    int32_t done = 0;
    bool ok = true;
    while (ok && done < length) {
        ssize_t n = write(fd, bytes + done, (size_t)(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) ok = false;
        else done += (int32_t)n;
    }
    // mkstemp makes the file private; the game's files are ordinary ones.
    if (ok) ok = fchmod(fd, 0644) == 0;
    // On disk before the rename, so a crash leaves the old file or the new one.
    if (ok) ok = fsync(fd) == 0;
    int savedErrno = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && rename(temporary, path) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        // A full disk would otherwise leave half a file where a whole one was.
        printf("Cannot write file %s: %s\n", path, strerror(savedErrno));
        unlink(temporary);
        return false;
    }
    // The rename itself reaches the disk with the folder.
    if (slash) *slash = 0;
    int folderFd = open(slash ? (slash == folder ? "/" : folder) : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

bool folderWritable(const char* name) {
    char path[256];
    composePath(name, path);
    if (access(path, W_OK) == 0) return true;
    return errno != EACCES && errno != EROFS && errno != EPERM;
}

// The XDG rule: the variable when it holds an absolute folder (a relative one
// is to be ignored), else the home folder's fallback; $HOME, or the account's
// entry when $HOME is unset or relative.
static bool userPath(const char* variable, const char* homeFallback, const char* name, char* out) {
    out[0] = 0;
    const char* base = getenv(variable);
    int n = -1;
    if (base && base[0] == '/') {
        n = snprintf(out, (size_t)userPathSize, "%s/brewfen/%s", base, name);
    } else {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/') {
            const struct passwd* user = getpwuid(getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return false;
        n = snprintf(out, (size_t)userPathSize, "%s/%s/brewfen/%s", home, homeFallback, name);
    }
    if (n < 0 || n >= userPathSize) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool userDataPath(const char* name, char* out) {
    return userPath("XDG_DATA_HOME", ".local/share", name, out);
}

bool userConfigPath(const char* name, char* out) {
    return userPath("XDG_CONFIG_HOME", ".config", name, out);
}

bool setAsideUserFile(const char* path, const char* reason) {
    char bad[userPathSize + 8];
    snprintf(bad, sizeof bad, "%s.bad", path);
    if (rename(path, bad) != 0) {
        printf("%s cannot be used (%s) and could not be set aside: %s\n", path, reason, strerror(errno));
        return false;
    }
    printf("%s cannot be used (%s); kept as %s\n", path, reason, bad);
    return true;
}

bool removeUserFile(const char* path) {
    if (unlink(path) == 0 || errno == ENOENT) return true;
    printf("Cannot remove %s: %s\n", path, strerror(errno));
    return false;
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
