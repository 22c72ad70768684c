// Asset hot reload: an inotify watch on every folder of the asset tree tells
// us something changed; a scan of the registered files' modification times
// then says what.
#include "plat/plat.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

static const uint32_t watchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_ONLYDIR;

static int32_t findFolder(int watch) {
    for (int32_t i = 0; i < hotReload->folderCount; i++) {
        if (hotReload->folders[i].watch == watch) return i;
    }
    return -1;
}

static void storeFolder(int watch, const char* path) {
    int32_t slot = findFolder(watch);
    if (slot < 0) slot = findFolder(-1);
    if (slot < 0) {
        if (hotReload->folderCount >= maxWatchedFolders) {
            printf("Hot reload: too many folders, not watching %s\n", path);
            inotify_rm_watch(hotReload->notification, watch);
            return;
        }
        slot = hotReload->folderCount++;
    }
    hotReload->folders[slot].watch = watch;
    snprintf(hotReload->folders[slot].path, sizeof hotReload->folders[slot].path, "%s", path);
}

// Watches path and every folder below it. Returns false if path itself
// could not be watched.
static bool watchTree(const char* path) {
    int watch = inotify_add_watch(hotReload->notification, path, watchMask);
    if (watch < 0) return false;
    storeFolder(watch, path);

    DIR* dir = opendir(path);
    if (!dir) return true;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        char child[1024];
        int n = snprintf(child, sizeof child, "%s/%s", path, entry->d_name);
        if (n < 0 || n >= (int)sizeof child) continue;
        // Linked folders are not followed, so a link loop cannot recurse.
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            isDir = lstat(child, &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir) watchTree(child);
    }
    closedir(dir);
    return true;
}

void hotReloadInit(const char* folder) {
    if (hotReload) {
        // A second start (tests) replaces the first watcher.
        if (hotReload->notification >= 0) close(hotReload->notification);
        for (int32_t i = 0; i < hotReload->fileCount; i++) free(hotReload->files[i].name);
        free(hotReload);
    }
    hotReload = (HotReloadWatcher*)calloc(1, sizeof(HotReloadWatcher));
    PLAT_ASSERT(hotReload != nullptr);
    hotReload->notification = -1;

    // Watch the folder the files are actually read from: the working
    // directory plus the asset prefix, made absolute; a prefix found beside
    // the program is absolute already.
    const char* prefix = plat ? plat->assetPrefix : "";
    char cwd[PATH_MAX];
    if (prefix[0] == '/' || !getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    char composed[PATH_MAX];
    int n = snprintf(composed, sizeof composed, "%s%s%s%s", cwd, cwd[0] ? "/" : "", prefix, folder);
    if (n < 0 || n >= (int)sizeof composed) composed[0] = 0;
    char resolved[PATH_MAX];
    const char* root = realpath(composed, resolved) ? resolved : composed;
    n = snprintf(hotReload->rootPath, sizeof hotReload->rootPath, "%s", root);
    if (n < 0 || n >= (int)sizeof hotReload->rootPath) hotReload->rootPath[0] = 0;
    printf("Hotloader path set: %s\n", hotReload->rootPath);

    hotReload->notification = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (hotReload->notification < 0) {
        printf("\n ERROR: inotify_init1 function failed.\n");
        return;
    }
    if (!watchTree(hotReload->rootPath)) {
        printf("\n ERROR: inotify_add_watch function failed.\n");
        close(hotReload->notification);
        hotReload->notification = -1;
    }
}

void hotReloadRegister(const char* name) {
    // Loaders register their files even when no watcher was started (tools,
    // headless tests); keep the list in an idle watcher then.
    if (!hotReload) {
        hotReload = (HotReloadWatcher*)calloc(1, sizeof(HotReloadWatcher));
        PLAT_ASSERT(hotReload != nullptr);
        hotReload->notification = -1;
    }
    // The table is fixed; running past it would write over the watcher.
    PLAT_ASSERT(hotReload->fileCount < maxWatchedFiles);
    WatchedFile* file = &hotReload->files[hotReload->fileCount++];
    file->name = dupString(name);
    file->lastWriteTime = 0;
}

// Reads every pending event without waiting. New folders get watches of
// their own so changes inside them are seen too.
static bool drainEvents() {
    alignas(struct inotify_event) char buffer[8192];
    bool signalled = false;
    for (;;) {
        ssize_t length = read(hotReload->notification, buffer, sizeof buffer);
        if (length <= 0) break;
        signalled = true;
        for (ssize_t at = 0; at < length;) {
            const struct inotify_event* ev = (const struct inotify_event*)(buffer + at);
            at += (ssize_t)sizeof(struct inotify_event) + ev->len;
            if (ev->mask & IN_IGNORED) {
                int32_t slot = findFolder(ev->wd);
                if (slot >= 0) hotReload->folders[slot].watch = -1;
                continue;
            }
            if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)) && ev->len > 0) {
                int32_t slot = findFolder(ev->wd);
                if (slot < 0) continue;
                char child[1024];
                int n = snprintf(child, sizeof child, "%s/%s", hotReload->folders[slot].path, ev->name);
                if (n > 0 && n < (int)sizeof child) watchTree(child);
            }
        }
    }
    return signalled;
}

static void scanFiles() {
    for (int32_t i = 0; i < hotReload->fileCount; i++) {
        WatchedFile* file = &hotReload->files[i];
        char path[256];
        composePath(file->name, path);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            printf("Failed to scan file %s!\n", file->name);
            continue;
        }
        struct stat st;
        bool statted = fstat(fd, &st) == 0;
        close(fd);
        if (!statted) {
            printf("Failed to scan file %s!\n", file->name);
            continue;
        }
        int32_t seconds = (int32_t)st.st_mtim.tv_sec;
        if (seconds != file->lastWriteTime) {
            file->lastWriteTime = seconds;
            if (hotReload->onChange) hotReload->onChange(file->name);
        }
    }
}

void hotReloadPoll() {
    if (!hotReload || hotReload->notification < 0) return;
    if (!drainEvents()) return;
    scanFiles();
    // inotify stays armed after a read; nothing to re-arm.
}

void hotReloadAll() {
    if (!hotReload || !hotReload->onChange) return;
    for (int32_t i = 0; i < hotReload->fileCount; i++) hotReload->onChange(hotReload->files[i].name);
}
