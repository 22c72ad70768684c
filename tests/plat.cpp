// Platform pieces that need no window: the asset prefix probe, files,
// asserts, string helpers, the clock and the hot-reload watcher.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plat/plat.h"
#include "testutil.h"

namespace fs = std::filesystem;

static void startCapture() {
    fflush(stdout);
    testing::internal::CaptureStdout();
}

static std::string endCapture() {
    return testing::internal::GetCapturedStdout();
}

// Death-test statements print to stdout; send it to stderr where the
// death test matches its pattern.
#define STDOUT_TO_STDERR() dup2(2, 1)

static bool failedStatus(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

// Runs each case in a fresh folder under /tmp and restores the working
// directory and the platform record afterwards.
class TempFolder : public ::testing::Test {
protected:
    std::string root;
    char savedCwd[4096] = {};
    Platform fakePlat = {};

    void SetUp() override {
        ASSERT_NE(getcwd(savedCwd, sizeof savedCwd), nullptr);
        root = makeTempDir();
        ASSERT_FALSE(root.empty());
        ASSERT_EQ(chdir(root.c_str()), 0);
        plat = nullptr;
    }
    void TearDown() override {
        plat = nullptr;
        EXPECT_EQ(chdir(savedCwd), 0);
        fs::remove_all(root);
    }
    void usePrefix(const char* prefix) {
        memset(&fakePlat, 0, sizeof fakePlat);
        snprintf(fakePlat.assetPrefix, sizeof fakePlat.assetPrefix, "%s", prefix);
        plat = &fakePlat;
    }
    std::string path(const char* relative) { return root + "/" + relative; }
    void make(const char* relative, const char* text = "x") {
        fs::create_directories(fs::path(path(relative)).parent_path());
        ASSERT_TRUE(writeTextFile(path(relative), text));
    }
};

// ---- Asset prefix -------------------------------------------------------------

using AssetPrefix = TempFolder;

TEST_F(AssetPrefix, ProbeCases) {
    struct Case {
        const char* name;
        const char* spritesAt;  // relative to the temporary root, or null
        const char* startIn;
        const char* prefix;
        const char* output;
    } cases[] = {
        {"assets here", "assets/sprites.spr", ".", "", ""},
        {"assets one level up", "assets/sprites.spr", "build", "../",
         "Nested assets not found!\nFound source assets\n"},
        {"no assets", nullptr, "build", "", "Nested assets not found!\n"},
        {"assets two levels up", "assets/sprites.spr", "build/deeper", "",
         "Nested assets not found!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path("assets"));
        if (c.spritesAt) make(c.spritesAt, "sprites");
        fs::create_directories(path(c.startIn));
        ASSERT_EQ(chdir(path(c.startIn).c_str()), 0);
        char prefix[256];
        memset(prefix, 'z', sizeof prefix);
        startCapture();
        findAssetPrefix(prefix);
        std::string out = endCapture();
        EXPECT_STREQ(prefix, c.prefix);
        EXPECT_EQ(out, c.output);
        ASSERT_EQ(chdir(root.c_str()), 0);
    }
}

TEST_F(AssetPrefix, ParentPrefixReadsFromParent) {
    make("assets/sprites.spr", "ghost 1 2");
    fs::create_directories(path("build"));
    ASSERT_EQ(chdir("build"), 0);
    char prefix[256];
    startCapture();
    findAssetPrefix(prefix);
    endCapture();
    usePrefix(prefix);
    int32_t size = -1;
    char* data = readFile("assets/sprites.spr", &size);
    EXPECT_STREQ(data, "ghost 1 2");
    EXPECT_EQ(size, 9);
    free(data);
}

TEST_F(AssetPrefix, MissingAssetsStopAtFirstRead) {
    char prefix[256];
    startCapture();
    findAssetPrefix(prefix);
    endCapture();
    usePrefix(prefix);
    EXPECT_EXIT(
        {
            STDOUT_TO_STDERR();
            free(readFile("assets/sprites.spr"));
        },
        failedStatus, "Cannot find file assets/sprites\\.spr\nAssert failed at");
}

// ---- Files, asserts, strings ------------------------------------------------------

using Files = TempFolder;

TEST_F(Files, ReadFileSizesAndTerminator) {
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"text", "Freeze Magic\nRapid Magic\n"},
        {"binary with zeros", std::string("a\0b\0\0c", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FILE* f = fopen("data.bin", "wb");
        ASSERT_NE(f, nullptr);
        fwrite(c.content.data(), 1, c.content.size(), f);
        fclose(f);
        int32_t size = -1;
        char* data = readFile("data.bin", &size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(size, (int32_t)c.content.size());
        EXPECT_EQ(std::string(data, size), c.content);
        EXPECT_EQ(data[size], 0);
        free(data);
        // The size is optional.
        data = readFile("data.bin");
        EXPECT_EQ(memcmp(data, c.content.data(), c.content.size()), 0);
        free(data);
    }
}

TEST_F(Files, WriteFileCreatesAndTruncates) {
    writeFile("state.sav", "long potion list", 16);
    EXPECT_TRUE(fileExists("state.sav"));
    writeFile("state.sav", "ab", 2);
    int32_t size = 0;
    char* data = readFile("state.sav", &size);
    EXPECT_EQ(size, 2);
    EXPECT_STREQ(data, "ab");
    free(data);
}

TEST_F(Files, PrefixIsPutInFrontOfEveryName) {
    make("assets/maps/home.json", "{}");
    fs::create_directories(path("build"));
    ASSERT_EQ(chdir("build"), 0);
    EXPECT_FALSE(fileExists("assets/maps/home.json"));
    usePrefix("../");
    EXPECT_TRUE(fileExists("assets/maps/home.json"));
    EXPECT_FALSE(fileExists("assets/maps/away.json"));
    fs::create_directories(path("assets/states"));
    writeFile("assets/states/state1.sav", "s", 1);
    EXPECT_TRUE(fs::exists(path("assets/states/state1.sav")));
    EXPECT_FALSE(fs::exists(path("build/assets/states/state1.sav")));
}

TEST_F(Files, FailuresNameTheComposedPath) {
    usePrefix("../");
    EXPECT_EXIT(
        {
            STDOUT_TO_STDERR();
            free(readFile("assets/nothing.txt"));
        },
        failedStatus, "Cannot find file \\.\\./assets/nothing\\.txt\n");
    EXPECT_EXIT(
        {
            STDOUT_TO_STDERR();
            writeFile("no/such/folder.sav", "x", 1);
        },
        failedStatus, "Cannot find file \\.\\./no/such/folder\\.sav\n");
}

TEST(Assert, FailureReportsFileAndLineAndStops) {
    platAssert(true, "towers.cpp", 1);  // a holding condition returns
    EXPECT_EXIT(
        {
            STDOUT_TO_STDERR();
            platAssert(false, "towers.cpp", 42);
        },
        failedStatus, "^Assert failed at towers\\.cpp line 42\n$");
    // A failure with its own message: the message as given, then the same line.
    EXPECT_EXIT(
        {
            STDOUT_TO_STDERR();
            platFail("waves.cpp", 7, "No room for %d of %s", 3, "them");
        },
        failedStatus, "^No room for 3 of themAssert failed at waves\\.cpp line 7\n$");
}

TEST(Strings, StrEquals) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {nullptr, nullptr, false}, {"fen", nullptr, false}, {nullptr, "fen", false},
        {"", "", true},            {"fen", "fen", true},    {"fen", "fens", false},
        {"fens", "fen", false},    {"Fen", "fen", false},   {"", "fen", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strEquals(c.a, c.b), c.equal)
            << (c.a ? c.a : "(none)") << " / " << (c.b ? c.b : "(none)");
    }
}

TEST(Strings, DupStringIsAnOwnedCopy) {
    char original[] = "witch";
    char* copy = dupString(original);
    ASSERT_NE(copy, original);
    EXPECT_STREQ(copy, "witch");
    original[0] = 'b';
    EXPECT_STREQ(copy, "witch");
    free(copy);
}

// ---- Clock -----------------------------------------------------------------------------

TEST(Clock, ElapsedMsBorrowsNanoseconds) {
    struct Case {
        TimeStamp start, end;
        float ms;
    } cases[] = {
        {{1, 500000000}, {2, 250000000}, 750.0f},
        {{5, 0}, {5, 1000}, 0.001f},
        {{3, 999999999}, {4, 0}, 0.000001f},
        {{0, 0}, {10, 0}, 10000.0f},
        {{7, 250}, {7, 250}, 0.0f},
        {{100000, 999000000}, {100002, 1000000}, 1002.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(elapsedMs(c.start, c.end), c.ms) << c.start.seconds << "." << c.start.nanoseconds;
    }
}

TEST(Clock, TimeIsMonotonicAndSleepWaits) {
    TimeStamp a, b, c;
    getTime(&a);
    getTime(&b);
    EXPECT_LT(a.nanoseconds, 1000000000u);
    EXPECT_GE(elapsedMs(a, b), 0.0f);
    sleepMs(25);
    getTime(&c);
    EXPECT_GE(elapsedMs(b, c), 25.0f);
}

// ---- Hot reload ------------------------------------------------------------------------

static std::vector<std::string> reported;
static void recordChange(const char* name) { reported.push_back(name); }

class Watcher : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        reported.clear();
        fs::create_directories(path("assets/states"));
    }
    void start(const char* folder = "assets") {
        startCapture();
        hotReloadInit(folder);
        initOutput = endCapture();
    }
    void watch(const char* name) { hotReloadRegister(name); }
    // Sets a file's modification time; also signals the watcher.
    void setTime(const char* relative, time_t seconds, long nanoseconds = 0) {
        struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, path(relative).c_str(), times, 0), 0) << relative;
    }
    std::vector<std::string> poll() {
        reported.clear();
        startCapture();
        hotReloadPoll();
        pollOutput = endCapture();
        return reported;
    }
    std::string initOutput, pollOutput;
};

