// Platform pieces that need no window: the asset prefix probe, files,
// asserts, string helpers, the clock and the hot-reload watcher.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "asan.h"
#include "plat/plat.h"
#include "testutil.h"
#include "testutil_program.h"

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

// "{root}" in a case stands for the temporary root.
static std::string withRoot(const std::string& text, const std::string& root) {
    std::string out = text;
    for (size_t at = out.find("{root}"); at != std::string::npos; at = out.find("{root}", at + root.size()))
        out.replace(at, 6, root);
    return out;
}

// A folder name long enough to put an installed tree past the prefix limit.
static const std::string deepFolder(120, 'd');

TEST_F(AssetPrefix, LocationTakenInEveryLayout) {
    struct Case {
        const char* name;
        std::vector<std::string> assetFolders;  // each gets a sprites.spr
        const char* startIn;
        std::string program;  // relative to the root; "" when unknown
        bool found;
        const char* prefix;
        const char* output;
        const char* message;       // the whole message, or null
        std::string messageHas;    // a part of it
    } cases[] = {
        {"checkout root", {"assets"}, ".", "build/brewfen", true, "", "", "", ""},
        {"one level below", {"assets"}, "build", "build/brewfen", true, "../",
         "Nested assets not found!\nFound source assets\n", "", ""},
        {"installed tree, started from elsewhere", {"install/share/brewfen/assets"}, "home", "install/bin/brewfen",
         true, "{root}/install/share/brewfen/",
         "Nested assets not found!\nFound installed assets in {root}/install/share/brewfen/\n", "", ""},
        {"checkout's build folder, started from elsewhere", {"checkout/assets"}, "home", "checkout/build/brewfen",
         true, "{root}/checkout/", "Nested assets not found!\nFound build assets in {root}/checkout/\n", "", ""},
        {"installed tree before the folder above the program",
         {"install/assets", "install/share/brewfen/assets"}, "home", "install/bin/brewfen", true,
         "{root}/install/share/brewfen/",
         "Nested assets not found!\nFound installed assets in {root}/install/share/brewfen/\n", "", ""},
        {"working folder before the program's", {"assets", "install/share/brewfen/assets"}, ".",
         "install/bin/brewfen", true, "", "", "", ""},
        {"folder above before the program's", {"assets", "install/share/brewfen/assets"}, "build",
         "install/bin/brewfen", true, "../", "Nested assets not found!\nFound source assets\n", "", ""},
        {"nothing anywhere", {}, "home", "install/bin/brewfen", false, "", "Nested assets not found!\n",
         "Cannot find the assets (assets/sprites.spr) in {root}/home/assets, {root}/home/../assets, "
         "{root}/install/bin/../share/brewfen/assets or {root}/install/bin/../assets\n", ""},
        {"assets two levels up", {"assets"}, "build/deeper", "elsewhere/bin/brewfen", false, "",
         "Nested assets not found!\n",
         "Cannot find the assets (assets/sprites.spr) in {root}/build/deeper/assets, {root}/build/deeper/../assets, "
         "{root}/elsewhere/bin/../share/brewfen/assets or {root}/elsewhere/bin/../assets\n", ""},
        {"program's folder unknown", {"install/share/brewfen/assets"}, "home", "", false, "",
         "Nested assets not found!\n",
         "Cannot find the assets (assets/sprites.spr) in {root}/home/assets or {root}/home/../assets (the program's "
         "own folder is unknown)\n", ""},
        {"installed tree too deep for a path", {deepFolder + "/" + deepFolder + "/share/brewfen/assets"}, "home",
         deepFolder + "/" + deepFolder + "/bin/brewfen", false, "", "Nested assets not found!\n", nullptr,
         "{root}/" + deepFolder + "/" + deepFolder + "/bin/../share/brewfen/assets (path too long) or "},
    };
    char rootPath[PATH_MAX];
    ASSERT_NE(realpath(root.c_str(), rootPath), nullptr);
    const std::string real = rootPath;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(chdir(real.c_str()), 0);
        for (const auto& e : fs::directory_iterator(real)) fs::remove_all(e.path());
        for (const std::string& folder : c.assetFolders) make((folder + "/sprites.spr").c_str(), "sprites");
        fs::create_directories(path(c.startIn));
        std::string program;
        if (!c.program.empty()) {
            program = real + "/" + c.program;
            make(c.program.c_str(), "program");
        }
        char prefix[256];
        memset(prefix, 'z', sizeof prefix);
        char message[2048];
        memset(message, 'z', sizeof message);
        startCapture();
        bool found = locateAssets((real + "/" + c.startIn).c_str(), program.c_str(), prefix, message, sizeof message);
        std::string out = endCapture();
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(std::string(prefix), withRoot(c.prefix, real));
        EXPECT_EQ(out, withRoot(c.output, real));
        if (c.message) {
            EXPECT_EQ(std::string(message), withRoot(c.message, real));
        }
        EXPECT_NE(std::string(message).find(withRoot(c.messageHas, real)), std::string::npos) << message;
    }
}

