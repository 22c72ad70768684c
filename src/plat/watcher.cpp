// Asset hot reload: an inotify watch on every folder of the asset tree tells
// us a write finished or a file was renamed into place; a scan of the
// registered files' stamps (time to the nanosecond, and size) then says what.
// A half-written file is not read: its writer has not closed it yet.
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

// IN_CREATE only for the folders made inside the tree, which need watches.
static const uint32_t watchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR;

// The file's stamp; false (and a zero stamp) when it cannot be opened.
static bool readStamp(const char* name, FileStamp* out) {
    *out = FileStamp{};
    char path[256];
    composePath(name, path);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool statted = fstat(fd, &st) == 0;
    close(fd);
    if (!statted) return false;
    out->seconds = (int64_t)st.st_mtim.tv_sec;
    out->nanoseconds = (int64_t)st.st_mtim.tv_nsec;
    out->size = (int64_t)st.st_size;
    return true;
}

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
    // Seeded now: the first notice (a state saved, say) reloads only what
    // really changed.
    readStamp(file->name, &file->seen);
}

// Reads every pending event without waiting; true when one of them is a
// finished write or a rename into place. New folders get watches of
// their own so changes inside them are seen too.
static bool drainEvents() {
    alignas(struct inotify_event) char buffer[8192];
    bool signalled = false;
    for (;;) {
        ssize_t length = read(hotReload->notification, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const struct inotify_event* ev = (const struct inotify_event*)(buffer + at);
            at += (ssize_t)sizeof(struct inotify_event) + ev->len;
            if (ev->mask & IN_IGNORED) {
                int32_t slot = findFolder(ev->wd);
                if (slot >= 0) hotReload->folders[slot].watch = -1;
                continue;
            }
            if (ev->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) signalled = true;
            if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)) && ev->len > 0) {
                int32_t slot = findFolder(ev->wd);
                if (slot < 0) continue;
                char child[1024];
                int n = snprintf(child, sizeof child, "%s/%s", hotReload->folders[slot].path, ev->name);
                if (n > 0 && n < (int)sizeof child) watchTree(child);
                // Files written into it before its watch stood made no events.
                signalled = true;
            }
        }
    }
    return signalled;
}

static bool sameStamp(const FileStamp& a, const FileStamp& b) {
    return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds && a.size == b.size;
}

// Calls the game for one file; a file it could not take is forgotten, so the
// next notice reports it even when it comes back with the same stamp.
static void report(WatchedFile* file) {
    if (!hotReload->onChange) return;
    if (!hotReload->onChange(file->name)) file->seen = FileStamp{};
}

static void scanFiles() {
    for (int32_t i = 0; i < hotReload->fileCount; i++) {
        WatchedFile* file = &hotReload->files[i];
        FileStamp now;
        if (!readStamp(file->name, &now)) {
            printf("Failed to scan file %s!\n", file->name);
            continue;
        }
        if (sameStamp(now, file->seen)) continue;
        file->seen = now;
        report(file);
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
    for (int32_t i = 0; i < hotReload->fileCount; i++) report(&hotReload->files[i]);
}
