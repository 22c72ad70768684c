// What tells the player what happened, without a window: the log lines of
// a wave's start, clear and loss, the refusal texts, the message board that
// shows the newest lines, and the pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ui/messages.h"
#include "game/ui/panels.h"
#include "game/ui/ui.h"
#include "game/view/screens.h"
#include "gamesetup.h"

namespace {

std::vector<std::string> logLines() {
    std::vector<std::string> out;
    std::string log = game->messageLog;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        out.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> boardLines() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < messageBoard.count; i++) out.push_back(messageBoard.lines[i]);
    return out;
}

using Lines = std::vector<std::string>;

class PlayAids : public ::testing::Test {
protected:
    void SetUp() override {
        startHeadlessGame();
        game->playing = true;
        gameStep(true, 1.0f);  // wave 0 ends, wave 1 is built
        game->messageLog[0] = 0;
        memset(&messageBoard, 0, sizeof messageBoard);
    }

    // The script used up with nothing on the path: the next step ends the wave.
    void finishScript() {
        game->waveStepPos = game->waveScript.count;
        memset(game->spawners, 0, sizeof game->spawners);
        memset(game->enemies, 0, sizeof game->enemies);
    }
};

// ---- Log lines of the waves ---------------------------------------------------------------

TEST_F(PlayAids, WaveStartClearAndLossAreLogged) {
    finishScript();
    gameStep(true, 1.0f);
    ASSERT_EQ(game->waveNumber, 2);
    EXPECT_EQ(logLines(), (Lines{"Wave 1 cleared", "Game saved at wave 1!", "Wave 2"}));

    // Lost: the line comes before the load's own line, and the wave that
    // starts again is not reported as a cleared one.
    game->messageLog[0] = 0;
    game->health = 0;
    simulateFrame();
    EXPECT_EQ(game->waveNumber, 1);
    EXPECT_EQ(logLines(), (Lines{"Wave 2 lost: replaying it from its start", "Game loaded at wave 2!"}));
    game->messageLog[0] = 0;
    simulateFrame();
    EXPECT_EQ(game->waveNumber, 2);
    EXPECT_EQ(logLines(), (Lines{"Game saved at wave 1!", "Wave 2"}));

    // The next real clear is reported again.
    game->messageLog[0] = 0;
    finishScript();
    gameStep(true, 1.0f);
    EXPECT_EQ(logLines(), (Lines{"Wave 2 cleared", "Game saved at wave 2!", "Wave 3"}));
}

TEST_F(PlayAids, TheLastClearIsLoggedWithoutAWaveSixteen) {
    game->waveNumber = 15;
    finishScript();
    gameStep(true, 1.0f);
    ASSERT_EQ(game->waveNumber, 16);
    EXPECT_EQ(logLines(), (Lines{"Wave 15 cleared", "Game saved at wave 15!"}));
}

