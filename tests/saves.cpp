// Game saves: layout and sizes, round trips with compaction and new ids, the
// in-memory autosave, state files and the rejection of bad state files.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/sim/game.h"
#include "game/sim/run.h"
#include "game/sim/saves.h"
#include "gamesetup.h"
#include "plat/plat.h"
#include "save/save.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

// Builds a stream byte by byte, independently of the writer.
struct Bytes {
    std::vector<uint8_t> data;
    // The length is not checked, so tags longer than the game accepts can be built too. Each
    // method returns the object, which lets a whole stream be chained in one expression.
    Bytes& tag(const std::string& text) {
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
        return *this;
    }
    // Shifting gives the low byte first on any host: 1234 is 0x04D2 and becomes D2 04 00 00.
    Bytes& i32(int32_t v) {
        uint32_t u = (uint32_t)v;
        for (int k = 0; k < 4; k++) data.push_back((uint8_t)(u >> (8 * k)));
        return *this;
    }
    // Goes through the raw bits, so NaN, infinities and -0 arrive in the stream unchanged.
    Bytes& f32(float f) { return i32((int32_t)floatBits(f)); }
    // A tower block with the given ints for every integer item and 1.5 for
    // every float item; tags may be replaced to break the order.
    Bytes& tower(const char* const* tags = nullptr) { return towerWith(-1, 0, tags); }
    // The same with the four bytes of item `item` (1 is "type") replaced.
    Bytes& towerWith(int item, uint32_t bits, const char* const* tags = nullptr) {
        // The index of a tag is its item number: 0 opens the block and has no value, 1 to 14 each
        // have one. So item 9 is tillNextShot, 13 is x and 14 is y. A replacement list needs all
        // 15 entries as well.
        static const char* const normal[] = {"Tower", "type", "damageLevel", "rateOfFireLevel",
                                             "slowLevel", "rangeLevel", "invested", "totalDamage",
                                             "killCount", "tillNextShot", "sinceLastShot", "aiType",
                                             "ignoreSlowedUnits", "x", "y"};
        const char* const* t = tags ? tags : normal;
        tag(t[0]);
        for (int k = 1; k < 15; k++) {
            tag(t[k]);
            // Type gets 1 and all other items get the integer 2, float items included; read as a
            // float, those bits are a tiny positive subnormal, which is finite. An item of -1
            // matches no index and replaces nothing.
            i32(k == item ? (int32_t)bits : k == 1 ? 1 : 2);
        }
        return *this;
    }
    // Writes the 54 bytes ahead of the towers. The count goes in as given and is not tied to the
    // blocks appended later, so it can be made to disagree with them.
    Bytes& header(int32_t version, int32_t wave, int32_t money, int32_t count) {
        tag("Version").i32(version).tag("Wave Number").i32(wave).tag("Money").i32(money);
        return tag("Tower Count").i32(count);
    }
};

struct SavesTest : ::testing::Test {
    void SetUp() override {
        // The record of the case before goes; each case starts afresh.
        freeGame();
        createGame();
        resetGame();
        // Set last, so that neither creating nor resetting the game can change it. Tests can then
        // name exact ids: two placed towers move it to 102.
        game->nextId = 100;
    }

    // Saves into a temporary writer and copies the bytes out before freeing it. As a side effect
    // saveGame adds its line to the message log, so tests that compare the whole log clear it
    // first.
    std::vector<uint8_t> saveToBytes() {
        SaveWriter w;
        initSaveWriter(&w);
        saveGame(&w);
        std::vector<uint8_t> out(w.buffer, w.buffer + w.size);
        freeSaveStream(&w);
        return out;
    }

    // Takes the strict path through loadGame, where a bad stream ends the process. Bad bytes may
    // therefore be passed only inside a death test. The reader points into the vector, which has
    // to outlive the call.
    void loadFromBytes(std::vector<uint8_t>& bytes) {
        SaveReader r;
        initSaveReader(&r, bytes.data(), (int32_t)bytes.size());
        loadGame(&r);
    }

    // Drops one trailing newline, then returns what follows the newline before it: a log of
    // "a\nb\n" gives "b". With a single line the whole log is returned, and an empty log gives an
    // empty string.
    static std::string lastLogLine() {
        std::string log = game->messageLog;
        if (!log.empty() && log.back() == '\n') log.pop_back();
        size_t cut = log.rfind('\n');
        return cut == std::string::npos ? log : log.substr(cut + 1);
    }
};

// Slots are unique per test so that tests running side by side never share
// a file; every file is removed again.
struct StateFile {
    int32_t slot;
    std::string path;
    // The result of mkdir is ignored, since the folder may already exist; it makes only the last
    // level, so assets has to be there. A file left by an earlier run is removed, so a test starts
    // without one.
    explicit StateFile(int32_t s) : slot(s) {
        mkdir("assets/states", 0755);
        char p[statePathSize];
        statePath(s, p);
        path = p;
        remove(path.c_str());
    }
    ~StateFile() { remove(path.c_str()); }
    // Returns nothing because ASSERT_NE needs a void function, and on failure it leaves only this
    // function, not the calling test. Mode "wb" empties an existing file, so one slot can be
    // written again and again.
    void write(const std::vector<uint8_t>& bytes) const {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector may have no data pointer, so the write is skipped and a file of zero
        // bytes remains.
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // A file that cannot be opened reads as an empty vector, the same as an empty file.
    std::vector<uint8_t> read() const {
        std::vector<uint8_t> out;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) return out;
        // An int, so that the end mark stays distinct from a byte of 0xFF.
        int c;
        while ((c = fgetc(f)) != EOF) out.push_back((uint8_t)c);
        fclose(f);
        return out;
    }
};

}  // namespace

