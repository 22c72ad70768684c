// The player's own files without a window: where they live under the XDG
// folders, whole writes through a temporary file, the run kept across
// program ends (round trip, damaged files set aside, a won run removed) and
// the kept settings.
#include <gtest/gtest.h>
#include <dirent.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "game/sim/run.h"
#include "game/sim/saves.h"
#include "game/ui/settings.h"
#include "game/view/view.h"
#include "gamesetup.h"
#include "plat/plat.h"
#include "testutil.h"

namespace {

std::string readBytes(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    fclose(f);
    return out;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> out;
    DIR* d = opendir(folder.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    closedir(d);
    return out;
}

// Every test runs with its own XDG folders and home, so none can touch the
// real ones.
class PlayerFiles : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override {
        root = makeTempDir();
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        startHeadlessGame();
        forgetKeptRun();
        settings = defaultSettings;
    }

    void TearDown() override {
        forgetKeptRun();
        openKeptRun(nullptr);
        openSettings(nullptr);
        settings = defaultSettings;
    }

    std::string runPath() const { return root + "/data/brewfen/run.sav"; }
    std::string settingsPath() const { return root + "/config/brewfen/settings.txt"; }

    // A game in the middle of wave 7: its autosave of wave 6 holds three
    // towers with every saved field set, and the character is 2.
    void playIntoWaveSeven() {
        game->playing = true;
        game->ageConfirmed = true;
        game->character = 2;
        game->waveNumber = 6;
        game->money = 1234;
        Tower* a = placeTestTower(towerRapid, 112, 304);
        a->damageLevel = 2;
        a->rangeLevel = 5;
        a->totalDamage = 777;
        a->killCount = 12;
        a->tillNextShot = 0.125f;
        a->aiType = aiLowestHp;
        Tower* b = placeTestTower(towerFreeze, 176, 304);
        b->slowLevel = 3;
        b->ignoreSlowedUnits = true;
        b->sinceLastShot = -0.0f;
        Tower* c = placeTestTower(towerBomb, 240, 400);
        c->rateOfFireLevel = 4;
        c->invested = 2100;
        gameStep(true, 1.0f);  // wave 6 cleared: the autosave, wave 7 built
        ASSERT_EQ(game->waveNumber, 7);
        // The attempt at wave 7 changes what is on the board, not the autosave.
        game->money = 5;
        sellTower(&game->towers[0]);
    }

    std::string goodRunBytes() {
        playIntoWaveSeven();
        SaveWriter file;
        initSaveWriter(&file);
        encodeRun(&file, game->lastSave.buffer, game->lastSave.size, 2);
        std::string bytes((const char*)file.buffer, (size_t)file.size);
        freeSaveStream(&file);
        return bytes;
    }
};

// ---- Folders -----------------------------------------------------------------------------

TEST_F(PlayerFiles, FilesLiveUnderTheXdgFoldersOrTheHomeFallbacks) {
    struct Case {
        const char* dataHome;  // nullptr: unset
        const char* configHome;
        const char* home;
        const char* data;  // nullptr: no path
        const char* config;
    };
    const Case cases[] = {
        {"/x/data", "/x/config", "/h", "/x/data/brewfen/run.sav", "/x/config/brewfen/settings.txt"},
        {nullptr, nullptr, "/h", "/h/.local/share/brewfen/run.sav", "/h/.config/brewfen/settings.txt"},
        // Empty and relative values are not valid folders: as if unset.
        {"", "", "/h", "/h/.local/share/brewfen/run.sav", "/h/.config/brewfen/settings.txt"},
        {"rel/data", "rel", "/h", "/h/.local/share/brewfen/run.sav", "/h/.config/brewfen/settings.txt"},
        // Without a usable HOME the account's home folder ("{account}") is asked for.
        {nullptr, nullptr, nullptr, "{account}/.local/share/brewfen/run.sav", "{account}/.config/brewfen/settings.txt"},
        {nullptr, nullptr, "relative-home", "{account}/.local/share/brewfen/run.sav",
         "{account}/.config/brewfen/settings.txt"},
        {"/x/data", nullptr, nullptr, "/x/data/brewfen/run.sav", "{account}/.config/brewfen/settings.txt"},
    };
    const struct passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    ASSERT_EQ(account->pw_dir[0], '/');
    auto expand = [&](const char* text) {
        std::string out = text ? text : "";
        size_t at = out.find("{account}");
        if (at != std::string::npos) out.replace(at, 9, account->pw_dir);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.dataHome ? c.dataHome : "(unset)") << " "
                                          << (c.home ? c.home : "(no home)"));
        auto set = [](const char* name, const char* value) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        };
        set("XDG_DATA_HOME", c.dataHome);
        set("XDG_CONFIG_HOME", c.configHome);
        set("HOME", c.home);
        char path[userPathSize];
        EXPECT_EQ(userDataPath("run.sav", path), c.data != nullptr);
        EXPECT_EQ(std::string(path), expand(c.data));
        EXPECT_EQ(userConfigPath("settings.txt", path), c.config != nullptr);
        EXPECT_EQ(std::string(path), expand(c.config));
    }
    // A path too long for the buffer is refused, not cut.
    std::string deep = "/" + std::string(userPathSize, 'd');
    setenv("XDG_DATA_HOME", deep.c_str(), 1);
    char path[userPathSize];
    EXPECT_FALSE(userDataPath("run.sav", path));
}