using Names = std::vector<std::string>;

TEST_F(Watcher, FirstScanReportsAllThenOnlyChanged) {
    make("assets/catalogs/bullet1Emitter.txt");
    make("assets/sprites.png");
    make("assets/sprites.spr");
    for (const char* f : {"assets/catalogs/bullet1Emitter.txt", "assets/sprites.png", "assets/sprites.spr"})
        setTime(f, 1000000);
    start();
    watch("assets/catalogs/bullet1Emitter.txt");
    watch("assets/sprites.png");
    watch("assets/sprites.spr");
    hotReload->onChange = recordChange;

    // No notification, no scan, even though nothing has been seen yet.
    EXPECT_EQ(poll(), Names{});
    // A save under assets/states is not registered but still signals.
    make("assets/states/state1.sav", "save");
    EXPECT_EQ(poll(), (Names{"assets/catalogs/bullet1Emitter.txt", "assets/sprites.png", "assets/sprites.spr"}));
    make("assets/states/state2.sav", "save");
    EXPECT_EQ(poll(), Names{});
    setTime("assets/sprites.png", 1000010);
    EXPECT_EQ(poll(), Names{"assets/sprites.png"});
    setTime("assets/catalogs/bullet1Emitter.txt", 1000020);
    setTime("assets/sprites.spr", 1000020);
    EXPECT_EQ(poll(), (Names{"assets/catalogs/bullet1Emitter.txt", "assets/sprites.spr"}));
    EXPECT_EQ(pollOutput, "");
}