TEST_F(SavesTest, SizeIsSixtyThreePlusTwoHundredThreePerTower) {
    const int32_t counts[] = {0, 1, 2, 17, 256};
    for (int32_t n : counts) {
        resetGame();
        // Spread over the table so that gaps are skipped.
        for (int32_t i = 0; i < n; i++) {
            // Up to 127 towers take every second slot, so 17 of them sit in slots 0 to 32. With
            // 256 towers there is no room for gaps and each slot is used.
            int32_t slot = n < 128 ? i * 2 : i;
            placeTestTowerInSlot(slot, 1 + i % 3, (float)i, (float)i);
        }
        // The fixed 63 bytes are 12 for the version, 16 for the wave, 10 for the money, 16 for the
        // tower count and 9 for the end tag. A tower has 147 bytes of tags with their zero bytes,
        // plus 14 values of 4 bytes, which makes 203.
        EXPECT_EQ((int32_t)saveToBytes().size(), 63 + 203 * n) << n << " towers";
    }
}

TEST_F(SavesTest, LayoutMatchesTheStreamByteForByte) {
    game->waveNumber = 3;
    game->money = 1234;
    // The slot number is not part of the stream; only the order of the towers survives a save.
    Tower* t = placeTestTowerInSlot(5, 2, 12.5f, -7.25f);
    t->damageLevel = 1;
    t->rateOfFireLevel = 2;
    t->slowLevel = 3;
    t->rangeLevel = 4;
    t->invested = 350;
    t->totalDamage = 999;
    t->killCount = 12;
    t->tillNextShot = 0.125f;
    t->sinceLastShot = 2.0f;
    t->aiType = 6;
    t->ignoreSlowedUnits = true;
    Bytes expected;
    // Neighbouring fields hold different values, so two of them written in the wrong order would
    // change the bytes.
    expected.header(4, 3, 1234, 1)
        .tag("Tower").tag("type").i32(2).tag("damageLevel").i32(1)
        .tag("rateOfFireLevel").i32(2).tag("slowLevel").i32(3).tag("rangeLevel").i32(4)
        .tag("invested").i32(350).tag("totalDamage").i32(999).tag("killCount").i32(12)
        .tag("tillNextShot").f32(0.125f).tag("sinceLastShot").f32(2.0f).tag("aiType").i32(6)
        .tag("ignoreSlowedUnits").i32(1).tag("x").f32(12.5f).tag("y").f32(-7.25f)
        .tag("All Done");
    EXPECT_EQ(saveToBytes(), expected.data);
    EXPECT_EQ(lastLogLine(), "Game saved at wave 3!");
}

TEST_F(SavesTest, ReusedWriterIsOverwrittenFromItsStart) {
    SaveWriter w;
    initSaveWriter(&w);
    for (int i = 0; i < 3; i++) placeTestTowerInSlot(i, 1, 0, 0);
    saveGame(&w);
    // 63 + 609 = 672 bytes, which doubling from 32 reaches with a capacity of 1024.
    EXPECT_EQ(w.size, 63 + 3 * 203);
    int32_t grown = w.capacity;
    resetGame();
    // The size is not reset here: saveGame itself starts at offset 0, or the second save would be
    // appended to the first.
    saveGame(&w);
    EXPECT_EQ(w.size, 63);
    EXPECT_EQ(w.capacity, grown);  // the buffer only grows
    SaveReader r;
    // The bytes of the three old towers still lie behind offset 63 and within this limit. The load
    // must end at the end tag and never reach them.
    initSaveReader(&r, w.buffer, w.capacity);
    loadGame(&r);
    for (int i = 0; i < maxTowers; i++) EXPECT_FALSE(game->towers[i].active);
    freeSaveStream(&w);
}

TEST_F(SavesTest, RoundTripRestoresWaveMoneyAndAFreshField) {
    game->waveNumber = 7;
    game->money = 1500;
    std::vector<uint8_t> bytes = saveToBytes();
    // Everything from here on changes after the bytes were taken, so each value has to come back
    // from the stream or from the reset that loading does.
    game->health = 30;
    game->money = 5;
    game->waveNumber = 8;
    game->enemies[4].active = true;
    game->enemies[4].id = 77;
    game->bullets[9].active = true;
    game->selectedTowerId = 3;
    loadFromBytes(bytes);
    EXPECT_EQ(game->waveNumber, 7);
    EXPECT_EQ(game->money, 1500);
    // Health is not in the stream; loading starts a fresh field and gives it the full 100.
    EXPECT_EQ(game->health, 100);
    EXPECT_FALSE(game->enemies[4].active);
    EXPECT_FALSE(game->bullets[9].active);
    EXPECT_EQ(game->selectedTowerId, -1);
    // The message names the wave that was being played before the load.
    EXPECT_EQ(lastLogLine(), "Game loaded at wave 8!");
}

