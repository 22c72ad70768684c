// The difficulty choice and the run's figures without a window: what each
// difficulty starts with, the obvious first build on the real map, the
// counting through play, lost waves and resets, and both kept in the run
// file and the settings, old files still read.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "game/sim/run.h"
#include "game/sim/saves.h"
#include "game/frame.h"
#include "game/ui/messages.h"
#include "game/ui/settings.h"
#include "game/ui/ui.h"
#include "gamedefence.h"
#include "gamesetup.h"
#include "testutil.h"

namespace {

// ---- Rules -------------------------------------------------------------------------------

TEST(Difficulty, EachStartsWithItsMoneyHealthAndBounty) {
    // Both kinds of bounty are listed because only the second depends on the difficulty: bounty()
    // gives 70 in both rows, while difficultyBounty() reads game->difficulty and gives 70 on
    // Normal and 87 on Easy.
    struct Case {
        int32_t difficulty;
        int32_t money, health;
        int32_t normalBounty, bounty;  // of the first kind
    };
    // Normal is the game as it always was.
    const Case cases[] = {
        {difficultyNormal, 1000, 100, 70, 70},
        {difficultyEasy, 1500, 200, 70, 87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        startHeadlessGame();
        // The difficulty has to be set before the reset, since resetGame() hands out money and
        // health by it. In the other order the Easy row would still have Normal's 1000 and 100.
        game->difficulty = c.difficulty;
        resetGame();
        EXPECT_EQ(game->money, c.money);
        EXPECT_EQ(game->health, c.health);
        EXPECT_EQ(bounty(enemyNormal), c.normalBounty);
        EXPECT_EQ(difficultyBounty(enemyNormal), c.bounty);
        // A kill pays the difficulty's bounty.
        Enemy* e = placeEnemy(enemyNormal, 300, 176);
        // The shot does exactly the enemy's remaining health, so one hit kills. Tower id and slot
        // are -1 and match no tower, so the hit changes the money by the bounty alone.
        Bullet shot = {};
        shot.damage = e->hp;
        shot.towerId = -1;
        shot.towerSlot = -1;
        int32_t before = game->money;
        hitEnemy(e, &shot);
        EXPECT_EQ(game->money - before, c.bounty);
        // A lost wave's load starts from the difficulty's health again.
        gameStep(true, 1.0f);
        // checkHealth() loads the autosave, and the step above has just written it: with wave 0 on
        // an empty field that step saves and builds wave 1. The load must also leave the
        // difficulty alone, or the health would come back as the other row's.
        game->health = 0;
        checkHealth();
        EXPECT_EQ(game->health, c.health);
        EXPECT_EQ(game->difficulty, c.difficulty);
    }
}

// ---- The obvious first build -------------------------------------------------------------

struct OpeningResult {
    // How the opening ended: copies taken when play stops, so a second playOpening() on the same
    // global game can't change an earlier result.
    int32_t lostWaves;
    int32_t wave;
    int32_t health;
    RunStats stats;
    // Summed over the towers still standing at the end, as a second count to hold against the
    // run's own figures.
    int32_t towerDamage, towerKills;
};

// Two Rapid and a Bomb, all 1000 gold of Normal, then wave 1 played at x1
// without another action.
OpeningResult playOpening(int32_t difficulty, const DefenceAction* opening) {
    // The game must exist before its difficulty can be written, and the difficulty must be set
    // before start(). Setting actionCount to 0 drops whatever start() has planned, so the three
    // given actions are the whole build. On Easy that leaves 500 of the 1500 gold unspent.
    DefencePlayer player;
    if (!game) createGame();
    game->difficulty = difficulty;
    player.start(1.0f);
    player.actionCount = 0;
    for (int32_t i = 0; i < 3; i++) player.actions[player.actionCount++] = opening[i];
    int32_t frames = 0;
    // Play ends at the first lost wave, when wave 2 is built, or after 60 * 300 = 18000 frames,
    // five minutes at 60 frames a second. The last limit keeps a wave that neither ends nor is
    // lost from hanging the test.
    while (player.lostWaves == 0 && game->waveNumber < 2 && frames < 60 * 300) {
        player.frame();
        frames++;
    }
    OpeningResult r = {player.lostWaves, game->waveNumber, game->health, game->stats, 0, 0};
    for (const Tower& t : game->towers) {
        if (!t.active) continue;
        r.towerDamage += t.totalDamage;
        r.towerKills += t.killCount;
    }
    // If one of the three cells refused its tower, the result would tell nothing about this
    // opening, so a missing tower fails here and not just as an odd outcome later.
    EXPECT_EQ(player.placedCount, 3);
    printf("%s: lost %d, wave %d, health %d, kills %d, damage %d, %d frames\n", difficultyRules[difficulty].name,
           r.lostWaves, r.wave, r.health, r.stats.kills, r.stats.damageDealt, frames);
    return r;
}

// Where a newcomer puts them: between the two legs running side by side on
// the left, or between the top legs.
const DefenceAction openings[][3] = {
    {{towerRapid, 12, 8}, {towerRapid, 12, 10}, {towerBomb, 12, 13}},
    {{towerRapid, 13, 3}, {towerRapid, 15, 3}, {towerBomb, 14, 3}},
};

TEST(Difficulty, TheObviousOpeningLosesWaveOneOnNormalAndClearsItOnEasy) {
  for (const auto& opening : openings) {
    // Names the opening in a failure by the cell of its first tower: column 12 and row 8 give
    // 1208, column 13 and row 3 give 1303.
    SCOPED_TRACE(opening[0].column * 100 + opening[0].row);
    OpeningResult normal = playOpening(difficultyNormal, opening);
    EXPECT_EQ(normal.lostWaves, 1);
    // The replay of wave 1 kept the run's figures of the lost attempt.
    EXPECT_EQ(normal.stats.towersBuilt, 3);
    // Wave 0 making way for wave 1 doesn't count as a cleared wave, so a run that loses wave 1
    // still stands at 0.
    EXPECT_EQ(normal.stats.wavesCleared, 0);
    EXPECT_GT(normal.stats.damageDealt, 0);

    OpeningResult easy = playOpening(difficultyEasy, opening);
    EXPECT_EQ(easy.lostWaves, 0);
    // The loop in playOpening() stops as soon as wave 2 is built, which is also the moment wave 1
    // counts as cleared: hence wave 2 with wavesCleared at 1.
    EXPECT_EQ(easy.wave, 2);
    EXPECT_GT(easy.health, 0);
    EXPECT_EQ(easy.stats.wavesCleared, 1);
    EXPECT_EQ(easy.stats.towersBuilt, 3);
    // The run counts what its towers count.
    EXPECT_EQ(easy.stats.damageDealt, easy.towerDamage);
    EXPECT_EQ(easy.stats.kills, easy.towerKills);
    // Wave 1 took longer than a minute of play.
    EXPECT_GT(easy.stats.framesPlayed, 60 * 60);
  }
}

// ---- Counting ----------------------------------------------------------------------------

TEST(Difficulty, FramesPlayedLeaveOutTheTitlePausesAndTheWin) {
    startHeadlessGame();
    // startHeadlessGame() leaves the game at its title, with playing false, so this frame runs its
    // step but isn't counted.
    simulateFrame();
    EXPECT_EQ(game->stats.framesPlayed, 0);  // the title
    game->playing = true;
    for (int32_t i = 0; i < 30; i++) simulateFrame();
    EXPECT_EQ(game->stats.framesPlayed, 30);
    game->paused = true;
    for (int32_t i = 0; i < 30; i++) simulateFrame();
    EXPECT_EQ(game->stats.framesPlayed, 30);
    game->paused = false;
    // The count stops on the wave number alone here: playing is still true and the pause is off.
    game->waveNumber = wonWave;
    simulateFrame();
    EXPECT_EQ(game->stats.framesPlayed, 30);
    // A new game counts from zero; a count stops at its top.
    resetGame();
    EXPECT_EQ(game->stats.framesPlayed, 0);
    // One below the top plus 5 would end 4 past it. addRunStat() holds the figure at runStatMax,
    // so a very long run can't overflow it.
    game->stats.kills = runStatMax - 1;
    addRunStat(&game->stats.kills, 5);
    EXPECT_EQ(game->stats.kills, runStatMax);
}

TEST(Difficulty, TheSummaryReadsTheRunsFigures) {
    // The figures stand in the order cleared, built, damage, kills, frames. The time is 60 frames
    // for each of 3600 + 120 + 5 = 3725 seconds, or 223500 frames, which reads as 1:02:05 with
    // minutes and seconds filled to two digits.
    RunStats stats = {15, 23, 123456, 789, 60 * (3600 + 2 * 60 + 5)};
    char lines[runSummaryLines][48];
    runSummary(&stats, difficultyEasy, lines);
    EXPECT_STREQ(lines[0], "Difficulty: Easy");
    EXPECT_STREQ(lines[1], "Waves cleared: 15");
    EXPECT_STREQ(lines[2], "Towers built: 23");
    EXPECT_STREQ(lines[3], "Damage dealt: 123456");
    EXPECT_STREQ(lines[4], "Kills: 789");
    EXPECT_STREQ(lines[5], "Time played: 1:02:05");
    // 7 is no difficulty. The summary falls back to Normal, so a bad number can't index past the
    // table of names.
    runSummary(&stats, 7, lines);
    EXPECT_STREQ(lines[0], "Difficulty: Normal");
}

// ---- The kept run ------------------------------------------------------------------------

class KeptRunFields : public ::testing::Test {
protected:
    std::string root;

    // Both folders are pointed into a fresh temporary directory, so the test neither reads nor
    // overwrites a player's own run and settings. The kept run is global and outlives a test, so
    // what an earlier one left is forgotten here.
    void SetUp() override {
        root = makeTempDir();
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        startHeadlessGame();
        forgetKeptRun();
    }
    void TearDown() override {
        forgetKeptRun();
        openKeptRun(nullptr);
        openSettings(nullptr);
        // The settings are global too, and a difficulty left in them would reach the tests that
        // follow.
        settings = defaultSettings;
    }
    std::string runPath() const { return root + "/data/brewfen/run.sav"; }

    // A game of Easy at wave 4 with its autosave of wave 3.
    void playIntoWaveFour() {
        // With wave 3 set and no enemies about, the step takes wave 3 as cleared, saves it and
        // builds wave 4. Money and tower come before the step so that the autosave holds them.
        game->difficulty = difficultyEasy;
        resetGame();
        game->playing = true;
        game->character = 1;
        game->waveNumber = 3;
        game->money = 2345;
        placeTestTower(towerRapid, 112, 304);
        gameStep(true, 1.0f);
        ASSERT_EQ(game->waveNumber, 4);
        // Written after the autosave was made. Finding these figures again after a load therefore
        // shows that they are kept beside the save and not inside it.
        game->stats = {3, 7, 4321, 55, 9000};
    }

    // Takes the length from the writer, since a save is binary and may hold zero bytes, and
    // copies, so the writer can be freed afterwards.
    std::string bytesOf(const SaveWriter& w) { return std::string((const char*)w.buffer, (size_t)w.size); }
};

TEST_F(KeptRunFields, AContinuedRunKeepsItsDifficultyAndGoesOnCounting) {
    playIntoWaveFour();
    // mkdir() makes one level at a time, so the outer folder comes first.
    mkdir((root + "/data").c_str(), 0700);
    mkdir((root + "/data/brewfen").c_str(), 0700);
    openKeptRun(runPath().c_str());
    closeKeptRun();

    // A fresh game is back at Normal, checked on the next line. The Easy found further down can
    // then have come from the file alone.
    startHeadlessGame();
    ASSERT_EQ(game->difficulty, difficultyNormal);
    openKeptRun(runPath().c_str());
    ASSERT_TRUE(keptRun.offered) << keptRun.problem;
    EXPECT_EQ(keptRun.contents.difficulty, difficultyEasy);
    ASSERT_TRUE(continueKeptRun());
    EXPECT_EQ(game->difficulty, difficultyEasy);
    EXPECT_EQ(game->health, 200);
    EXPECT_EQ(game->money, 2345);
    EXPECT_EQ(game->stats.wavesCleared, 3);
    EXPECT_EQ(game->stats.towersBuilt, 7);
    EXPECT_EQ(game->stats.damageDealt, 4321);
    EXPECT_EQ(game->stats.kills, 55);
    EXPECT_EQ(game->stats.framesPlayed, 9000);
    // The count moves on from 9000, which also shows that continuing leaves the game playing: a
    // frame at the title would not be counted.
    simulateFrame();
    EXPECT_EQ(game->stats.framesPlayed, 9001);
}

TEST_F(KeptRunFields, OldRunFilesLoadAsNormalCountedFromZero) {
    playIntoWaveFour();
    SaveWriter file;
    initSaveWriter(&file);
    // As the first kept runs were written: no optional tags.
    encodeRun(&file, game->lastSave.buffer, game->lastSave.size, 1);
    RunContents contents;
    char reason[200];
    ASSERT_TRUE(decodeRun(file.buffer, file.size, &contents, reason, sizeof reason)) << reason;
    // The game that was saved was an Easy one, but nothing in this file says so. A missing tag
    // gives the default, and that is Normal with all figures at zero.
    EXPECT_EQ(contents.difficulty, difficultyNormal);
    EXPECT_EQ(contents.stats.kills, 0);
    EXPECT_EQ(contents.stats.framesPlayed, 0);
    // The run had already reached wave 4. What is kept is the autosave made when wave 3 was
    // cleared.
    EXPECT_EQ(contents.savedWave, 3);
    freeSaveStream(&file);
}

TEST_F(KeptRunFields, TheOptionalTagsAreCheckedLikeEveryOtherValue) {
    playIntoWaveFour();
    std::string save((const char*)game->lastSave.buffer, (size_t)game->lastSave.size);
    // Builds the bytes of one optional field, a tag followed by its number. Joining several gives
    // any order, repetition or cut that encodeRun() itself would not write.
    auto tagged = [](const char* tag, int32_t value) {
        SaveWriter w;
        initSaveWriter(&w);
        writeTag(&w, tag);
        writeInt(&w, value);
        std::string out((const char*)w.buffer, (size_t)w.size);
        freeSaveStream(&w);
        return out;
    };
    SaveWriter head;
    initSaveWriter(&head);
    // Without a save to wrap, this gives the header alone. The optional fields belong between
    // header and save, so the cases are put together as header + fields + save.
    encodeRun(&head, nullptr, 0, 1);
    std::string header = bytesOf(head);
    freeSaveStream(&head);

    struct Case {
        std::string fields;
        bool ok;
        const char* reason;  // a part of the refusal
        int32_t difficulty;
    };
    // The edges are tried on both sides: Difficulty takes 0 and 1 but not -1 or 2, and a figure
    // takes 1 << 30 but not one more. Fields may come in any order, as Kills before Difficulty
    // shows, but not twice.
    const Case cases[] = {
        {"", true, "", difficultyNormal},
        {tagged("Difficulty", 1), true, "", difficultyEasy},
        {tagged("Kills", 3) + tagged("Difficulty", 1), true, "", difficultyEasy},
        {tagged("Difficulty", 2), false, "Difficulty 2 is outside 0 to 1", 0},
        {tagged("Difficulty", -1), false, "Difficulty -1", 0},
        {tagged("Kills", -5), false, "Kills -5", 0},
        {tagged("Waves Cleared", 16), false, "Waves Cleared 16", 0},
        {tagged("Frames Played", 1 << 30) , true, "", difficultyNormal},
        {tagged("Damage Dealt", (1 << 30) + 1), false, "Damage Dealt", 0},
        {tagged("Difficulty", 1) + tagged("Difficulty", 0), false, "given twice", 0},
        // A tag the game never writes is no save either.
        {tagged("Luck", 1), false, "game save", 0},
        // Cut inside a value.
        {tagged("Difficulty", 1).substr(0, 12), false, "", 0},
    };
    for (const Case& c : cases) {
        std::string bytes = header + c.fields + save;
        SCOPED_TRACE(c.reason);
        RunContents contents;
        char reason[200] = "";
        bool ok = decodeRun((const uint8_t*)bytes.data(), (int32_t)bytes.size(), &contents, reason, sizeof reason);
        EXPECT_EQ(ok, c.ok) << reason;
        if (ok) {
            EXPECT_EQ(contents.difficulty, c.difficulty);
        } else {
            // An empty reason is found in every string, so the case that is cut short asks for a
            // refusal and leaves its wording open.
            EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << reason;
        }
    }
}

// ---- Settings ----------------------------------------------------------------------------

TEST(DifficultySetting, TheLastChoiceIsKeptAndChecked) {
    struct Case {
        const char* text;
        bool ok;
        int32_t difficulty;
    };
    // The file keeps the difficulty by name, spelled exactly: the number 1 is refused although it
    // is Easy's value, and so is a small letter. After a refusal the settings still hold the
    // default, Normal.
    const Case cases[] = {
        {"musicVolume 0.5\n", true, difficultyNormal},  // a file of before: Normal
        {"difficulty Easy\n", true, difficultyEasy},
        {"difficulty Normal\n", true, difficultyNormal},
        {"difficulty Hard\n", false, difficultyNormal},
        {"difficulty 1\n", false, difficultyNormal},
        {"difficulty easy\n", false, difficultyNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Settings s = defaultSettings;
        char reason[160] = "";
        EXPECT_EQ(parseSettings(c.text, &s, reason, sizeof reason), c.ok) << reason;
        EXPECT_EQ(s.difficulty, c.difficulty);
        if (!c.ok) {
            EXPECT_STREQ(reason, "line 1: difficulty is not Normal or Easy");
        }
    }
    Settings easy = defaultSettings;
    easy.difficulty = difficultyEasy;
    char text[512];
    formatSettings(&easy, text, sizeof text);
    // The newlines on both sides ask for a whole line of its own, not a match inside a longer one.
    EXPECT_NE(std::string(text).find("\ndifficulty Easy\n"), std::string::npos) << text;
    // Reading back starts from the defaults, which say Normal, so Easy must come from the text.
    Settings back = defaultSettings;
    char reason[160] = "";
    ASSERT_TRUE(parseSettings(text, &back, reason, sizeof reason)) << reason;
    EXPECT_EQ(back.difficulty, difficultyEasy);
}

// "Play" starts the chosen difficulty's game; Normal leaves the waiting game as it is.
TEST(DifficultySetting, PlayStartsTheChosenDifficulty) {
    struct Case {
        int32_t chosen;
        int32_t money, health;
        bool sameGame;
    };
    const Case cases[] = {{difficultyNormal, 1000, 100, true}, {difficultyEasy, 1500, 200, false}};
    // The board tells of wave 1 once, whichever game is played.
    auto waveOneLines = [] {
        // The whole line has to match, so "Wave 10" would not be counted as wave 1.
        int32_t n = 0;
        for (int32_t i = 0; i < messageBoard.count; i++) n += strcmp(messageBoard.lines[i], "Wave 1") == 0;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        startHeadlessGame();
        // The board is global and isn't part of the game record, so lines from the case before
        // would be counted again.
        memset(&messageBoard, 0, sizeof messageBoard);
        gameStep(true, 0.0f);  // the title's wave 1
        drainEvents();
        ASSERT_EQ(game->waveNumber, 1);
        EXPECT_EQ(waveOneLines(), 1);
        // Taken after the title's step, so a changed number can only come from startPlay(). Easy
        // has to reset to give 1500 and 200, and that moves the revision on. Normal already has
        // its 1000 and 100 and keeps the game that waits.
        uint32_t revision = game->mapRevision;
        settings.difficulty = c.chosen;
        startPlay();
        EXPECT_TRUE(game->playing);
        EXPECT_EQ(game->difficulty, c.chosen);
        EXPECT_EQ(game->money, c.money);
        EXPECT_EQ(game->health, c.health);
        EXPECT_EQ(game->mapRevision == revision, c.sameGame);
        // The first step of play builds wave 1, whose autosave holds the money.
        gameStep(true, 1.0f);
        drainEvents();
        EXPECT_EQ(game->waveNumber, 1);
        EXPECT_EQ(waveOneLines(), 1);
        // With the money spoiled first, the right amount can only come back from the autosave. On
        // Easy this proves that the save is the new game's with 1500, and not the one made at the
        // title with 1000.
        game->money = 1;
        game->health = 0;
        checkHealth();
        EXPECT_EQ(game->money, c.money);
    }
    settings = defaultSettings;
}

}  // namespace