// The probe as the program runs it: the working folder first, as before.
TEST_F(AssetPrefix, ProgramProbesItsWorkingFolderFirst) {
    make("assets/sprites.spr", "sprites");
    fs::create_directories(path("build"));
    for (const char* startIn : {".", "build"}) {
        ASSERT_EQ(chdir(path(startIn).c_str()), 0);
        char prefix[256];
        startCapture();
        findAssetPrefix(prefix);
        endCapture();
        EXPECT_STREQ(prefix, strcmp(startIn, ".") == 0 ? "" : "../") << startIn;
    }
}

// The real program copied alone into an empty tree stops at once with the
// one message, before it opens a window.
TEST_F(AssetPrefix, ProgramWithoutAssetsStopsNamingEveryPlace) {
    const std::string built = std::string(BREWFEN_BUILD_DIR) + "/brewfen";
    ASSERT_EQ(access(built.c_str(), X_OK), 0) << built;
    char rootPath[PATH_MAX];
    ASSERT_NE(realpath(root.c_str(), rootPath), nullptr);
    const std::string real = rootPath;
    fs::create_directories(real + "/alone/bin");
    fs::create_directories(real + "/home");
    fs::copy_file(built, real + "/alone/bin/brewfen");
    int status = -1;
    std::string out = run("cd " + shellQuote(real + "/home") + " && env -u DISPLAY " +
                              shellQuote(real + "/alone/bin/brewfen") + " 2>&1",
                          &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(out.find("Nested assets not found!\nCannot find the assets (assets/sprites.spr) in " + real +
                       "/home/assets, " + real + "/home/../assets, " + real + "/alone/bin/../share/brewfen/assets or " +
                       real + "/alone/bin/../assets\nAssert failed at "),
              0u)
        << out;
    EXPECT_EQ(out.find("Platform Init"), std::string::npos) << out;
    // From the root folder, as a launcher might start it.
    out = run("cd / && env -u DISPLAY " + shellQuote(real + "/alone/bin/brewfen") + " 2>&1", &status);
    EXPECT_NE(status, 0);
    const std::string places = " in /assets, /../assets, " + real + "/alone/bin/../share/brewfen/assets or ";
    EXPECT_NE(out.find(places), std::string::npos) << out;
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
    char prefix[256], message[2048];
    startCapture();
    EXPECT_FALSE(locateAssets(root.c_str(), (root + "/bin/brewfen").c_str(), prefix, message, sizeof message));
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
    EXPECT_TRUE(writeFile("state.sav", "long potion list", 16));
    EXPECT_TRUE(fileExists("state.sav"));
    EXPECT_TRUE(writeFile("state.sav", "ab", 2));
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

// A read the game cannot start without stops it; a failed write is one line
// and false, and the game goes on.
TEST_F(Files, FailuresNameTheComposedPath) {
    fs::create_directories(path("build"));
    ASSERT_EQ(chdir("build"), 0);
    make("plain", "a file, not a folder");
    usePrefix("../");
    EXPECT_EXIT(
        {
            STDOUT_TO_STDERR();
            free(readFile("assets/nothing.txt"));
        },
        failedStatus, "Cannot find file \\.\\./assets/nothing\\.txt\n");
    startCapture();
    EXPECT_FALSE(writeFile("plain/states/state1.sav", "x", 1));
    EXPECT_EQ(endCapture(), "Cannot write file ../plain/states/state1.sav: Not a directory\n");
    EXPECT_EQ(readTextFile(path("plain").c_str()), "a file, not a folder");
    // Missing folders are made on the way.
    startCapture();
    EXPECT_TRUE(writeFile("no/such/folder.sav", "x", 1));
    EXPECT_EQ(endCapture(), "");
    EXPECT_EQ(readTextFile(path("no/such/folder.sav").c_str()), "x");
}

// The read a reload and a state slot use: never stops the program, and says
// which of missing, unreadable or too large it met.
TEST_F(Files, ReadWholeFileTellsEveryOutcome) {
    make("fen/potion.txt", "brew");
    make("fen/empty.txt", "");
    fs::create_directories(path("fen/folder"));
    struct Case {
        const char* name;
        int32_t maxBytes;
        FileRead result;
        const char* bytes;  // null: none handed out
        const char* reason;
    } cases[] = {
        {"fen/potion.txt", 100, fileReadOk, "brew", ""},
        {"fen/potion.txt", 4, fileReadOk, "brew", ""},
        {"fen/empty.txt", 100, fileReadOk, "", ""},
        {"fen/potion.txt", 3, fileReadTooLarge, nullptr, "4 bytes is too large"},
        {"fen/missing.txt", 100, fileReadMissing, nullptr, ""},
        {"fen/folder", 100, fileReadFailed, nullptr, "not an ordinary file"},
        {"fen/potion.txt/below", 100, fileReadFailed, nullptr, "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char* bytes = (char*)"untouched";
        int32_t size = -1;
        char reason[64];
        startCapture();
        EXPECT_EQ(readWholeFile(c.name, c.maxBytes, &bytes, &size, reason, sizeof reason), c.result);
        EXPECT_EQ(endCapture(), "");
        EXPECT_STREQ(reason, c.reason);
        if (c.bytes) {
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(std::string(bytes, size), c.bytes);
            EXPECT_EQ(bytes[size], 0);
        } else {
            EXPECT_EQ(bytes, nullptr);
            EXPECT_EQ(size, 0);
        }
        free(bytes);
        // The quiet form, without a limit: the bytes or null, never an end.
        startCapture();
        char* quiet = tryReadFile(c.name, &size);
        EXPECT_EQ(endCapture(), "");
        EXPECT_EQ(quiet != nullptr, c.result == fileReadOk || c.result == fileReadTooLarge);
        free(quiet);
    }
}

// A file that vanishes after its change was noticed: the loaders that take
// it while the game runs keep going.
TEST_F(Files, QuietReadOfAVanishedFileGoesOn) {
    make("assets/catalogs/bullet1Emitter.txt", "particlesMax 3\n");
    fs::remove(path("assets/catalogs/bullet1Emitter.txt"));
    EXPECT_EXIT(
        {
            int32_t size = 7;
            char* bytes = tryReadFile("assets/catalogs/bullet1Emitter.txt", &size);
            _exit(bytes == nullptr && size == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Files, AbsoluteNamesTakeNoPrefix) {
    make("own/state1.sav", "mine");
    usePrefix("../");
    char composed[256];
    composePath(path("own/state1.sav").c_str(), composed);
    EXPECT_EQ(std::string(composed), path("own/state1.sav"));
    EXPECT_TRUE(fileExists(path("own/state1.sav").c_str()));
    EXPECT_FALSE(fileExists("own/state1.sav"));
    writeFile(path("own/state2.sav").c_str(), "new", 3);
    EXPECT_EQ(readTextFile(path("own/state2.sav").c_str()), "new");
}

void appendOrWrite(const std::string& file, const char* mode) {
    FILE* f = fopen(file.c_str(), mode);
    ASSERT_NE(f, nullptr) << file;
    fputs("P", f);
    fclose(f);
}

// A file read and kept open: its bytes, the file to read again from its
// start, and a stamp that stands until the open file itself is written to.
TEST_F(Files, AFileKeptOpenTellsWhetherItWasWrittenToSince) {
    struct Case {
        const char* what;
        void (*change)(const std::string& file);
        bool stands;
    };
    const Case cases[] = {
        {"left alone", [](const std::string&) {}, true},
        // writeFile goes through a temporary file renamed over the old one.
        {"replaced by a rename", [](const std::string& f) { writeFile(f.c_str(), "other", 5); }, true},
        {"removed", [](const std::string& f) { remove(f.c_str()); }, true},
        {"written into", [](const std::string& f) { appendOrWrite(f, "r+b"); }, false},
        {"grown", [](const std::string& f) { appendOrWrite(f, "ab"); }, false},
    };
    for (const Case& c : cases) {
        make("potions.txt", "newt and toad");
        char* bytes = nullptr;
        int32_t size = 0;
        OpenFileStamp stamp = {};
        FILE* file = readFileKeptOpen("potions.txt", &bytes, &size, &stamp);
        ASSERT_NE(file, nullptr) << c.what;
        EXPECT_EQ(std::string(bytes, (size_t)size), "newt and toad") << c.what;
        free(bytes);
        char again[5] = {};
        EXPECT_EQ(fread(again, 1, 4, file), 4u) << c.what;
        EXPECT_STREQ(again, "newt") << c.what;
        // Past a tick of the clock, so a write lands on another time.
        usleep(2000);
        c.change(path("potions.txt"));
        EXPECT_EQ(fileStampStands(file, &stamp), c.stands) << c.what;
        fclose(file);
    }
    char* bytes = nullptr;
    int32_t size = 7;
    OpenFileStamp stamp = {};
    EXPECT_EQ(readFileKeptOpen("missing.txt", &bytes, &size, &stamp), nullptr);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0);
}

// Replacing a file goes through a temporary one that is gone afterwards;
// a write that fails half-way keeps the old contents whole.
TEST_F(Files, WritesReplaceWholeFilesOnly) {
    ASSERT_TRUE(writeFile("state.sav", "old potion list", 15));
    ASSERT_TRUE(writeFile("state.sav", "new", 3));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"state.sav"});

    EXPECT_EXIT(
        {
            STDOUT_TO_STDERR();
            // A full disk, as far as this process can tell; the limit
            // leaves room for the message in the captured output.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = 200;
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string longer(1000, 'p');
            bool written = writeFile("state.sav", longer.data(), (int32_t)longer.size());
            fflush(stdout);
            _exit(written ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "^Cannot write file state\\.sav: File too large\n$");
    EXPECT_EQ(readTextFile("state.sav"), "new");
    names.clear();
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"state.sav"});
}

TEST_F(Files, MakeFoldersMakesEveryMissingParent) {
    make("potion", "a file, not a folder");
    fs::create_directories(path("fen/old"));
    struct Case {
        const char* name;
        bool made;
        const char* output;
    } cases[] = {
        {"fen/new/deeper/states", true, ""},
        {"fen/old", true, ""},
        {"fen/new/deeper/states", true, ""},  // again: already there
        {"potion/states", false, "Cannot create folder potion/states\n"},
        {"potion", false, "Cannot create folder potion\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startCapture();
        EXPECT_EQ(makeFolders(c.name), c.made);
        EXPECT_EQ(endCapture(), c.output);
        EXPECT_EQ(fs::is_directory(path(c.name)), c.made);
    }
    // New folders are the player's alone, as the XDG folders are; the
    // writer makes its folders the same way.
    for (const char* made : {"fen/new", "fen/new/deeper/states"}) {
        struct stat info;
        ASSERT_EQ(stat(path(made).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    ASSERT_TRUE(writeFile("written/by/writer.txt", "w", 1));
    struct stat info;
    ASSERT_EQ(stat(path("written/by").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(path("written/by/writer.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // Composed like every asset name, and absolute names as given.
    fs::create_directories(path("build"));
    ASSERT_EQ(chdir("build"), 0);
    usePrefix("../");
    EXPECT_TRUE(makeFolders("assets/states"));
    EXPECT_TRUE(fs::is_directory(path("assets/states")));
    EXPECT_TRUE(makeFolders(path("data/brewfen/states").c_str()));
    EXPECT_TRUE(fs::is_directory(path("data/brewfen/states")));
}

TEST_F(Files, OnlyAnExistingReadOnlyFolderIsNotWritable) {
    fs::create_directories(path("checkout/assets"));
    fs::create_directories(path("install/assets"));
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(path("checkout/assets"), fs::perms::all);
    fs::permissions(path("install/assets"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec);
    struct Case {
        const char* name;
        bool writable;
    } cases[] = {{"checkout/assets", true}, {"install/assets", false}, {"missing/assets", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                if (!dropRootInChild()) _exit(2);
                _exit(folderWritable(c.name) ? 10 : 11);
            },
            ::testing::ExitedWithCode(c.writable ? 10 : 11), "");
    }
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

// Freed blocks between live ones cannot go back by shrinking the heap's
// top; trimming gives their pages back all the same.
TEST(Heap, TrimmingGivesBackThePagesOfBlocksFreedInsideTheHeap) {
#ifdef BREWFEN_ASAN
    GTEST_SKIP() << "the sanitizer owns the allocator and keeps freed blocks in quarantine";
#endif
    const int32_t count = 256;
    const size_t size = 64 * 1024;  // under the C library's threshold for a mapping of its own
    std::vector<char*> blocks((size_t)count);
    for (char*& b : blocks) {
        b = (char*)malloc(size);
        ASSERT_NE(b, nullptr);
        memset(b, 1, size);
    }
    for (int32_t i = 0; i < count; i += 2) {
        free(blocks[(size_t)i]);
        blocks[(size_t)i] = nullptr;
    }
    int64_t before = residentBytes();
    trimHeap();
    int64_t after = residentBytes();
    ASSERT_GT(before, 0);
    // Half the blocks' pages, less the edges each free block keeps.
    EXPECT_GE(before - after, (int64_t)(count / 2) * (int64_t)size / 2) << before << " " << after;
    for (char* b : blocks) free(b);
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
// Names the callback turns down, as a loader does with a file that vanished
// or was cut short before it was read.
static std::vector<std::string> refused;
static bool recordChange(const char* name) {
    reported.push_back(name);
    return std::find(refused.begin(), refused.end(), name) == refused.end();
}

class Watcher : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        reported.clear();
        refused.clear();
        fs::create_directories(path("assets/states"));
    }
    void start(const char* folder = "assets") {
        startCapture();
        hotReloadInit(folder);
        initOutput = endCapture();
    }
    void watch(const char* name) { hotReloadRegister(name); }
    // Sets a file's modification time; no notice of its own.
    void setTime(const char* relative, time_t seconds, long nanoseconds = 0) {
        struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, path(relative).c_str(), times, 0), 0) << relative;
    }
    // The game saving a state: a finished write somewhere in the tree.
    void saveState(const char* text = "save") { make("assets/states/state1.sav", text); }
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

// The stamps are taken when the files are registered, so the first notice
// after start (the first "Save state") reloads nothing that did not change.
TEST_F(Watcher, StartSeedsTheStampsSoOnlyChangesAreReported) {
    make("assets/catalogs/bullet1Emitter.txt");
    make("assets/sprites.png");
    make("assets/sprites.spr");
    start();
    watch("assets/catalogs/bullet1Emitter.txt");
    watch("assets/sprites.png");
    watch("assets/sprites.spr");
    watch("assets/catalogs/later.txt");  // not there yet
    hotReload->onChange = recordChange;

    EXPECT_EQ(poll(), Names{});
    saveState();
    EXPECT_EQ(poll(), Names{});
    EXPECT_EQ(pollOutput, "Failed to scan file assets/catalogs/later.txt!\n");
    make("assets/sprites.png", "a new atlas");
    EXPECT_EQ(poll(), Names{"assets/sprites.png"});
    make("assets/catalogs/bullet1Emitter.txt", "particlesMax 4\n");
    make("assets/sprites.spr", "new frames");
    make("assets/catalogs/later.txt", "now here");
    EXPECT_EQ(poll(), (Names{"assets/catalogs/bullet1Emitter.txt", "assets/sprites.spr", "assets/catalogs/later.txt"}));
    EXPECT_EQ(pollOutput, "");
}

// Two saves within one second are told apart by the nanoseconds or the size.
TEST_F(Watcher, StampsTellChangesApartByNanosecondAndSize) {
    struct Case {
        const char* name;
        long nanoseconds;
        const char* text;
        bool reported;
    } cases[] = {
        {"same second, later nanosecond", 900000000, "1234", true},
        {"same time, other size", 900000000, "123", true},
        {"same time and size", 900000000, "abc", false},
        {"an earlier time counts too", 100, "abc", true},
    };
    make("assets/sprites.spr", "1234");
    setTime("assets/sprites.spr", 2000000, 100);
    start();
    watch("assets/sprites.spr");
    hotReload->onChange = recordChange;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make("assets/sprites.spr", c.text);
        setTime("assets/sprites.spr", 2000000, c.nanoseconds);
        saveState();
        EXPECT_EQ(poll(), c.reported ? Names{"assets/sprites.spr"} : Names{});
    }
}

// A write still in progress is not read; its end, or a finished file renamed
// into place, is.
TEST_F(Watcher, OnlyAFinishedWriteOrARenameIntoPlaceIsActedOn) {
    make("assets/sprites.spr", "old frames");
    start();
    watch("assets/sprites.spr");
    hotReload->onChange = recordChange;

    int fd = open(path("assets/sprites.spr").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "half", 4), 4);
    EXPECT_EQ(poll(), Names{});
    ASSERT_EQ(write(fd, " and the rest", 13), 13);
    EXPECT_EQ(poll(), Names{});
    close(fd);
    EXPECT_EQ(poll(), Names{"assets/sprites.spr"});

    // An editor's save: a new file beside it, renamed over it.
    make("assets/sprites.spr.new", "renamed frames");
    EXPECT_EQ(poll(), Names{});
    fs::rename(path("assets/sprites.spr.new"), path("assets/sprites.spr"));
    EXPECT_EQ(poll(), Names{"assets/sprites.spr"});
    // A deletion and a change of times alone are no finished write.
    setTime("assets/sprites.spr", 2500000);
    fs::remove(path("assets/states/state1.sav"));
    EXPECT_EQ(poll(), Names{});
}

TEST_F(Watcher, DeletedFileIsReportedWhenItComesBackChanged) {
    make("assets/sprites.png");
    make("assets/sprites.spr");
    setTime("assets/sprites.png", 3000000);
    start();
    watch("assets/sprites.png");
    watch("assets/sprites.spr");
    hotReload->onChange = recordChange;

    fs::remove(path("assets/sprites.png"));
    saveState();
    EXPECT_EQ(poll(), Names{});
    EXPECT_EQ(pollOutput, "Failed to scan file assets/sprites.png!\n");
    // Every notice complains again while it is missing.
    saveState("again");
    EXPECT_EQ(poll(), Names{});
    EXPECT_EQ(pollOutput, "Failed to scan file assets/sprites.png!\n");
    // Back as it was: the game has it already.
    make("assets/sprites.png");
    setTime("assets/sprites.png", 3000000);
    saveState();
    EXPECT_EQ(poll(), Names{});
    EXPECT_EQ(pollOutput, "");
    make("assets/sprites.png", "changed");
    EXPECT_EQ(poll(), Names{"assets/sprites.png"});
}

// A file the game could not take (gone, or cut short, between the notice and
// the read) is read again at the next notice, even when it comes back with
// the stamp it had then.
TEST_F(Watcher, AFileTheGameCouldNotTakeIsReadAgain) {
    make("assets/catalogs/bullet1Emitter.txt", "particlesMax 3\n");
    setTime("assets/catalogs/bullet1Emitter.txt", 3500000);
    start();
    watch("assets/catalogs/bullet1Emitter.txt");
    hotReload->onChange = recordChange;
    make("assets/catalogs/bullet1Emitter.txt", "particlesMax 4\n");
    refused = {"assets/catalogs/bullet1Emitter.txt"};
    EXPECT_EQ(poll(), Names{"assets/catalogs/bullet1Emitter.txt"});
    refused.clear();
    // Nothing about the file changed since, yet it is asked for again.
    saveState();
    EXPECT_EQ(poll(), Names{"assets/catalogs/bullet1Emitter.txt"});
    // Taken now: quiet until its next change.
    saveState("again");
    EXPECT_EQ(poll(), Names{});
    // hotReloadAll at start follows the same rule.
    refused = {"assets/catalogs/bullet1Emitter.txt"};
    hotReloadAll();
    refused.clear();
    EXPECT_EQ(poll(), Names{});
    saveState();
    EXPECT_EQ(poll(), Names{"assets/catalogs/bullet1Emitter.txt"});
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

// A tree found beside the program has an absolute prefix; reads and the
// watcher use it wherever the game was started.
TEST_F(Watcher, InstalledTreeIsReadAndWatchedWhereItIs) {
    make("install/share/brewfen/assets/sprites.spr", "ghost 1 2");
    make("install/bin/brewfen", "program");
    fs::create_directories(path("home"));
    char rootPath[PATH_MAX];
    ASSERT_NE(realpath(root.c_str(), rootPath), nullptr);
    const std::string installed = std::string(rootPath) + "/install/share/brewfen/";
    char prefix[256], message[2048];
    startCapture();
    ASSERT_TRUE(locateAssets(path("home").c_str(), path("install/bin/brewfen").c_str(), prefix, message,
                             sizeof message));
    endCapture();
    ASSERT_EQ(std::string(prefix), installed);
    ASSERT_EQ(chdir(path("home").c_str()), 0);
    usePrefix(prefix);
    EXPECT_EQ(readTextFile("assets/sprites.spr"), "ghost 1 2");

    start();
    EXPECT_EQ(std::string(hotReload->rootPath), installed + "assets");
    EXPECT_EQ(initOutput, "Hotloader path set: " + installed + "assets\n");
    watch("assets/sprites.spr");
    hotReload->onChange = recordChange;
    make("install/share/brewfen/assets/sprites.spr", "ghost 1 2 3");
    EXPECT_EQ(poll(), Names{"assets/sprites.spr"});
    EXPECT_EQ(pollOutput, "");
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
    make("assets/sprites.spr", "changed");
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
    HotReloadWatcher* started = hotReload;
    hotReload = nullptr;  // as in a program that never started the watcher
    watch("assets/sprites.spr");
    HotReloadWatcher* idle = hotReload;
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->fileCount, 1);
    idle->onChange = recordChange;
    EXPECT_EQ(poll(), Names{});
    hotReloadAll();
    EXPECT_EQ(reported, Names{"assets/sprites.spr"});
    // The started one back, so the next start releases it.
    hotReload = started;
    for (int32_t i = 0; i < idle->fileCount; i++) free(idle->files[i].name);
    free(idle);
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

// ---- The picture in a window of any size -------------------------------------

TEST(PictureFitting, PictureKeepsItsShapeCentredBetweenBars) {
    struct Case {
        int32_t drawableWidth, drawableHeight;
        PictureFit fit;
    };
    const Case cases[] = {
        {1280, 720, {0, 0, 1280, 720, 1.0f}},
        {1920, 1080, {0, 0, 1920, 1080, 1.5f}},
        {960, 540, {0, 0, 960, 540, 0.75f}},
        {2560, 1440, {0, 0, 2560, 1440, 2.0f}},
        {1920, 1200, {0, 60, 1920, 1080, 1.5f}},  // 16:10: bars above and below
        {1440, 1080, {0, 135, 1440, 810, 1.125f}},
        {2560, 1080, {320, 0, 1920, 1080, 1.5f}},  // wide: bars at the sides
        {1280, 600, {106, 0, 1067, 600, 600.0f / 720.0f}},
        {1, 1, {0, 0, 1, 1, 1.0f / 1280.0f}},
        {0, 720, {0, 0, 0, 0, 0.0f}},  // a minimised window
        {1280, -3, {0, 0, 0, 0, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.drawableWidth) + "x" + std::to_string(c.drawableHeight));
        PictureFit f = fitPicture(1280, 720, c.drawableWidth, c.drawableHeight);
        EXPECT_EQ(f.x, c.fit.x);
        EXPECT_EQ(f.y, c.fit.y);
        EXPECT_EQ(f.width, c.fit.width);
        EXPECT_EQ(f.height, c.fit.height);
        EXPECT_FLOAT_EQ(f.scale, c.fit.scale);
    }
}

TEST(PictureFitting, WindowPointsMapBackToPicturePixels) {
    struct Case {
        PictureFit fit;
        float drawablePerWindow;
        float windowX, windowY;
        float pictureX, pictureY;
    };
    const Case cases[] = {
        {{0, 0, 1280, 720, 1.0f}, 1.0f, 17, 300, 17, 300},
        {{0, 0, 1920, 1080, 1.5f}, 1.0f, 960, 540, 640, 360},
        {{400, 0, 1920, 1080, 1.5f}, 1.0f, 400, 1079, 0, 719.333f},
        {{400, 0, 1920, 1080, 1.5f}, 1.0f, 100, 10, -200, 6.667f},  // in the left bar
        {{0, 60, 1920, 1080, 1.5f}, 1.0f, 3, 30, 2, -20},            // in the top bar
        // A dense screen: window units are two drawable pixels.
        {{0, 0, 2560, 1440, 2.0f}, 2.0f, 640, 360, 640, 360},
        {{0, 0, 0, 0, 0.0f}, 1.0f, 5, 5, -1, -1},  // nothing shown
    };
    for (const Case& c : cases) {
        float x = 0, y = 0;
        windowToPicture(c.fit, c.drawablePerWindow, c.windowX, c.windowY, &x, &y);
        EXPECT_NEAR(x, c.pictureX, 0.01f) << c.windowX << "," << c.windowY;
        EXPECT_NEAR(y, c.pictureY, 0.01f) << c.windowX << "," << c.windowY;
    }
}

TEST(PictureFitting, WindowOpensAtThePictureSizeOrTheLargestThatFits) {
    struct Case {
        int32_t roomWidth, roomHeight, frameWidth, frameHeight;
        int32_t width, height;
    };
    const Case cases[] = {
        {1920, 1080, 0, 0, 1280, 720},
        {1920, 1050, 2, 30, 1280, 720},
        {1280, 720, 0, 0, 1280, 720},
        {1280, 696, 2, 30, 1184, 666},  // a panel and a title bar on a 720-pixel screen
        {1366, 768, 2, 30, 1280, 720},
        {1024, 768, 0, 0, 1024, 576},
        {1024, 768, 10, 0, 1014, 570},
        {200, 100, 0, 0, 320, 180},  // never below a quarter
        {0, 0, 0, 0, 320, 180},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        fitWindowSize(1280, 720, c.roomWidth, c.roomHeight, c.frameWidth, c.frameHeight, &w, &h);
        EXPECT_EQ(w, c.width) << c.roomWidth << "x" << c.roomHeight;
        EXPECT_EQ(h, c.height) << c.roomWidth << "x" << c.roomHeight;
    }
}

// Every box given lies inside one of the joined boxes.
static void expectEveryBoxInside(const std::vector<PictureBox>& boxes, const PictureChanges& joined) {
    for (PictureBox b : boxes) {
        bool inside = false;
        for (int32_t i = 0; i < joined.count; i++) {
            const PictureBox& a = joined.boxes[i];
            inside = inside || (a.x0 <= b.x0 && a.y0 <= b.y0 && a.x1 >= b.x1 && a.y1 >= b.y1);
        }
        EXPECT_TRUE(inside) << b.x0 << "," << b.y0;
    }
}

// Boxes of a partial present: at most so many, none overlapping, every
// pixel that changed still inside one, and little more than that covered.
TEST(PictureFitting, ChangedBoxesAreJoinedIntoFewThatDoNotOverlap) {
    struct Case {
        const char* name;
        std::vector<PictureBox> boxes;
        int32_t most;
        int32_t count;  // left after joining
        int64_t area;   // covered after joining
    };
    const Case cases[] = {
        {"few apart stay", {{0, 0, 16, 16}, {100, 0, 116, 16}}, 4, 2, 512},
        {"overlapping ones join even when few", {{0, 0, 32, 32}, {16, 16, 48, 48}}, 4, 1, 48 * 48},
        {"too many: the nearest join first",
         {{0, 0, 16, 16}, {16, 0, 32, 16}, {600, 0, 616, 16}, {1000, 700, 1016, 716}, {1200, 0, 1216, 16}},
         4, 4, 32 * 16 + 3 * 256},
        {"a join that reaches another joins it too",
         {{0, 0, 16, 16}, {64, 0, 80, 16}, {32, 0, 48, 100}, {500, 500, 516, 516}, {900, 0, 916, 16}},
         3, 3, 80 * 100 + 2 * 256},
        {"one", {{5, 5, 6, 6}}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureChanges changes = {};
        for (PictureBox b : c.boxes) changes.boxes[changes.count++] = b;
        joinPictureBoxes(&changes, c.most);
        EXPECT_EQ(changes.count, c.count);
        int64_t area = 0;
        for (int32_t i = 0; i < changes.count; i++) {
            const PictureBox& a = changes.boxes[i];
            area += (int64_t)(a.x1 - a.x0) * (a.y1 - a.y0);
            for (int32_t j = i + 1; j < changes.count; j++) {
                const PictureBox& b = changes.boxes[j];
                EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) << i << " and " << j;
            }
        }
        EXPECT_EQ(area, c.area);
        expectEveryBoxInside(c.boxes, changes);
    }
}

// Many boxes, handed over row by row, joined with their neighbours in the
// list: the joins that grow least come first, so rows join along themselves.
TEST(PictureFitting, ManyChangedBoxesJoinWithTheirNeighboursFirst) {
    struct Case {
        const char* name;
        std::vector<PictureBox> boxes;
        int32_t most;
        std::vector<PictureBox> joined;
    };
    std::vector<PictureBox> twoRows;
    for (int32_t y : {0, 600})
        for (int32_t i = 0; i < 8; i++) twoRows.push_back(PictureBox{i * 32, y, i * 32 + 16, y + 16});
    std::vector<PictureBox> full;
    for (int32_t i = 0; i < maxPictureChanges; i++) {
        int32_t x = (i % 32) * 40, y = (i / 32) * 90;
        full.push_back(PictureBox{x, y, x + 16, y + 16});
    }
    const Case cases[] = {
        {"two rows", twoRows, 2, {{0, 0, 240, 16}, {0, 600, 240, 616}}},
        {"few stay", {{0, 0, 16, 16}, {100, 0, 116, 16}, {0, 500, 16, 516}}, 4,
         {{0, 0, 16, 16}, {100, 0, 116, 16}, {0, 500, 16, 516}}},
        {"a list of every row joins row by row", full, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureChanges changes = {};
        for (PictureBox b : c.boxes) changes.boxes[changes.count++] = b;
        joinNeighbourBoxes(&changes, c.most);
        EXPECT_EQ(changes.count, std::min<int32_t>(c.most, (int32_t)c.boxes.size()));
        for (size_t i = 0; i < c.joined.size() && i < (size_t)changes.count; i++) {
            const PictureBox& a = changes.boxes[i];
            EXPECT_TRUE(a.x0 == c.joined[i].x0 && a.y0 == c.joined[i].y0 && a.x1 == c.joined[i].x1 &&
                        a.y1 == c.joined[i].y1)
                << i << ": " << a.x0 << "," << a.y0 << " " << a.x1 << "," << a.y1;
        }
        expectEveryBoxInside(c.boxes, changes);
        // Each row of the full list is one box, as wide as the row.
        if (c.boxes.size() == full.size()) {
            for (int32_t i = 0; i < changes.count; i++) {
                const PictureBox& a = changes.boxes[i];
                EXPECT_EQ(a.y1 - a.y0, 16) << i;
                EXPECT_EQ(a.x1 - a.x0, 31 * 40 + 16) << i;
            }
        }
    }
}