TEST_F(SavesTest, TowersComeBackCompactedWithNewIds) {
    Tower* a = placeTestTowerInSlot(3, 1, 100, 200);
    Tower* b = placeTestTowerInSlot(10, 3, 300, 400);
    a->damageLevel = 2;
    b->rangeLevel = 4;
    b->invested = 575;
    std::vector<uint8_t> bytes = saveToBytes();
    int32_t idsBefore = game->nextId;
    ASSERT_EQ(idsBefore, 102);
    // Slots 3 and 10 become 0 and 1 in the same order. The id counter is not wound back, so the
    // towers get 102 and 103, and an id kept from before the load matches neither of them.
    loadFromBytes(bytes);
    EXPECT_TRUE(game->towers[0].active);
    EXPECT_TRUE(game->towers[1].active);
    for (int i = 2; i < maxTowers; i++) EXPECT_FALSE(game->towers[i].active) << i;
    EXPECT_EQ(game->towers[0].type, 1);
    EXPECT_EQ(game->towers[0].damageLevel, 2);
    EXPECT_EQ(game->towers[0].x, 100);
    EXPECT_EQ(game->towers[1].type, 3);
    EXPECT_EQ(game->towers[1].rangeLevel, 4);
    EXPECT_EQ(game->towers[1].invested, 575);
    EXPECT_EQ(game->towers[0].id, 102);
    EXPECT_EQ(game->towers[1].id, 103);
    EXPECT_EQ(game->nextId, 104);
}

TEST_F(SavesTest, EverySavedFieldComesBackBitForBit) {
    struct Case {
        // Kept as raw bits, because a NaN payload or the sign of a zero could not be checked by
        // comparing floats.
        uint32_t tillNextShot, sinceLastShot, x, y;
        bool ignoreSlowed;
        int32_t aiType;
    };
    const Case cases[] = {
        {0x80000000u, 0x3DCCCCCDu, 0x44A00001u, 0x43340000u, true, 0},   // -0, 0.1f, odd bits
        {0x00000001u, 0x7F7FFFFFu, 0xC2C80000u, 0x3F800001u, false, 6},  // subnormal, max
        {0x7FC00005u, 0xFF800000u, 0x00000000u, 0x80000000u, true, 3},   // NaN payload, -inf
    };
    for (const Case& c : cases) {
        resetGame();
        Tower* t = placeTestTowerInSlot(0, 2, floatFromBits(c.x), floatFromBits(c.y));
        t->tillNextShot = floatFromBits(c.tillNextShot);
        t->sinceLastShot = floatFromBits(c.sinceLastShot);
        t->ignoreSlowedUnits = c.ignoreSlowed;
        t->aiType = c.aiType;
        t->damageLevel = 5;
        t->rateOfFireLevel = 4;
        t->slowLevel = 3;
        t->rangeLevel = 2;
        t->totalDamage = 123456;
        t->killCount = 321;
        t->invested = 2000;
        // Not saved: comes back cleared.
        t->gunBusy = true;
        t->aim = Vec2{1, 2};
        t->target = Vec2{3, 4};
        std::vector<uint8_t> bytes = saveToBytes();
        // The strict path does no check for finite or in-range values, so the NaN and infinity of
        // the last case pass here, although a state slot holding such shot timers is refused.
        loadFromBytes(bytes);
        const Tower& l = game->towers[0];
        EXPECT_EQ(floatBits(l.tillNextShot), c.tillNextShot);
        EXPECT_EQ(floatBits(l.sinceLastShot), c.sinceLastShot);
        EXPECT_EQ(floatBits(l.x), c.x);
        EXPECT_EQ(floatBits(l.y), c.y);
        EXPECT_EQ(l.ignoreSlowedUnits, c.ignoreSlowed);
        EXPECT_EQ(l.aiType, c.aiType);
        EXPECT_EQ(l.type, 2);
        EXPECT_EQ(l.damageLevel, 5);
        EXPECT_EQ(l.rateOfFireLevel, 4);
        EXPECT_EQ(l.slowLevel, 3);
        EXPECT_EQ(l.rangeLevel, 2);
        EXPECT_EQ(l.totalDamage, 123456);
        EXPECT_EQ(l.killCount, 321);
        EXPECT_EQ(l.invested, 2000);
        EXPECT_FALSE(l.gunBusy);
        EXPECT_EQ(l.aim.x, 0);
        EXPECT_EQ(l.target.y, 0);
    }
}