TEST_F(PlayAids, RestartAndReloadStartTheirWaveWithoutAClear) {
    struct Case {
        const char* name;
        void (*act)();
        Lines expected;
    };
    const Case cases[] = {
        {"restart", [] { resetGame(); }, {"Game saved at wave 0!", "Wave 1"}},
        {"load last save", [] { reloadLastSave(); }, {"Game loaded at wave 1!", "Game saved at wave 0!", "Wave 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->messageLog[0] = 0;
        c.act();
        gameStep(true, 1.0f);
        EXPECT_EQ(game->waveNumber, 1);
        EXPECT_EQ(logLines(), c.expected);
    }
}

// ---- Refusals -----------------------------------------------------------------------------

TEST_F(PlayAids, RefusedClicksSayWhy) {
    // Row 5 is the path on the test map; the cell at (1, 2) is buildable.
    const int32_t freeX = 48, freeY = 80, pathX = 48, pathY = 176;
    struct Case {
        const char* name;
        int32_t buildType;
        int32_t money;
        bool selectTower;  // a tower is selected before the click
        bool onTower;      // the click lands on that tower
        int32_t x, y;
        bool playing;
        const char* logged;  // nullptr: nothing
        int32_t sound;
        int32_t towersAfter;
    };
    const Case cases[] = {
        {"no money for the tower", towerFreeze, 499, false, false, freeX, freeY, true, "Not enough money",
         soundCantUpgrade, 1},
        {"a cell of the path", towerRapid, 1000, false, false, pathX, pathY, true, "Can't build here",
         soundCantPlace, 1},
        {"no kind chosen", 0, 1000, false, false, freeX, freeY, true, "Choose a tower in Build first",
         soundCantPlace, 1},
        // Clearing a selection or choosing a tower is no refusal to read.
        {"a click that clears the selection", 0, 1000, true, false, freeX, freeY, true, nullptr, soundCantPlace, 1},
        {"a click on a tower while placing", towerRapid, 1000, false, true, 0, 0, true, nullptr, soundCantPlace, 1},
        {"a click on the title", 0, 1000, false, false, freeX, freeY, false, nullptr, soundCantPlace, 1},
        {"a tower bought", towerRapid, 1000, false, false, freeX, freeY, true, nullptr, soundPlaceTower, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startHeadlessGame();
        game->playing = c.playing;
        Tower* standing = placeTestTower(towerRapid, 304, 304);
        game->selectedTowerId = c.selectTower ? standing->id : -1;
        game->buildType = c.buildType;
        game->money = c.money;
        game->messageLog[0] = 0;
        memset(game->soundRequests, 0, sizeof game->soundRequests);
        if (c.onTower) clickAt(304, 304);
        else clickAt(c.x, c.y);
        pointerStage(true, platPointer());
        EXPECT_STREQ(game->messageLog, c.logged ? (std::string(c.logged) + "\n").c_str() : "");
        EXPECT_EQ(soundsAsked(c.sound), 1);
        EXPECT_EQ(activeTowers(), c.towersAfter);
    }
}

TEST_F(PlayAids, OnlyTheLeftButtonBuildsOrSelectsAndAnyOtherPutsTheTowerBack) {
    const int32_t freeX = 48, freeY = 80;
    struct Case {
        const char* name;
        int32_t button;  // 0: as the headless clicks, no button named
        int32_t buildType;
        bool onTower;
        int32_t towersAfter;
        int32_t buildTypeAfter;
        bool selectedAfter;
    };
    const Case cases[] = {
        {"left click builds", 1, towerRapid, false, 2, towerRapid, true},
        {"unnamed click builds", 0, towerRapid, false, 2, towerRapid, true},
        {"right click puts the tower back", 3, towerRapid, false, 1, 0, false},
        {"middle click puts the tower back", 2, towerBomb, false, 1, 0, false},
        {"right click on a tower selects nothing", 3, 0, true, 1, 0, false},
        {"left click on a tower selects it", 1, 0, true, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startHeadlessGame();
        game->playing = true;
        placeTestTower(towerRapid, 304, 304);
        game->selectedTowerId = -1;
        game->buildType = c.buildType;
        game->money = 1000;
        game->messageLog[0] = 0;
        if (c.onTower) clickAt(304, 304);
        else clickAt(freeX, freeY);
        plat->mouseButton = c.button;
        pointerStage(true, platPointer());
        plat->mouseButton = 0;
        EXPECT_EQ(activeTowers(), c.towersAfter);
        EXPECT_EQ(game->buildType, c.buildTypeAfter);
        EXPECT_EQ(findTower(game->selectedTowerId) != nullptr, c.selectedAfter);
        // Putting a tower back is no refusal.
        if (c.button > 1) {
            EXPECT_STREQ(game->messageLog, "");
        }
    }
}

TEST_F(PlayAids, PreviewIsRedWhereverAClickWouldBeRefused) {
    struct Case {
        const char* name;
        int32_t x, y;
        int32_t money;
        bool placeable;
    };
    const Case cases[] = {
        {"a free cell", 48, 80, 1000, true},
        {"an occupied cell", 304, 304, 1000, false},
        {"a cell of the path", 48, 176, 1000, false},
        {"too little money", 48, 80, 249, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startHeadlessGame();
        game->playing = true;
        placeTestTower(towerRapid, 304, 304);
        game->buildType = towerRapid;
        game->money = c.money;
        plat->mouseX = c.x;
        plat->mouseY = c.y;
        plat->mouseClicked = false;
        pointerStage(true, platPointer());
        EXPECT_EQ(game->preview.kind, towerRapid);
        EXPECT_EQ(game->preview.placeable, c.placeable);
    }
}

TEST_F(PlayAids, UpgradeRefusalsKeepTheirTexts) {
    Tower* t = placeTestTower(towerRapid, 304, 304);
    game->money = 0;
    const struct {
        int32_t track;
        const char* logged;
    } cases[] = {{trackDamage, "Can't afford\n"}, {trackRateOfFire, "Can't afford\n"}, {trackRange, "Can't afford\n"}};
    for (const auto& c : cases) {
        game->messageLog[0] = 0;
        buyUpgrade(t, c.track);
        EXPECT_STREQ(game->messageLog, c.logged) << c.track;
    }
}

// ---- The board ---------------------------------------------------------------------------

// A line logged and handed to the board the way the frame hands it on.
static void postLine(const char* text) {
    logMessage(text);
    drainEvents();
}

TEST_F(PlayAids, BoardKeepsTheNewestLinesAsOneLineEach) {
    for (int32_t i = 1; i <= boardLineCount + 2; i++) postLine(("line " + std::to_string(i)).c_str());
    Lines expected;
    for (int32_t i = 3; i <= boardLineCount + 2; i++) expected.push_back("line " + std::to_string(i));
    EXPECT_EQ(boardLines(), expected);

    // A line feed inside a message, as the catalog line carries, is no second line.
    postLine("Catalog x has been reloaded\n");
    EXPECT_EQ(boardLines().back(), "Catalog x has been reloaded");
    // A line longer than the board's is cut, never overrun.
    std::string longLine(500, 'x');
    postLine(longLine.c_str());
    EXPECT_EQ(boardLines().back(), std::string(boardLineSize - 1, 'x'));
}

TEST_F(PlayAids, TheSameRefusalAgainShowsOnceWithItsTimeStartedAfresh) {
    memset(&messageBoard, 0, sizeof messageBoard);
    postLine("Can't build here");
    ageMessages(3.0f);
    postLine("Can't build here");
    ASSERT_EQ(messageBoard.count, 1);
    EXPECT_FLOAT_EQ(messageBoard.ages[0], 0.0f);
    // Another line in between shows both again.
    postLine("Not enough money");
    postLine("Can't build here");
    EXPECT_EQ(boardLines(), (Lines{"Can't build here", "Not enough money", "Can't build here"}));
}

TEST_F(PlayAids, LinesShowForFourSecondsAndFadeOverTheNext) {
    const struct {
        float age, alpha;
    } rows[] = {{0.0f, 1.0f}, {3.9f, 1.0f}, {4.0f, 1.0f}, {4.25f, 0.75f}, {4.5f, 0.5f}, {5.0f, 0.0f}, {60.0f, 0.0f}};
    for (const auto& r : rows) EXPECT_NEAR(messageAlpha(r.age), r.alpha, 1e-5f) << r.age;

    memset(&messageBoard, 0, sizeof messageBoard);
    postLine("first");
    ageMessages(4.5f);
    postLine("second");
    EXPECT_EQ(visibleMessages(), 2);
    ageMessages(0.6f);
    EXPECT_EQ(visibleMessages(), 1);
    ageMessages(5.0f);
    EXPECT_EQ(visibleMessages(), 0);
}

// ---- Pause --------------------------------------------------------------------------------

TEST_F(PlayAids, PauseRunsNoStepsAndASpeedChoiceGoesOn) {
    panels = initialPanels;
    Enemy* e = placeEnemy(enemyNormal, 100, 176);
    Tower* t = placeTestTower(towerRapid, 112, 240);
    simulateFrame();
    float x = e->x;
    int32_t steps = game->stepCounter;
    float simTime = game->simTime;
    float waveTime = game->waveTime;
    float realTime = game->realTime;
    float reload = t->tillNextShot;
    float wait = game->waveScript.steps[0].seconds;

    togglePause();
    ASSERT_TRUE(game->paused);
    game->speedFactor = 10.0f;
    for (int32_t i = 0; i < 30; i++) simulateFrame();
    EXPECT_EQ(game->stepCount, 0);
    EXPECT_EQ(game->stepCounter, steps);
    EXPECT_EQ(game->simTime, simTime);
    EXPECT_EQ(game->waveTime, waveTime);
    EXPECT_EQ(e->x, x);
    EXPECT_EQ(t->tillNextShot, reload);
    EXPECT_EQ(game->waveScript.steps[0].seconds, wait);
    // The real-time clock of the windows goes on.
    EXPECT_GT(game->realTime, realTime + 0.4f);

    // Even with health gone, a paused game reloads nothing.
    game->health = 0;
    simulateFrame();
    EXPECT_EQ(game->health, 0);
    game->health = 100;

    // Any speed button, the one already chosen too, goes on at its speed.
    chooseSpeed(panels.speedChoice);
    EXPECT_FALSE(game->paused);
    simulateFrame();
    EXPECT_EQ(game->stepCounter, steps + 10);
    EXPECT_GT(e->x, x);

    togglePause();
    chooseSpeed(1);
    EXPECT_FALSE(game->paused);
    EXPECT_EQ(panels.speedChoice, 1);
    panels = initialPanels;
}

TEST_F(PlayAids, PAgainGoesOnAndThereIsNoPauseOnTheTitle) {
    togglePause();
    togglePause();
    EXPECT_FALSE(game->paused);
    int32_t steps = game->stepCounter;
    simulateFrame();
    EXPECT_EQ(game->stepCounter, steps + 1);

    game->playing = false;
    togglePause();
    EXPECT_FALSE(game->paused);
}

TEST_F(PlayAids, LosingFocusPausesPlayButNotTheTitle) {
    const struct {
        bool playing;
        bool pausedAfter;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        game->playing = c.playing;
        game->paused = false;
        plat->focusLostNow = true;
        int32_t steps = game->stepCounter;
        simulateFrame();
        plat->focusLostNow = false;
        EXPECT_EQ(game->paused, c.pausedAfter) << c.playing;
        EXPECT_EQ(game->stepCounter, steps + (c.pausedAfter ? 0 : 1)) << c.playing;
    }
    game->playing = true;
    game->paused = false;
}

TEST_F(PlayAids, AMapClickWhilePausedSaysWhyNothingHappens) {
    struct Case {
        const char* name;
        int32_t button;
        bool overGui;
        const char* logged;
    };
    const Case cases[] = {
        {"left click on the map", 1, false, "Paused: press P to build or select\n"},
        {"click over a window", 1, true, ""},
        {"right click", 3, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->buildType = towerRapid;
        game->money = 1000;
        togglePause();
        ASSERT_TRUE(game->paused);
        game->messageLog[0] = 0;
        int32_t towers = activeTowers();
        clickAt(48, 80);
        plat->mouseButton = c.button;
        plat->mouseOverGui = c.overGui;
        simulateFrame();
        EXPECT_STREQ(game->messageLog, c.logged);
        EXPECT_EQ(activeTowers(), towers);
        plat->mouseClicked = false;
        plat->mouseButton = 0;
        plat->mouseOverGui = false;
        togglePause();
    }
}

TEST(JumpScare, ShadeChangesAtMostThreeTimesASecondAtAnyFrameRate) {
    const double frameRates[] = {10.0, 20.0, 30.0, 60.0, 144.0};
    for (double rate : frameRates) {
        int64_t last = -1;
        int32_t changes = 0;
        int32_t changesInFirstSecond = 0;
        const int32_t frames = (int32_t)(rate * 3.0);
        for (int32_t i = 0; i < frames; i++) {
            bool changed = jumpScareNewShade((double)i / rate, &last);
            changes += changed;
            if (i < (int32_t)rate) changesInFirstSecond += changed;
        }
        // The first frame shows a shade; it still changes, only slower.
        EXPECT_EQ(changesInFirstSecond, 3) << rate;
        EXPECT_EQ(changes, 9) << rate;
    }
}

// ---- The wait after a lost wave -----------------------------------------------------------

TEST_F(PlayAids, ALostWaveIsBuiltAgainThenWaitsPausedUntilThePlayerPlaysOn) {
    struct Case {
        const char* name;
        void (*playOnBy)();
    };
    const Case cases[] = {
        {"P", [] { togglePause(); }},
        {"a speed button", [] { chooseSpeed(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        panels = initialPanels;
        finishScript();
        gameStep(true, 1.0f);  // wave 1 cleared: autosave, wave 2 built
        ASSERT_EQ(game->waveNumber, 2);
        int32_t money = game->money;
        placeTestTower(towerRapid, 112, 240);
        game->money -= 250;
        game->speedFactor = 10.0f;

        // The loss frame reloads as ever: nothing waits yet.
        game->health = 0;
        simulateFrame();
        EXPECT_EQ(game->waveNumber, 1);
        EXPECT_EQ(game->lostWave, 2);
        EXPECT_FALSE(game->paused);
        EXPECT_EQ(activeTowers(), 0);
        EXPECT_EQ(game->money, money);

        // The next frame's steps build the wave again, then the game waits.
        simulateFrame();
        EXPECT_EQ(game->waveNumber, 2);
        EXPECT_TRUE(game->paused);
        EXPECT_EQ(game->lostWave, 2);
        int32_t steps = game->stepCounter;
        float wait = game->waveScript.steps[0].seconds;
        EXPECT_GT(wait, 4.8f);
        for (int32_t i = 0; i < 20; i++) simulateFrame();
        EXPECT_EQ(game->stepCounter, steps);
        EXPECT_EQ(game->waveScript.steps[0].seconds, wait);
        EXPECT_EQ(game->health, 100);
        char outlook[320];
        waveOutlookText(outlook, sizeof outlook);
        EXPECT_EQ(std::string(outlook).rfind("Wave 2 in 1 s: 10 Normal", 0), 0u) << outlook;

        c.playOnBy();
        EXPECT_FALSE(game->paused);
        EXPECT_EQ(game->lostWave, 0);
        simulateFrame();
        EXPECT_EQ(game->stepCounter, steps + 10);
        // Played on for good: later frames do not stop again.
        simulateFrame();
        EXPECT_FALSE(game->paused);
        EXPECT_EQ(game->stepCounter, steps + 20);
    }
    panels = initialPanels;
}

TEST_F(PlayAids, OnlyALostWaveWaitsAndARestartEndsTheWait) {
    finishScript();
    gameStep(true, 1.0f);
    // "Load last save" of the debug window reloads without waiting.
    reloadLastSave();
    simulateFrame();
    simulateFrame();
    EXPECT_FALSE(game->paused);
    EXPECT_EQ(game->lostWave, 0);

    game->health = -3;
    simulateFrame();
    simulateFrame();
    ASSERT_TRUE(game->paused);
    ASSERT_EQ(game->lostWave, 2);
    resetGame();
    EXPECT_FALSE(game->paused);
    EXPECT_EQ(game->lostWave, 0);
}

TEST_F(PlayAids, RestartAndLoadsEndThePause) {
    togglePause();
    resetGame();
    EXPECT_FALSE(game->paused);
    togglePause();
    reloadLastSave();
    EXPECT_FALSE(game->paused);
}

}  // namespace