TEST_F(PlayerFiles, WritesGoThroughATemporaryFileRenamedIntoPlace) {
    std::string path = root + "/a/b/c/file.txt";
    // The folders are made as needed.
    ASSERT_TRUE(writeFile(path.c_str(), "first", 5));
    EXPECT_EQ(readBytes(path), "first");

    // A second name for the old file keeps the old bytes: the new ones went
    // into another file that was renamed over the name, never into the old
    // file, so a write cut short never leaves half a file behind.
    std::string oldName = root + "/old-link";
    ASSERT_EQ(link(path.c_str(), oldName.c_str()), 0);
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(writeFile(path.c_str(), "second, longer", 14));
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(readBytes(path), "second, longer");
    EXPECT_EQ(readBytes(oldName), "first");
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0644u);
    // No temporary file is left beside it.
    EXPECT_EQ(folderEntries(root + "/a/b/c"), std::vector<std::string>{"file.txt"});

    // A folder that cannot be made: false with one line, nothing left over.
    writeBytes(root + "/plain", "x");
    std::string blocked = root + "/plain/sub/file.txt";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(writeFile(blocked.c_str(), "y", 1));
    fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(blocked), std::string::npos) << printed;
    EXPECT_EQ(readBytes(root + "/plain"), "x");

    // A folder that cannot be written to: the old file stays whole.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod((root + "/a/b/c").c_str(), 0500), 0);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(writeFile(path.c_str(), "third", 5));
        fflush(stdout);
        testing::internal::GetCapturedStdout();
        chmod((root + "/a/b/c").c_str(), 0700);
        EXPECT_EQ(readBytes(path), "second, longer");
    }
}

// ---- The kept run -----------------------------------------------------------------------