TEST_F(SavesTest, NonZeroIgnoreFlagReadsAsTrueAndUnknownTagsAreSkipped) {
    Bytes b;
    // The unknown tags carry no value, as nothing in the stream tells a reader how many bytes a
    // value would take.
    b.tag("Version").i32(4).tag("Comment").tag("Wave Number").i32(9).tag("Money").i32(42);
    b.tag("Tower Count").i32(1).tower().tag("Trailer").tag("All Done");
    b.i32(12345);  // bytes after the end are never read
    loadFromBytes(b.data);
    EXPECT_EQ(game->waveNumber, 9);
    EXPECT_EQ(game->money, 42);
    EXPECT_TRUE(game->towers[0].active);
    EXPECT_TRUE(game->towers[0].ignoreSlowedUnits);  // stored as 2
    EXPECT_EQ(game->towers[0].type, 1);
}

TEST_F(SavesTest, AutosaveReloadsInPlaceFromTheWritersBuffer) {
    game->waveNumber = 4;
    game->money = 800;
    placeTestTowerInSlot(7, 1, 50, 60);
    // The writer lives inside the game itself, so the stream loaded below belongs to the very
    // object that the load resets.
    initSaveWriter(&game->lastSave);
    saveGame(&game->lastSave);
    uint8_t* buffer = game->lastSave.buffer;
    // The wave is lost later on.
    game->waveNumber = 5;
    game->money = 0;
    game->health = -3;
    // Placed after the save, so it must be gone after the reload; only the tower from slot 7
    // returns, in slot 0.
    placeTestTowerInSlot(8, 3, 70, 80);
    SaveReader r;
    // The limit is the capacity, not the size, so the end tag has to stop the load.
    initSaveReader(&r, game->lastSave.buffer, game->lastSave.capacity);
    loadGame(&r);
    EXPECT_EQ(game->waveNumber, 4);
    EXPECT_EQ(game->money, 800);
    EXPECT_EQ(game->health, 100);
    EXPECT_TRUE(game->towers[0].active);
    EXPECT_EQ(game->towers[0].x, 50);
    EXPECT_FALSE(game->towers[1].active);
    // The reader points into this buffer while loadGame clears the field. Freeing or moving it
    // during the reset would pull the stream away from under the load.
    EXPECT_EQ(game->lastSave.buffer, buffer);
    EXPECT_EQ(lastLogLine(), "Game loaded at wave 5!");
}

TEST_F(SavesTest, StatePathsKeepTheMinusSign) {
    struct Case {
        int32_t slot;
        const char* path;
    };
    // The number is printed without padding, and a negative slot keeps its sign, so slots 3 and -3
    // are different files.
    const Case cases[] = {{0, "assets/states/state0.sav"},
                          {-3, "assets/states/state-3.sav"},
                          {999, "assets/states/state999.sav"},
                          {-999, "assets/states/state-999.sav"}};
    for (const Case& c : cases) {
        char path[statePathSize];
        statePath(c.slot, path);
        EXPECT_STREQ(path, c.path);
    }
}

TEST_F(SavesTest, StateFileRoundTrip) {
    StateFile file(-917);
    game->waveNumber = 6;
    game->money = 777;
    placeTestTowerInSlot(2, 3, 10, 20)->killCount = 4;
    saveState(file.slot);
    std::vector<uint8_t> bytes = file.read();
    EXPECT_EQ((int32_t)bytes.size(), 63 + 203);
    // The file is the bare stream, with nothing before or after it. This comparison has to come
    // before the reset, while the game still holds the saved state.
    EXPECT_EQ(bytes, saveToBytes());
    // Clears the field first, so the values checked below can only come from the file.
    resetGame();
    EXPECT_TRUE(loadState(file.slot));
    EXPECT_EQ(game->waveNumber, 6);
    EXPECT_EQ(game->money, 777);
    EXPECT_TRUE(game->towers[0].active);
    EXPECT_EQ(game->towers[0].killCount, 4);
}

TEST_F(SavesTest, SavingAgainReplacesTheFile) {
    StateFile file(918);
    for (int i = 0; i < 4; i++) placeTestTowerInSlot(i, 1, 0, 0);
    saveState(file.slot);
    resetGame();
    saveState(file.slot);
    // The first file had 63 + 4 * 203 = 875 bytes. Writing over its start without cutting it would
    // leave the old tail behind.
    EXPECT_EQ(file.read().size(), 63u);
}

