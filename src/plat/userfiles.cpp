// Files the player owns: XDG folders, whole writes through a temporary file,
// and damaged files set aside instead of deleted.
#include "plat/userfiles.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static bool userPath(const char* variable, const char* homeFallback, const char* name, char* out) {
    out[0] = 0;
    // A relative folder in the variable is not valid; fall back as if unset.
    const char* base = getenv(variable);
    int n = 0;
    if (base && base[0] == '/') {
        n = snprintf(out, (size_t)userPathSize, "%s/brewfen/%s", base, name);
    } else {
        const char* home = getenv("HOME");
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

// Makes every folder above the file, like mkdir -p on its folder; new ones
// private to the player, as the XDG folders are.
static bool makeParentFolders(const char* path) {
    char folder[userPathSize];
    snprintf(folder, sizeof folder, "%s", path);
    char* slash = strrchr(folder, '/');
    if (!slash || slash == folder) return true;
    *slash = 0;
    for (char* p = folder + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        if (mkdir(folder, 0700) != 0 && errno != EEXIST) return false;
        *p = '/';
    }
    return mkdir(folder, 0700) == 0 || errno == EEXIST;
}

bool writeUserFile(const char* path, const void* data, int32_t length) {
    if (!makeParentFolders(path)) {
        printf("Cannot make the folder for %s: %s\n", path, strerror(errno));
        return false;
    }
    char temp[userPathSize + 16];
    snprintf(temp, sizeof temp, "%s.XXXXXX", path);
    int fd = mkstemp(temp);
    if (fd < 0) {
        printf("Cannot write %s: %s\n", path, strerror(errno));
        return false;
    }
    const char* bytes = (const char*)data;
    int64_t done = 0;
    bool ok = true;
    while (ok && done < length) {
        ssize_t n = write(fd, bytes + done, (size_t)(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += n;
    }
    // mkstemp makes the file private; the player's files are ordinary ones.
    if (ok) ok = fchmod(fd, 0644) == 0;
    // On disk before the rename, so a crash leaves the old file or the new one.
    if (ok) ok = fsync(fd) == 0;
    int savedErrno = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && rename(temp, path) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        printf("Cannot write %s: %s\n", path, strerror(savedErrno));
        unlink(temp);
    }
    return ok;
}

UserRead readUserFile(const char* path, int32_t maxBytes, char** bytes, int32_t* size,
                      char* reason, int32_t reasonSize) {
    *bytes = nullptr;
    *size = 0;
    if (reasonSize > 0) reason[0] = 0;
    struct stat info;
    if (stat(path, &info) != 0) {
        if (errno == ENOENT) return userReadMissing;
        snprintf(reason, (size_t)reasonSize, "%s", strerror(errno));
        return userReadFailed;
    }
    if (!S_ISREG(info.st_mode)) {
        snprintf(reason, (size_t)reasonSize, "not an ordinary file");
        return userReadFailed;
    }
    if (info.st_size > maxBytes) {
        snprintf(reason, (size_t)reasonSize, "%lld bytes is too large", (long long)info.st_size);
        return userReadTooLarge;
    }
    FILE* f = fopen(path, "rb");
    if (!f) {
        snprintf(reason, (size_t)reasonSize, "%s", strerror(errno));
        return userReadFailed;
    }
    char* data = (char*)malloc((size_t)maxBytes + 1);
    if (!data) {
        fclose(f);
        snprintf(reason, (size_t)reasonSize, "out of memory");
        return userReadFailed;
    }
    // One byte more than allowed tells a file that grew since the stat.
    size_t got = fread(data, 1, (size_t)maxBytes + 1, f);
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed || got > (size_t)maxBytes) {
        free(data);
        snprintf(reason, (size_t)reasonSize, failed ? "read error" : "too large");
        return failed ? userReadFailed : userReadTooLarge;
    }
    data[got] = 0;
    *bytes = data;
    *size = (int32_t)got;
    return userReadOk;
}

bool setAsideUserFile(const char* path, const char* reason) {
    char bad[userPathSize + 8];
    snprintf(bad, sizeof bad, "%s.bad", path);
    if (rename(path, bad) != 0) {
        printf("%s cannot be used (%s) and could not be set aside: %s\n", path, reason,
               strerror(errno));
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