TEST_F(PlayerFiles, RunRoundTripBringsBackTheWaveTheTowersAndTheCharacter) {
    playIntoWaveSeven();
    {
        SaveReader reader;
        initSaveReader(&reader, game->lastSave.buffer, game->lastSave.capacity);
        char reason[160];
        ASSERT_TRUE(checkSave(&reader, reason, sizeof reason)) << reason;
    }
    std::string autosave((const char*)game->lastSave.buffer, (size_t)game->lastSave.size);

    openKeptRun(runPath().c_str());  // none yet
    EXPECT_FALSE(keptRun.offered);
    closeKeptRun();
    ASSERT_TRUE(exists(runPath()));
    std::string file = readBytes(runPath());
    // The header, the run's difficulty and figures (a Normal run counted
    // from its load), then the autosave byte for byte.
    std::string header = std::string("BrewfenRun", 11) + std::string("\x01\x00\x00\x00", 4) +
                         std::string("Character", 10) + std::string("\x02\x00\x00\x00", 4);
    for (const char* tag : {"Difficulty", "Waves Cleared", "Towers Built", "Damage Dealt", "Kills", "Frames Played"}) {
        header += std::string(tag, strlen(tag) + 1) + std::string("\x00\x00\x00\x00", 4);
    }
    EXPECT_EQ(file, header + autosave);

    // The next start: a new game on the title offers the run.
    startHeadlessGame();
    gameStep(true, 0.0f);
    game->ageConfirmed = true;
    game->character = 0;
    openKeptRun(runPath().c_str());
    ASSERT_TRUE(keptRun.offered) << keptRun.problem;
    EXPECT_EQ(keptRun.contents.character, 2);
    EXPECT_EQ(keptRun.contents.savedWave, 6);
    EXPECT_EQ(continueWave(&keptRun.contents), 7);

    ASSERT_TRUE(continueKeptRun());
    EXPECT_FALSE(keptRun.offered);
    EXPECT_TRUE(game->playing);
    EXPECT_EQ(game->character, 2);
    EXPECT_NE(std::string(game->messageLog).find("Game loaded at wave 7!"), std::string::npos);
    EXPECT_EQ(game->money, 1234);
    EXPECT_EQ(game->health, 100);
    // The game saved again is the kept autosave byte for byte: every saved
    // field came back, the shot timers bit for bit.
    SaveWriter again;
    initSaveWriter(&again);
    saveGame(&again);
    EXPECT_EQ(std::string((const char*)again.buffer, (size_t)again.size), autosave);
    freeSaveStream(&again);
    // The first step of play starts wave 7 from its start.
    gameStep(true, 1.0f);
    EXPECT_EQ(game->waveNumber, 7);
    EXPECT_EQ(game->waveStepPos, 0);
    EXPECT_EQ(game->money, 1234);
    ASSERT_EQ(activeTowers(), 3);
    const Tower& a = game->towers[0];
    EXPECT_EQ(a.type, towerRapid);
    EXPECT_EQ(a.damageLevel, 2);
    EXPECT_EQ(a.rangeLevel, 5);
    EXPECT_EQ(a.totalDamage, 777);
    EXPECT_EQ(a.killCount, 12);
    EXPECT_EQ(a.aiType, aiLowestHp);
    EXPECT_EQ(a.x, 112.0f);
    const Tower& b = game->towers[1];
    EXPECT_EQ(b.type, towerFreeze);
    EXPECT_EQ(b.slowLevel, 3);
    EXPECT_TRUE(b.ignoreSlowedUnits);
    const Tower& c = game->towers[2];
    EXPECT_EQ(c.type, towerBomb);
    EXPECT_EQ(c.rateOfFireLevel, 4);
    EXPECT_EQ(c.invested, 2100);
    EXPECT_EQ(c.y, 400.0f);
}

TEST_F(PlayerFiles, AWaveClearedInPlayIsWrittenToTheRunAtOnce) {
    struct Case {
        const char* name;
        bool playing;
        bool written;
    };
    const Case cases[] = {{"in play", true, true}, {"on the title", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startHeadlessGame();
        remove(runPath().c_str());
        openKeptRun(runPath().c_str());
        game->playing = c.playing;
        game->character = 1;
        game->waveNumber = 3;
        game->money = 321;
        simulateFrame();  // wave 3 cleared, wave 4 built
        ASSERT_EQ(game->waveNumber, 4);
        ASSERT_EQ(exists(runPath()), c.written);
        if (!c.written) continue;
        // What a start after a kill finds, with no clean exit between.
        openKeptRun(runPath().c_str());
        ASSERT_TRUE(keptRun.offered) << keptRun.problem;
        EXPECT_EQ(keptRun.contents.character, 1);
        EXPECT_EQ(keptRun.contents.savedWave, 3);
        // A frame that clears no wave leaves the file alone.
        remove(runPath().c_str());
        simulateFrame();
        EXPECT_EQ(game->waveNumber, 4);
        EXPECT_FALSE(exists(runPath()));
    }
}

TEST_F(PlayerFiles, DamagedRunFilesAreSetAsideWithTheirReason) {
    std::string good = goodRunBytes();
    auto withInt = [&](size_t at, int32_t value) {
        std::string b = good;
        memcpy(&b[at], &value, 4);
        return b;
    };
    size_t versionAt = 11;
    size_t characterAt = 11 + 4 + 10;
    size_t saveAt = characterAt + 4;
    size_t towerCountAt = saveAt + 12 + 16 + 10 + 12;
    ASSERT_EQ(good.substr(towerCountAt - 12, 12), std::string("Tower Count", 12));
    size_t waveAt = saveAt + 12 + 12;
    std::string random;
    srand(7);
    for (int i = 0; i < 700; i++) random += (char)(rand() & 0xff);
    random[0] = 'Q';

    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "empty file"},
        {"short", good.substr(0, 40), "Out of bytes to read"},
        {"cut in the magic word", good.substr(0, 5), "ends early"},
        {"cut in the header", good.substr(0, 13), "ends early"},
        {"wrong magic", "BrewfenRum" + good.substr(10), "not a Brewfen run file"},
        {"a state file", good.substr(saveAt), "not a Brewfen run file"},
        {"wrong version", withInt(versionAt, 2), "run format version 2"},
        {"unknown character", withInt(characterAt, 3), "unknown character 3"},
        {"a tower count past the table", withInt(towerCountAt, 300), "Too many towers: 300"},
        {"a wave past the last", withInt(waveAt, 15), "saved wave 15"},
        {"negative money", withInt(waveAt + 4 + 6, -5), "game save damaged: Money -5 is outside"},
        {"bytes after the save", good + "junk", "4 bytes after the end of the save"},
        {"random bytes", random, "not a Brewfen run file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = runPath() + ".bad";
        mkdir((root + "/data").c_str(), 0700);
        mkdir((root + "/data/brewfen").c_str(), 0700);
        writeBytes(runPath(), c.bytes);
        // An older set-aside file is replaced.
        writeBytes(bad, "older");
        startHeadlessGame();
        gameStep(true, 0.0f);
        std::vector<uint8_t> before((uint8_t*)game, (uint8_t*)game + sizeof(Game));

        testing::internal::CaptureStdout();
        openKeptRun(runPath().c_str());
        fflush(stdout);
        std::string printed = testing::internal::GetCapturedStdout();

        EXPECT_FALSE(keptRun.offered);
        EXPECT_NE(std::string(keptRun.problem).find(c.reason), std::string::npos) << keptRun.problem;
        // One line naming the file and the reason.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_NE(printed.find(runPath()), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
        // Set aside whole, never deleted.
        EXPECT_FALSE(exists(runPath()));
        EXPECT_EQ(readBytes(bad), c.bytes);
        // The game is untouched, and Continue does nothing.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), (uint8_t*)game));
        EXPECT_FALSE(continueKeptRun());
        EXPECT_FALSE(game->playing);
    }
}