TEST_F(Watcher, ChangeWithinTheSameSecondIsNotSeen) {
    make("assets/sprites.spr");
    setTime("assets/sprites.spr", 2000000, 100);
    start();
    watch("assets/sprites.spr");
    hotReload->onChange = recordChange;
    make("assets/states/state1.sav");
    EXPECT_EQ(poll(), Names{"assets/sprites.spr"});
    setTime("assets/sprites.spr", 2000000, 900000000);
    EXPECT_EQ(poll(), Names{});
    setTime("assets/sprites.spr", 2000001);
    EXPECT_EQ(poll(), Names{"assets/sprites.spr"});
}

TEST_F(Watcher, DeletedFileIsReportedWhenItComesBack) {
    make("assets/sprites.png");
    make("assets/sprites.spr");
    setTime("assets/sprites.png", 3000000);
    setTime("assets/sprites.spr", 3000000);
    start();
    watch("assets/sprites.png");
    watch("assets/sprites.spr");
    hotReload->onChange = recordChange;
    make("assets/states/state1.sav");
    EXPECT_EQ(poll(), (Names{"assets/sprites.png", "assets/sprites.spr"}));

    fs::remove(path("assets/sprites.png"));
    EXPECT_EQ(poll(), Names{});
    EXPECT_EQ(pollOutput, "Failed to scan file assets/sprites.png!\n");
    // Every notification complains again while it is missing.
    make("assets/states/state2.sav");
    EXPECT_EQ(poll(), Names{});
    EXPECT_EQ(pollOutput, "Failed to scan file assets/sprites.png!\n");
    // Back with its old time: nothing new to report.
    make("assets/sprites.png");
    setTime("assets/sprites.png", 3000000);
    EXPECT_EQ(poll(), Names{});
    EXPECT_EQ(pollOutput, "");
    setTime("assets/sprites.png", 3000005);
    EXPECT_EQ(poll(), Names{"assets/sprites.png"});
}