// Where the debug state slots live: beside the assets while that folder can
// be written, in the player's data folder when it cannot (a read-only
// install), saved and loaded back there. Each case runs in a child with an
// ordinary user's rights, so that the folder permissions apply.
TEST_F(SavesTest, ReadOnlyAssetsKeepStateSlotsInThePlayersDataFolder) {
    std::string root = makeTempDir();
    ASSERT_FALSE(root.empty());
    // Read and search rights without any write bit. This is what makes the install folder
    // read-only, while the child can still walk through it.
    const fs::perms readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(root, readable | fs::perms::owner_write);
    fs::create_directories(root + "/checkout/assets/states");
    fs::create_directories(root + "/install/assets");
    fs::create_directories(root + "/data");
    // The child runs as another user than the owner, so the folders it may write to are opened to
    // everyone.
    fs::permissions(root + "/checkout/assets", fs::perms::all);
    fs::permissions(root + "/checkout/assets/states", fs::perms::all);
    fs::permissions(root + "/data", fs::perms::all);
    fs::permissions(root + "/install/assets", readable);
    fs::permissions(root + "/install", readable);
    struct Case {
        const char* name;
        const char* startIn;
        // Relative to the working directory for the checkout, absolute for the data folder.
        std::string folder;  // the state folder taken
        std::string file;    // where slot 7 lands
    } cases[] = {
        {"checkout", "checkout", "assets/states", root + "/checkout/assets/states/state7.sav"},
        {"read-only install", "install", root + "/data/brewfen/states", root + "/data/brewfen/states/state7.sav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The child resets the game between saving and loading, so this amount in its output shows
        // that the file was read back.
        game->money = 4321;
        // The working directory, the environment and the dropped rights change only in the child.
        // Exit code 2 marks a failed setup and cannot be taken for the expected 0.
        EXPECT_EXIT(
            {
                if (!dropRootInChild() || chdir((root + "/" + c.startIn).c_str()) != 0) _exit(2);
                setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
                char folder[stateFolderSize];
                stateFolder(folder);
                char path[statePathSize];
                statePath(7, path);
                // The writer makes the folder on the way.
                saveState(7);
                resetGame();
                bool loaded = loadState(7);
                fprintf(stderr, "folder %s path %s loaded %d money %d\n", folder, path, loaded, game->money);
                _exit(0);
            },
            ::testing::ExitedWithCode(0),
            "folder " + c.folder + " path " + c.folder + "/state7\\.sav loaded 1 money 4321\n");
        // The files outlive the child, so the parent can check where the slot landed.
        EXPECT_TRUE(fs::exists(c.file)) << c.file;
    }
    EXPECT_FALSE(fs::exists(root + "/install/assets/states"));
    // An ordinary owner needs write permission on this folder again, or the assets folder in it
    // could not be removed.
    fs::permissions(root + "/install", fs::perms::owner_all);
    fs::remove_all(root);
}

// A slot that cannot be written is a message, and play goes on.
TEST_F(SavesTest, FailedStateWriteIsAMessage) {
    std::string root = makeTempDir();
    ASSERT_FALSE(root.empty());
    fs::create_directories(root + "/assets");
    // A plain file in place of the folder blocks both creating the folder and opening a path below
    // it, even for root.
    ASSERT_TRUE(writeTextFile(root + "/assets/states", "a file where the folder should be"));
    // The line about the saved game comes first even though the slot fails, because the stream is
    // built in memory before the file is tried.
    EXPECT_EXIT(
        {
            if (chdir(root.c_str()) != 0) _exit(2);
            game->messageLog[0] = 0;
            saveState(7);
            fprintf(stderr, "log [%s]\n", game->messageLog);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "log \\[Game saved at wave [0-9]+!\nFailed to save state\n\\]");
    fs::remove_all(root);
}

// ---- Bad state files --------------------------------------------------------------------

namespace {

struct BadFile {
    const char* name;
    std::vector<uint8_t> bytes;
    // Text that has to appear somewhere in the standard output; the message log gets only the
    // general failure line.
    const char* reason;
};

std::vector<BadFile> badFiles() {
    std::vector<BadFile> out;
    static const char* const swapped[] = {"Tower", "type", "damageLevel", "rateOfFireLevel",
                                          "slowLevel", "rangeLevel", "invested", "totalDamage",
                                          "killCount", "tillNextShot", "sinceLastShot", "aiType",
                                          "ignoreSlowedUnits", "y", "x"};
    static const char* const misspelt[] = {"Tower", "Type", "damageLevel", "rateOfFireLevel",
                                           "slowLevel", "rangeLevel", "invested", "totalDamage",
                                           "killCount", "tillNextShot", "sinceLastShot", "aiType",
                                           "ignoreSlowedUnits", "x", "y"};
    // The file exists but has no bytes, so the first tag already fails.
    out.push_back({"empty", {}, "Out of bytes to read"});
    out.push_back({"version 3", Bytes().header(3, 2, 10, 0).tag("All Done").data, "Save too old"});
    // The version has to be exactly 4: a newer one is refused with the same words as an older one.
    out.push_back({"version 5", Bytes().header(5, 2, 10, 0).tag("All Done").data, "Save too old"});
    // The first tower is good and the second is not, so the error turns up after one block has
    // passed.
    out.push_back({"x and y swapped",
                   Bytes().header(4, 2, 10, 2).tower().tower(swapped).tag("All Done").data,
                   "expected tag x, found y"});
    out.push_back({"misspelt tag", Bytes().header(4, 2, 10, 1).tower(misspelt).tag("All Done").data,
                   "expected tag type, found Type"});
    Bytes many;
    // One more than the table holds. All 257 blocks are really there, so the count is the reason
    // and not a stream that runs out.
    many.header(4, 2, 10, 257);
    for (int i = 0; i < 257; i++) many.tower();
    many.tag("All Done");
    out.push_back({"257 towers", many.data, "Too many towers: 257"});
    out.push_back({"negative count", Bytes().header(4, 2, 10, -1).tag("All Done").data,
                   "Negative tower count"});
    // One letter over the longest accepted tag. Its name is unknown to the loader, and with 255
    // letters it would just be skipped.
    out.push_back({"long tag",
                   Bytes().header(4, 2, 10, 0).tag(std::string(256, 'L')).tag("All Done").data,
                   "Tag of 256 characters is too long"});
    // Zero towers are announced and present, yet the stream stops before the end tag.
    out.push_back({"no end", Bytes().header(4, 2, 10, 0).data, "Out of bytes to read"});
    // Values outside what play can hold.
    out.push_back({"negative money", Bytes().header(4, 2, -10, 0).tag("All Done").data,
                   "Money -10 is outside 0 to 1073741824"});
    out.push_back({"wave past the range", Bytes().header(4, 2147483647, 10, 0).tag("All Done").data,
                   "Wave 2147483647 is outside 0 to 16777216"});
    // Towers are numbered from 0 in the message, so the second block is Tower 1. Item 13 is its x.
    out.push_back({"tower at x 1e12",
                   Bytes().header(4, 2, 10, 2).tower().towerWith(13, floatBits(1e12f)).tag("All Done").data,
                   "Tower 1: x 1e+12 is outside 0 to 8192"});
    out.push_back({"NaN shot timer",
                   Bytes().header(4, 2, 10, 1).towerWith(9, 0x7FC00000u).tag("All Done").data,
                   "Tower 0: tillNextShot is not a finite number"});
    out.push_back({"infinite y",
                   Bytes().header(4, 2, 10, 1).towerWith(14, 0xFF800000u).tag("All Done").data,
                   "Tower 0: y is not a finite number"});
    out.push_back({"unknown kind", Bytes().header(4, 2, 10, 1).towerWith(1, 7).tag("All Done").data,
                   "Tower 0: type 7 is outside 1 to 3"});
    out.push_back({"tag without terminator",
                   [] {
                       std::vector<uint8_t> d = Bytes().header(4, 2, 10, 0).data;
                       // Two letters begin a tag but no zero byte follows, so its end cannot be
                       // found before the limit.
                       d.push_back('A');
                       d.push_back('l');
                       return d;
                   }(),
                   "Out of bytes to read"});
    return out;
}

}  // namespace

TEST_F(SavesTest, BadStateFilesLeaveTheGameUntouched) {
    StateFile file(919);
    game->waveNumber = 11;
    game->money = 4321;
    game->health = 37;
    placeTestTowerInSlot(4, 2, 90, 90)->killCount = 8;
    game->enemies[2].active = true;
    game->enemies[2].hp = 55;
    game->bullets[1].active = true;
    game->selectedTowerId = game->towers[4].id;
    game->waveScript.count = 3;
    game->spawners[0].active = true;
    for (const BadFile& bad : badFiles()) {
        file.write(bad.bytes);
        // Cleared for each file, so that the log can be compared as a whole below.
        game->messageLog[0] = 0;
        Game* before = (Game*)malloc(sizeof(Game));
        // A flat copy: pointers inside the game are compared as pointers, not by what they point
        // to. Freeing the copy must therefore release only this one block.
        memcpy(before, game, sizeof(Game));
        ::testing::internal::CaptureStdout();
        bool loaded = loadState(file.slot);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(loaded) << bad.name;
        EXPECT_NE(out.find(bad.reason), std::string::npos) << bad.name << ": " << out;
        EXPECT_STREQ(game->messageLog, "Failed to load state\n") << bad.name;
        // Everything but the message log and the event posting its line is
        // as it was, byte for byte.
        ASSERT_EQ(game->events.count, before->events.count + 1) << bad.name;
        EXPECT_STREQ(game->events.list[before->events.count].text, "Failed to load state") << bad.name;
        // The log and the events have been checked by now. Copying them into the snapshot leaves
        // only the parts that must not have changed for the comparison below.
        memcpy(before->messageLog, game->messageLog, sizeof(game->messageLog));
        memcpy(&before->events, &game->events, sizeof(game->events));
        // Padding bytes cause no false differences, since the snapshot was made with memcpy and
        // holds them too.
        EXPECT_EQ(memcmp(before, game, sizeof(Game)), 0) << bad.name;
        free(before);
    }
}

// Each field of the tower block at its limits is accepted and just past them
// refused with its name, by the state slots' check and the kept run's alike.
TEST_F(SavesTest, EveryTowerFieldIsCheckedAgainstItsRange) {
    // The 14 values that follow the opening tag of a block; a field added to the table has to be
    // considered here too.
    ASSERT_EQ(towerFieldCount, 14);
    for (int32_t k = 0; k < towerFieldCount; k++) {
        const TowerField& f = towerFields[k];
        SCOPED_TRACE(f.tag);
        // A flag has no value out of range, as any non-zero integer reads as true.
        if (f.type == fieldFlag) continue;
        struct Probe {
            // A double holds each int32_t and each float exactly, so one type serves both kinds of
            // field.
            double value;
            bool ok;
        };
        // An integer is tried one past its limit. A float goes 1 plus a hundredth of the range
        // past it, because a fixed small step could vanish when rounded to float. For x, from 0 to
        // 8192, that is 82.92.
        double outside = f.type == fieldFloat ? 1.0 + 0.01 * (f.high - f.low) : 1.0;
        std::vector<Probe> probes = {
            {f.low, true}, {f.high, true}, {f.low - outside, false}, {f.high + outside, false}};
        // Comparisons with NaN are false, so a check against the two limits alone could let it
        // through; it needs a probe of its own.
        if (f.type == fieldFloat) {
            probes.push_back({(double)NAN, false});
            probes.push_back({(double)INFINITY, false});
            probes.push_back({-(double)INFINITY, false});
        }
        for (const Probe& p : probes) {
            SCOPED_TRACE(p.value);
            resetGame();
            game->waveNumber = 3;
            // Starts from a valid tower, so the probed field is the only one that can be refused.
            Tower* t = placeTestTowerInSlot(5, towerFreeze, 100, 100);
            // The offset from the table leads straight to the field in the struct. All types but
            // float are written as int32_t here, the flags having been skipped above.
            uint8_t* at = (uint8_t*)t + f.offset;
            if (f.type == fieldFloat) *(float*)at = (float)p.value;
            else *(int32_t*)at = (int32_t)p.value;
            // Saving does not check ranges, so a value out of range gets into the bytes and the
            // checks below have to catch it.
            std::vector<uint8_t> bytes = saveToBytes();

            SaveReader reader;
            initSaveReader(&reader, bytes.data(), (int32_t)bytes.size());
            char reason[160] = "";
            EXPECT_EQ(checkSave(&reader, reason, sizeof reason), p.ok) << reason;
            if (!p.ok) {
                // The tower sits in slot 5 but is the first in the stream, hence number 0. The
                // space after the tag keeps x from matching a longer name.
                EXPECT_NE(std::string(reason).find(std::string("Tower 0: ") + f.tag + " "), std::string::npos)
                    << reason;
            }
            SaveWriter run;
            initSaveWriter(&run);
            // Wraps the same save bytes in a run, so both checks judge identical data.
            encodeRun(&run, bytes.data(), (int32_t)bytes.size(), 1);
            RunContents contents;
            char runReason[200] = "";
            EXPECT_EQ(decodeRun(run.buffer, run.size, &contents, runReason, sizeof runReason), p.ok)
                << runReason;
            if (!p.ok) {
                // The run's message has to contain the wording of the save check, possibly with
                // more text around it; its buffer is larger for that.
                EXPECT_NE(std::string(runReason).find(reason), std::string::npos) << runReason;
            }
            freeSaveStream(&run);
        }
    }
}

// A slot that cannot be written posts a message; the game and the file in
// the way stay as they were.
TEST_F(SavesTest, StateSlotThatCannotBeWrittenPostsAMessageAndPlayGoesOn) {
    StateFile file(924);
    // A folder where the file should go: the rename into place fails even
    // for root.
    ASSERT_EQ(mkdir(file.path.c_str(), 0755), 0);
    std::string inside = file.path + "/keep";
    // A file inside shows that the folder in the way was neither emptied nor replaced.
    writeTextOrFail(inside, "kept");
    game->money = 4321;
    game->messageLog[0] = 0;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(saveState(file.slot));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Cannot write file " + file.path), std::string::npos) << printed;
    // The save message comes first, since the stream is finished before the file is tried. The
    // wave is 0 because the game was just reset.
    EXPECT_STREQ(game->messageLog, "Game saved at wave 0!\nFailed to save state\n");
    EXPECT_EQ(readTextFile(inside.c_str()), "kept");
    // No temporary file is left beside it.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(fs::path(file.path).parent_path())) {
        // A search that starts and must match at position 0 is a test for a prefix. The folder
        // itself counts as one, so a leftover with an ending added to that name would make two.
        entries += e.path().filename().string().rfind("state924.sav", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(game->money, 4321);
    gameStep(true, 1.0f);
    // The folder has to go before the second attempt. It also cannot wait for the destructor,
    // whose remove does not delete a folder that still has a file in it.
    fs::remove_all(file.path);
    // With the way clear the same slot saves.
    EXPECT_TRUE(saveState(file.slot));
    EXPECT_EQ(file.read(), saveToBytes());
}

TEST_F(SavesTest, EveryTruncationOfAGoodFileIsRejected) {
    StateFile file(920);
    placeTestTowerInSlot(0, 1, 1, 2);
    placeTestTowerInSlot(1, 2, 3, 4);
    game->money = 2468;
    std::vector<uint8_t> good = saveToBytes();
    // Differs from the amount in the file, so a load that applied even the first few values before
    // failing would show.
    game->money = 1357;
    // Two towers make 63 + 406 = 469 bytes, so lengths 0 to 468 are tried. Even a file short by
    // one byte fails, because the end tag then lacks its zero byte.
    for (size_t length = 0; length < good.size(); length++) {
        file.write(std::vector<uint8_t>(good.begin(), good.begin() + (long)length));
        game->messageLog[0] = 0;
        ::testing::internal::CaptureStdout();
        bool loaded = loadState(file.slot);
        ::testing::internal::GetCapturedStdout();
        ASSERT_FALSE(loaded) << length;
        ASSERT_EQ(game->money, 1357) << length;
        ASSERT_TRUE(game->towers[1].active) << length;
    }
    // The whole file loads, so the rejections above come from the missing bytes and not from the
    // content.
    file.write(good);
    EXPECT_TRUE(loadState(file.slot));
    EXPECT_EQ(game->money, 2468);
}

TEST_F(SavesTest, LongestAcceptedTagHas255Characters) {
    StateFile file(921);
    std::vector<uint8_t> bytes =
        Bytes().header(4, 3, 10, 0).tag(std::string(255, 'L')).tag("All Done").data;
    file.write(bytes);
    // With its zero byte the tag takes 256 bytes, the most that is accepted. Its name is unknown,
    // so it is skipped and the load goes on to the end tag.
    EXPECT_TRUE(loadState(file.slot));
    EXPECT_EQ(game->waveNumber, 3);
    EXPECT_EQ(game->money, 10);
}

TEST_F(SavesTest, ExactlyTheTableOfTowersIsAccepted) {
    StateFile file(922);
    Bytes full;
    // The highest count that is accepted; 257 is refused among the bad files. The loop below
    // checks that the last slot is filled as well.
    full.header(4, 1, 10, 256);
    for (int i = 0; i < 256; i++) full.tower();
    full.tag("All Done");
    file.write(full.data);
    EXPECT_TRUE(loadState(file.slot));
    for (int i = 0; i < maxTowers; i++) ASSERT_TRUE(game->towers[i].active) << i;
}

TEST_F(SavesTest, MissingSlotPostsFailureAndChangesNothing) {
    StateFile file(923);  // removed on construction
    game->money = 55;
    placeTestTowerInSlot(1, 1, 5, 5);
    game->messageLog[0] = 0;
    Game* before = (Game*)malloc(sizeof(Game));
    memcpy(before, game, sizeof(Game));
    EXPECT_FALSE(loadState(file.slot));
    // A missing file gives the player the same single line as a damaged one.
    EXPECT_STREQ(game->messageLog, "Failed to load state\n");
    ASSERT_EQ(game->events.count, before->events.count + 1);
    EXPECT_STREQ(game->events.list[before->events.count].text, "Failed to load state");
    memcpy(before->messageLog, game->messageLog, sizeof(game->messageLog));
    memcpy(&before->events, &game->events, sizeof(game->events));
    // The same flat comparison as for bad files, with the log and the events already evened out.
    EXPECT_EQ(memcmp(before, game, sizeof(Game)), 0);
    free(before);
}

// The autosave, which the game wrote itself, takes the strict path: a bad
// stream there stops the program.
using SavesDeathTest = SavesTest;

TEST_F(SavesDeathTest, AutosaveOfAnotherVersionStopsTheProgram) {
    // Complete except for the version, so nothing else can cause the stop.
    std::vector<uint8_t> bytes = Bytes().header(3, 1, 1, 0).tag("All Done").data;
    // The load runs in a child process, whose standard output is pointed at the error stream
    // because only that stream is matched. The game in the parent stays as it is.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadFromBytes(bytes);
        },
        ::testing::ExitedWithCode(1), "Save too old\nAssert failed at");
}

TEST_F(SavesDeathTest, AutosaveWithTowerTagsOutOfOrderStopsTheProgram) {
    // The first two values of the block change places. Both are plain integers of equal size, so
    // only the tag names can reveal the swap.
    static const char* const swapped[] = {"Tower", "damageLevel", "type", "rateOfFireLevel",
                                          "slowLevel", "rangeLevel", "invested", "totalDamage",
                                          "killCount", "tillNextShot", "sinceLastShot", "aiType",
                                          "ignoreSlowedUnits", "x", "y"};
    std::vector<uint8_t> bytes = Bytes().header(4, 1, 1, 1).tower(swapped).tag("All Done").data;
    // Only the assert line is asked for; the names of the expected and found tags are required
    // just for state files.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadFromBytes(bytes);
        },
        ::testing::ExitedWithCode(1), "Assert failed at");
}

TEST_F(SavesDeathTest, AutosaveThatEndsEarlyStopsTheProgram) {
    // The count of 0 is satisfied, so the load runs out of bytes while looking for the end tag.
    std::vector<uint8_t> bytes = Bytes().header(4, 1, 1, 0).data;
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadFromBytes(bytes);
        },
        ::testing::ExitedWithCode(1), "Out of bytes to read");
}

TEST_F(SavesDeathTest, AutosaveWithTooManyTowersStopsBeforeOverrunningTheTable) {
    Bytes many;
    // All 300 blocks follow, so the stream does not run short and the count itself has to stop the
    // load. The table holds 256, and a load without that check would write past its end.
    many.header(4, 1, 1, 300);
    for (int i = 0; i < 300; i++) many.tower();
    many.tag("All Done");
    std::vector<uint8_t> bytes = many.data;
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadFromBytes(bytes);
        },
        ::testing::ExitedWithCode(1), "Too many towers in save: 300");
}