TEST_F(PlayerFiles, AFileThatCannotBeSetAsideIsNeverWrittenOver) {
    std::string good = goodRunBytes();
    mkdir((root + "/data").c_str(), 0700);
    mkdir((root + "/data/brewfen").c_str(), 0700);
    // A folder named like the set-aside file: the rename cannot replace it.
    mkdir((runPath() + ".bad").c_str(), 0700);
    writeBytes(runPath() + ".bad/keep", "x");
    writeBytes(runPath(), "garbage");
    testing::internal::CaptureStdout();
    openKeptRun(runPath().c_str());
    fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("could not be set aside"), std::string::npos) << printed;
    EXPECT_FALSE(keptRun.offered);
    // At the end of a game in play the damaged file is still left alone.
    closeKeptRun();
    EXPECT_EQ(readBytes(runPath()), "garbage");
}

TEST_F(PlayerFiles, TheEndOfTheProgramKeepsRemovesOrLeavesTheRun) {
    std::string good = goodRunBytes();
    struct Case {
        const char* name;
        bool playing;
        int32_t waveNumber;
        bool fileAfter;      // run.sav exists after the end
        bool sameAsBefore;   // and still holds the earlier run
    };
    const Case cases[] = {
        {"on the title", false, 1, true, true},
        {"in play", true, 7, true, false},
        {"won", true, 16, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mkdir((root + "/data").c_str(), 0700);
        mkdir((root + "/data/brewfen").c_str(), 0700);
        writeBytes(runPath(), good);
        openKeptRun(runPath().c_str());
        ASSERT_TRUE(keptRun.offered);
        // This game: a fresh one at wave 1 with its own autosave.
        startHeadlessGame();
        gameStep(true, 0.0f);
        game->playing = c.playing;
        game->waveNumber = c.waveNumber;
        closeKeptRun();
        EXPECT_EQ(exists(runPath()), c.fileAfter);
        if (c.fileAfter) {
            EXPECT_EQ(readBytes(runPath()) == good, c.sameAsBefore);
        }
        EXPECT_FALSE(exists(runPath() + ".bad"));
    }
}

TEST_F(PlayerFiles, StartAndEndUseTheXdgFolders) {
    std::string good = goodRunBytes();
    closeKeptRun();  // no path yet: nothing written
    EXPECT_FALSE(exists(runPath()));
    openPlayerFiles();
    EXPECT_FALSE(keptRun.offered);
    settings.showMessages = false;
    closePlayerFiles();
    // The same save, now with the run's difficulty and figures.
    SaveWriter file;
    initSaveWriter(&file);
    RunExtras extras = {difficultyNormal, game->stats};
    encodeRun(&file, game->lastSave.buffer, game->lastSave.size, 2, &extras);
    std::string kept = readBytes(runPath());
    EXPECT_EQ(kept, std::string((const char*)file.buffer, (size_t)file.size));
    freeSaveStream(&file);
    // Only the optional tags came in: the header before them and the save
    // after them are as they were.
    const size_t headerSize = 11 + 4 + 10 + 4;
    EXPECT_EQ(kept.substr(0, headerSize), good.substr(0, headerSize));
    ASSERT_GT(kept.size(), good.size());
    EXPECT_EQ(kept.substr(kept.size() - (good.size() - headerSize)), good.substr(headerSize));
    EXPECT_EQ(readBytes(settingsPath()), "# Brewfen settings\nmusicVolume 1.000\nshowMessages 0\nwindowX 0\nwindowY 0\n"
                                         "windowWidth 0\nwindowHeight 0\nfullscreen 0\neffectsVolume 1.000\n"
                                         "masterVolume 1.000\nageAnswer none\ndifficulty Normal\n");
    // Nothing under the fallback home.
    EXPECT_FALSE(exists(root + "/home"));

    settings = defaultSettings;
    openPlayerFiles();
    EXPECT_TRUE(keptRun.offered);
    EXPECT_FALSE(settings.showMessages);
}

// ---- Settings ----------------------------------------------------------------------------

TEST_F(PlayerFiles, SettingsTextIsReadLineByLine) {
    struct Case {
        const char* text;
        bool ok;
        float volume;
        bool show;
        const char* reason;
        WindowPlacement window;
    };
    const WindowPlacement none = defaultSettings.window;
    const Case cases[] = {
        {"", true, 1.0f, true, "", none},
        {"# Brewfen settings\nmusicVolume 0.250\nshowMessages 0\n", true, 0.25f, false, "", none},
        {"showMessages 0", true, 1.0f, false, "", none},
        {"\r\nmusicVolume 0\r\n\n", true, 0.0f, true, "", none},
        {"musicVolume 1.5\n", false, 0, false, "line 1: musicVolume is not a number from 0 to 1", none},
        {"musicVolume loud\n", false, 0, false, "musicVolume is not a number", none},
        {"musicVolume nan\n", false, 0, false, "musicVolume is not a number", none},
        {"# x\nshowMessages yes\n", false, 0, false, "line 2: showMessages is not 0 or 1", none},
        {"musicVol", false, 0, false, "line 1: a name without a value", none},
        {"fullScreen 1\n", false, 0, false, "line 1: unknown setting fullScreen", none},
        {"showMessages 1 1\n", false, 0, false, "more than a name and a value", none},
        // The window's place and size.
        {"windowX -40\nwindowY 30\nwindowWidth 960\nwindowHeight 540\nfullscreen 1\n", true, 1.0f, true, "",
         {-40, 30, 960, 540, true}},
        {"fullscreen 1\n", true, 1.0f, true, "", {0, 0, 0, 0, true}},
        {"windowWidth 0\nfullscreen 0\n", true, 1.0f, true, "", none},
        {"windowWidth -5\n", false, 0, false, "line 1: windowWidth is not a whole number from 0 to 16384", none},
        {"windowHeight 99999\n", false, 0, false, "windowHeight is not a whole number", none},
        {"windowX 1.5\n", false, 0, false, "windowX is not a whole number", none},
        {"windowY 99999999999999999999\n", false, 0, false, "windowY is not a whole number", none},
        {"fullscreen 2\n", false, 0, false, "fullscreen is not a whole number from 0 to 1", none},
        {"fullscreen yes\n", false, 0, false, "fullscreen is not a whole number", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Settings s = defaultSettings;
        char reason[160] = "";
        EXPECT_EQ(parseSettings(c.text, &s, reason, sizeof reason), c.ok);
        if (c.ok) {
            EXPECT_FLOAT_EQ(s.musicVolume, c.volume);
            EXPECT_EQ(s.showMessages, c.show);
            EXPECT_EQ(s.window.x, c.window.x);
            EXPECT_EQ(s.window.y, c.window.y);
            EXPECT_EQ(s.window.width, c.window.width);
            EXPECT_EQ(s.window.height, c.window.height);
            EXPECT_EQ(s.window.fullscreen, c.window.fullscreen);
        } else {
            EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << reason;
            // A refused text changes nothing.
            EXPECT_FLOAT_EQ(s.musicVolume, defaultSettings.musicVolume);
            EXPECT_EQ(s.showMessages, defaultSettings.showMessages);
            EXPECT_EQ(s.window.width, defaultSettings.window.width);
            EXPECT_EQ(s.window.fullscreen, defaultSettings.window.fullscreen);
        }
    }
    // What the game writes, it reads back.
    Settings written = {0.375f, false, {-12, 34, 1000, 600, true}, difficultyEasy, 0.625f, 0.0f, ageNotOver18};
    char text[512];
    formatSettings(&written, text, sizeof text);
    Settings read = defaultSettings;
    char reason[160];
    ASSERT_TRUE(parseSettings(text, &read, reason, sizeof reason)) << reason;
    EXPECT_FLOAT_EQ(read.musicVolume, 0.375f);
    EXPECT_EQ(read.difficulty, difficultyEasy);
    EXPECT_FALSE(read.showMessages);
    EXPECT_EQ(read.window.x, -12);
    EXPECT_EQ(read.window.y, 34);
    EXPECT_EQ(read.window.width, 1000);
    EXPECT_EQ(read.window.height, 600);
    EXPECT_TRUE(read.window.fullscreen);
    EXPECT_FLOAT_EQ(read.effectsVolume, 0.625f);
    EXPECT_FLOAT_EQ(read.masterVolume, 0.0f);
    EXPECT_EQ(read.ageAnswer, ageNotOver18);
}

TEST_F(PlayerFiles, OwnVolumesAndTheAgeAnswerAreOptionalCheckedAndClamped) {
    struct Case {
        const char* text;
        bool ok;
        float effects, master;
        int32_t answer;
        const char* reason;
    };
    const Case cases[] = {
        // A file of before: the defaults.
        {"# Brewfen settings\nmusicVolume 0.250\nshowMessages 0\nfullscreen 0\n", true, 1.0f, 1.0f, ageUnanswered, ""},
        {"effectsVolume 0.25\nmasterVolume 0.5\n", true, 0.25f, 0.5f, ageUnanswered, ""},
        {"masterVolume 0\neffectsVolume 1\n", true, 1.0f, 0.0f, ageUnanswered, ""},
        // Out of range: brought into it.
        {"effectsVolume 1.5\nmasterVolume -3\n", true, 1.0f, 0.0f, ageUnanswered, ""},
        {"effectsVolume 1e30\n", true, 1.0f, 1.0f, ageUnanswered, ""},
        // Not a number: the file is refused, as for the others.
        {"effectsVolume loud\n", false, 0, 0, 0, "line 1: effectsVolume is not a number"},
        {"masterVolume nan\n", false, 0, 0, 0, "masterVolume is not a number"},
        {"masterVolume inf\n", false, 0, 0, 0, "masterVolume is not a number"},
        {"masterVolume 0.5x\n", false, 0, 0, 0, "masterVolume is not a number"},
        {"ageAnswer over18\n", true, 1.0f, 1.0f, ageOver18, ""},
        {"ageAnswer notOver18\n", true, 1.0f, 1.0f, ageNotOver18, ""},
        {"ageAnswer over18\nageAnswer none\n", true, 1.0f, 1.0f, ageUnanswered, ""},
        {"# x\nageAnswer yes\n", false, 0, 0, 0, "line 2: ageAnswer is not none, over18 or notOver18"},
        {"ageAnswer 1\n", false, 0, 0, 0, "ageAnswer is not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Settings s = defaultSettings;
        char reason[160] = "";
        EXPECT_EQ(parseSettings(c.text, &s, reason, sizeof reason), c.ok);
        if (c.ok) {
            EXPECT_FLOAT_EQ(s.effectsVolume, c.effects);
            EXPECT_FLOAT_EQ(s.masterVolume, c.master);
            EXPECT_EQ(s.ageAnswer, c.answer);
        } else {
            EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << reason;
            EXPECT_FLOAT_EQ(s.effectsVolume, defaultSettings.effectsVolume);
            EXPECT_FLOAT_EQ(s.masterVolume, defaultSettings.masterVolume);
            EXPECT_EQ(s.ageAnswer, defaultSettings.ageAnswer);
        }
    }
}

TEST_F(PlayerFiles, OwnVolumesReachTheMixerAtStartAndTheAnswerIsKept) {
    std::string path = settingsPath();
    mkdir((root + "/config").c_str(), 0700);
    mkdir((root + "/config/brewfen").c_str(), 0700);
    mixerInit();
    writeBytes(path, "musicVolume 0.5\neffectsVolume 0.25\nmasterVolume 2\nageAnswer over18\n");
    openSettings(path.c_str());
    EXPECT_FLOAT_EQ(mixer->groupGains[soundGroupEffects], 0.25f);
    EXPECT_FLOAT_EQ(mixer->groupGains[soundGroupMusic], 1.0f);
    EXPECT_FLOAT_EQ(mixer->listenerGain, 1.0f);
    EXPECT_EQ(startAgeAnswer, ageOver18);

    // Forgotten in play: the next start asks, this one keeps what it read.
    settings.ageAnswer = ageUnanswered;
    settings.masterVolume = 0.5f;
    applyVolumes();
    EXPECT_FLOAT_EQ(mixer->listenerGain, 0.5f);
    keepSettings();
    EXPECT_EQ(startAgeAnswer, ageOver18);
    std::string kept = readBytes(path);
    EXPECT_NE(kept.find("\neffectsVolume 0.250\nmasterVolume 0.500\nageAnswer none\n"), std::string::npos)
        << kept;
    openSettings(path.c_str());
    EXPECT_EQ(startAgeAnswer, ageUnanswered);
    EXPECT_FLOAT_EQ(settings.musicVolume, 0.5f);

    // A damaged file: the defaults, the gains back at full.
    writeBytes(path, "effectsVolume 0.1\nmasterVolume quiet\n");
    testing::internal::CaptureStdout();
    openSettings(path.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(mixer->groupGains[soundGroupEffects], 1.0f);
    EXPECT_FLOAT_EQ(mixer->listenerGain, 1.0f);
    EXPECT_TRUE(exists(path + ".bad"));
    freeMixer();
}

TEST_F(PlayerFiles, SettingsComeFromTheirFileAndGoBackWithTheMusicVolume) {
    const std::string noWindow = "windowX 0\nwindowY 0\nwindowWidth 0\nwindowHeight 0\nfullscreen 0\n"
                                 "effectsVolume 1.000\nmasterVolume 1.000\nageAnswer none\n";
    std::string path = settingsPath();
    mkdir((root + "/config").c_str(), 0700);
    mkdir((root + "/config/brewfen").c_str(), 0700);
    writeBytes(path, "musicVolume 0.5\nshowMessages 0\n");
    openSettings(path.c_str());
    EXPECT_FLOAT_EQ(settings.musicVolume, 0.5f);
    EXPECT_FALSE(settings.showMessages);

    // The slider moves the music channel's volume; the end keeps it.
    SoundChannel music;
    memset(&music, 0, sizeof music);
    music.volume = 0.125f;
    view->musicChannel = &music;
    closeSettings();
    view->musicChannel = nullptr;
    // Without a window the place read stays as it was.
    EXPECT_EQ(readBytes(path), "# Brewfen settings\nmusicVolume 0.125\nshowMessages 0\n" + noWindow + "difficulty Normal\n");

    // Damaged: set aside with one line, the defaults used, the file written anew at the end.
    const std::string damaged[] = {"musicVolume 7\n", std::string("\x01\x02garbage\x00more", 14)};
    for (const std::string& content : damaged) {
        writeBytes(path, content);
        testing::internal::CaptureStdout();
        openSettings(path.c_str());
        fflush(stdout);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_NE(printed.find(path), std::string::npos) << printed;
        EXPECT_FLOAT_EQ(settings.musicVolume, 1.0f);
        EXPECT_TRUE(settings.showMessages);
        EXPECT_FALSE(exists(path));
        EXPECT_EQ(readBytes(path + ".bad"), content);
        closeSettings();
        EXPECT_EQ(readBytes(path), "# Brewfen settings\nmusicVolume 1.000\nshowMessages 1\n" + noWindow + "difficulty Normal\n");
    }
}

}  // namespace