TEST_F(Watcher, FilesInNewSubFoldersAreSeen) {
    struct Case {
        const char* name;
        const char* file;
        void (*makeFolder)(const std::string& root);
    } cases[] = {
        {"new folder", "assets/fresh/a.txt",
         [](const std::string& r) { fs::create_directory(r + "/assets/fresh"); }},
        {"nested folders at once", "assets/deep/er/b.txt",
         [](const std::string& r) { fs::create_directories(r + "/assets/deep/er"); }},
        {"folder moved in", "assets/moved/sub/c.txt",
         [](const std::string& r) {
             fs::create_directories(r + "/outside/sub");
             fs::rename(r + "/outside", r + "/assets/moved");
         }},
    };
    start();
    hotReload->onChange = recordChange;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        watch(c.file);
        c.makeFolder(root);
        poll();  // takes the folder in; the file is not there yet
        EXPECT_NE(pollOutput.find(std::string("Failed to scan file ") + c.file + "!\n"), std::string::npos);
        make(c.file);
        Names seen = poll();
        EXPECT_NE(std::find(seen.begin(), seen.end(), c.file), seen.end());
    }
}

TEST_F(Watcher, ReloadAllCallsEveryFileInOrder) {
    start();
    watch("assets/catalogs/bullet1Emitter.txt");
    watch("assets/catalogs/bullet2Emitter.txt");
    watch("assets/sprites.spr");
    hotReloadAll();  // no callback yet: nothing to call
    EXPECT_EQ(reported, Names{});
    hotReload->onChange = recordChange;
    hotReloadAll();
    EXPECT_EQ(reported, (Names{"assets/catalogs/bullet1Emitter.txt", "assets/catalogs/bullet2Emitter.txt",
                               "assets/sprites.spr"}));
    EXPECT_EQ(hotReload->files[0].lastWriteTime, 0);
}

// The game reads assets from the working directory plus the prefix, so that
// is the folder to watch, not the executable's.
TEST_F(Watcher, WatchesTheFolderAssetsAreReadFrom) {
    make("assets/sprites.spr");
    setTime("assets/sprites.spr", 4000000);
    fs::create_directories(path("build"));
    ASSERT_EQ(chdir("build"), 0);
    usePrefix("../");
    start();
    std::string expected = fs::canonical(root).string() + "/assets";
    EXPECT_STREQ(hotReload->rootPath, expected.c_str());
    EXPECT_EQ(initOutput, "Hotloader path set: " + expected + "\n");
    watch("assets/sprites.spr");
    hotReload->onChange = recordChange;
    make("assets/states/state1.sav");
    EXPECT_EQ(poll(), Names{"assets/sprites.spr"});
}

TEST_F(Watcher, MissingFolderLeavesAnIdleWatcher) {
    start("nothere");
    EXPECT_NE(initOutput.find("Hotloader path set: "), std::string::npos);
    EXPECT_NE(initOutput.find("\n ERROR: inotify_add_watch function failed.\n"), std::string::npos);
    EXPECT_LT(hotReload->notification, 0);
    make("nothere/a.txt");
    watch("nothere/a.txt");
    hotReload->onChange = recordChange;
    EXPECT_EQ(poll(), Names{});
}

TEST_F(Watcher, RegisterWithoutWatcherKeepsTheList) {
    hotReload = nullptr;  // as in a program that never started the watcher
    watch("assets/sprites.spr");
    ASSERT_NE(hotReload, nullptr);
    EXPECT_EQ(hotReload->fileCount, 1);
    hotReload->onChange = recordChange;
    EXPECT_EQ(poll(), Names{});
    hotReloadAll();
    EXPECT_EQ(reported, Names{"assets/sprites.spr"});
}

TEST_F(Watcher, FullTableStopsTheProgram) {
    start();
    for (int i = 0; i < maxWatchedFiles; i++) watch("assets/sprites.spr");
    EXPECT_EQ(hotReload->fileCount, maxWatchedFiles);
    EXPECT_EXIT(
        {
            STDOUT_TO_STDERR();
            watch("assets/one-too-many.txt");
        },
        failedStatus, "Assert failed at .*watcher\\.cpp line");
}
