// The game record and frame without a window: the time model, the message
// log, ids, resets and the reload of the autosave after a lost wave.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <string>

#include "game/ui/messages.h"
#include "game/view/sprites.h"
#include "game/view/view.h"
#include "gamesetup.h"
#include "particles/particles.h"
#include "testutil.h"

class GameFrame : public ::testing::Test {
protected:
    // A new game waits at its title, where the time scale is 0. The tests here need time to pass,
    // so play is switched on.
    void SetUp() override {
        startHeadlessGame();
        game->playing = true;
    }
};

TEST_F(GameFrame, TimeScaleBySpeedFastForwardAndPlay) {
    struct Row {
        float speed;
        int32_t waveNumber, targetWave;
        bool playing;
        int32_t steps;
        float scale;
    };
    // Below speed 1 a frame runs one shortened step; from 1 on it runs that many full steps. While
    // the wave is below the target, a frame runs 200 steps times the speed, so 0.1 gives 20 and 10
    // gives 2000, all full ones. Reaching the target ends this. Before play the steps still run,
    // at scale 0.
    const Row rows[] = {
        {0.1f, 1, 0, true, 1, 0.1f},
        {0.5f, 1, 0, true, 1, 0.5f},
        {1.0f, 1, 0, true, 1, 1.0f},
        {2.0f, 1, 0, true, 2, 1.0f},
        {5.0f, 1, 0, true, 5, 1.0f},
        {10.0f, 1, 0, true, 10, 1.0f},
        {1.0f, 2, 5, true, 200, 1.0f},
        {10.0f, 2, 5, true, 2000, 1.0f},
        {0.1f, 2, 5, true, 20, 1.0f},
        {0.5f, 2, 5, true, 100, 1.0f},
        {1.0f, 5, 5, true, 1, 1.0f},
        {1.0f, 6, 5, true, 1, 1.0f},
        {1.0f, 1, 0, false, 1, 0.0f},
        {5.0f, 1, 0, false, 5, 0.0f},
        {0.5f, 1, 0, false, 1, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "speed " << r.speed << " wave " << r.waveNumber << " target "
                                          << r.targetWave << " playing " << r.playing);
        game->speedFactor = r.speed;
        game->waveNumber = r.waveNumber;
        game->targetWave = r.targetWave;
        game->playing = r.playing;
        // Neither starting value is a right answer for any row, so an output that isn't written
        // fails the test.
        int32_t steps = 0;
        float scale = -1.0f;
        computeTimeScale(&steps, &scale);
        EXPECT_EQ(steps, r.steps);
        EXPECT_FLOAT_EQ(scale, r.scale);
    }
}

TEST_F(GameFrame, HalfSpeedRunsOneStepOfA120th) {
    // Wave 1 is scheduled beforehand so that the measured frame does nothing but move. Its script
    // starts with a wait, so the placed enemy is alone.
    gameStep(true, 1.0f);  // wave 1 scheduled
    Enemy* e = placeEnemy(enemyNormal, 100, 176);
    game->speedFactor = 0.5f;
    int32_t counter = game->stepCounter;
    float simTime = game->simTime;
    simulateFrame();
    EXPECT_EQ(game->stepCounter, counter + 1);
    // Compared exactly: half speed shortens the step itself to 1/120 second. The enemy then walks
    // 0.45, and 0.9 in the full step after it, from 100 to 101.35.
    EXPECT_EQ(game->dt, (float)(1.0 / 120.0));
    EXPECT_FLOAT_EQ(game->simTime, simTime + (float)(1.0 / 120.0));
    EXPECT_NEAR(e->x, 100.45f, 1e-4f);
    game->speedFactor = 1.0f;
    simulateFrame();
    EXPECT_NEAR(e->x, 101.35f, 1e-4f);
    // The clock of real time goes on by 1/60 for each frame whatever the speed, so the half-speed
    // frame counts in full.
    EXPECT_FLOAT_EQ(game->realTime, (float)(2.0 / 60.0));
}

TEST_F(GameFrame, FiveTimesSpeedHandlesAClickOnce) {
    game->speedFactor = 5.0f;
    game->buildType = towerRapid;
    clickAt(100, 300);
    int32_t counter = game->stepCounter;
    // The click stays set through all five steps of the frame, and the last step alone acts on it.
    // If each one did, the later four would find the cell taken and ask for the refusal sound.
    simulateFrame();
    EXPECT_EQ(game->stepCounter, counter + 5);
    EXPECT_EQ(activeTowers(), 1);
    EXPECT_EQ(game->money, 750);
    EXPECT_EQ(soundsAsked(soundPlaceTower), 1);
    EXPECT_TRUE(game->lastStep);

    // A refused click also acts once only.
    clickAt(100, 5 * 32 + 4);
    simulateFrame();
    EXPECT_EQ(soundsAsked(soundCantPlace), 1);
}

TEST_F(GameFrame, FastForwardRunsTwoHundredStepsUntilTheTargetWave) {
    // A short path: every enemy leaks at once, health never runs out.
    const Vec2 nodes[] = {{16, 176}, {20, 176}};
    setTestPath(nodes, 2);
    game->health = 1000000;
    game->targetWave = 3;
    int32_t frames = 0;
    while (game->waveNumber < 3 && frames < 100) {
        int32_t counter = game->stepCounter;
        simulateFrame();
        // The number of steps is settled when the frame begins. The frame in which wave 3 arrives
        // therefore still runs all its 200, and only the next one is back to one step.
        EXPECT_EQ(game->stepCounter, counter + 200);
        frames++;
    }
    ASSERT_EQ(game->waveNumber, 3);
    int32_t counter = game->stepCounter;
    simulateFrame();
    EXPECT_EQ(game->stepCounter, counter + 1);
}

TEST_F(GameFrame, TenthSpeedFastForwardRunsTwentySteps) {
    game->speedFactor = 0.1f;
    game->targetWave = 4;
    int32_t counter = game->stepCounter;
    simulateFrame();
    EXPECT_EQ(game->stepCounter, counter + 20);
    // Fast-forward takes more steps, not longer or shorter ones: the speed of 0.1 cuts their
    // number from 200 to 20 while each keeps the full 1/60 second.
    EXPECT_EQ(game->dt, (float)(1.0 / 60.0));
}

TEST_F(GameFrame, ResetEndsFastForwardAndKeepsTheRest) {
    game->targetWave = 5;
    game->waveNumber = 2;
    game->buildType = towerBomb;
    game->speedFactor = 2.0f;
    game->nextId = 77;
    game->money = 5;
    game->health = 3;
    game->selectedTowerId = 4;
    game->selectedEnemyId = 9;
    placeTestTower(towerRapid, 400, 400);
    placeEnemy(enemyNormal, 100, 176);
    // The third id of this setup: tower 77, enemy 78 and bullet 79, which leaves nextId at 80. The
    // reset empties the tables but must not turn the ids back.
    fireBullet(&game->towers[0], &game->enemies[0]);
    game->spawners[3].active = true;
    appendWait(&game->waveScript, 3.0f);
    resetGame();
    EXPECT_EQ(game->targetWave, 0);
    EXPECT_EQ(game->waveNumber, 0);
    EXPECT_EQ(game->money, 1000);
    EXPECT_EQ(game->health, 100);
    EXPECT_EQ(game->selectedTowerId, -1);
    EXPECT_EQ(game->selectedEnemyId, -1);
    EXPECT_EQ(activeTowers() + activeEnemies() + activeBullets(), 0);
    EXPECT_FALSE(game->spawners[3].active);
    EXPECT_EQ(game->waveScript.count, 0);
    // The steps themselves are cleared and not just their count, so nothing of the old script is
    // left to be read.
    EXPECT_EQ(game->waveScript.steps[0].kind, 0);
    // What the player has chosen, the tower to build and the speed, outlives a reset, and so does
    // being in play.
    EXPECT_EQ(game->buildType, towerBomb);
    EXPECT_FLOAT_EQ(game->speedFactor, 2.0f);
    EXPECT_EQ(game->nextId, 80);
    EXPECT_TRUE(game->playing);
}

TEST_F(GameFrame, BeforePlayNothingMovesButWaveOneIsScheduled) {
    game->playing = false;
    game->speedFactor = 10.0f;
    // 30 frames at speed 10 run 300 steps, all at scale 0. The step counter and the real time of
    // 30/60 second move on, while game time and the 5 second wait of wave 1 stay untouched.
    for (int32_t i = 0; i < 30; i++) simulateFrame();
    EXPECT_EQ(game->waveNumber, 1);
    EXPECT_FLOAT_EQ(game->waveScript.steps[0].seconds, 5.0f);
    EXPECT_EQ(activeEnemies(), 0);
    EXPECT_EQ(game->simTime, 0.0f);
    EXPECT_EQ(game->waveTime, 0.0f);
    EXPECT_EQ(game->stepCounter, 300);
    EXPECT_NEAR(game->realTime, 0.5f, 1e-5f);
    // The autosave of wave 0: no towers, 1000 money.
    ASSERT_NE(game->lastSave.buffer, nullptr);
    EXPECT_EQ(game->lastSave.size, 63);
    SaveReader reader;
    initSaveReader(&reader, game->lastSave.buffer, game->lastSave.size);
    char tag[256];
    readTag(&reader, tag);
    EXPECT_STREQ(tag, "Version");
    // The reader goes straight through the bytes, so the version number has to be read, although
    // it isn't checked, to reach the next tag.
    readInt(&reader);
    readTag(&reader, tag);
    EXPECT_STREQ(tag, "Wave Number");
    EXPECT_EQ(readInt(&reader), 0);
}

TEST_F(GameFrame, IdsOnlyGrowAcrossResets) {
    Enemy* a = spawnEnemy(enemyNormal);
    int32_t first = a->id;
    resetGame();
    Enemy* b = spawnEnemy(enemyNormal);
    EXPECT_GT(b->id, first);
    Tower* t = placeTestTower(towerRapid, 400, 400);
    // Enemies, towers and bullets draw from one counter, so an id is unlike that of anything else
    // in the run and not just of its own kind.
    EXPECT_EQ(t->id, b->id + 1);
    EXPECT_EQ(fireBullet(t, b)->id, t->id + 1);
    EXPECT_EQ(findEnemy(b->id), b);
    // After the reset slot 0 holds a new enemy with a new id. Looking up the old id must find
    // nothing, or an old selection or bullet would fasten on the newcomer.
    EXPECT_EQ(findEnemy(first), nullptr);
    EXPECT_EQ(findTower(t->id), t);
    // -1 stands for nothing selected, so looking it up must give null and not an empty slot.
    EXPECT_EQ(findTower(-1), nullptr);
}

TEST_F(GameFrame, HealthCheckRunsAfterEveryStepOfTheFrame) {
    gameStep(true, 1.0f);
    ASSERT_EQ(game->waveNumber, 1);
    game->health = 0;
    // Leaks in the third step, down to -20.
    const Vec2 nodes[] = {{16, 176}, {1264, 176}};
    setTestPath(nodes, 2);
    // 1.2 pixels from the end at 0.5 a step: two steps leave 0.2, and the third reaches the end.
    // The leak costs 20 and takes the health from 0 to -20.
    Enemy* v = placeEnemy(enemyVampire, 1262.8f, 176);
    Enemy* walker = placeEnemy(enemyNormal, 100, 176);
    game->speedFactor = 10.0f;
    int32_t counter = game->stepCounter;
    int32_t lowest = 0;
    for (int32_t s = 0; s < 10; s++) {
        gameStep(s == 9, 1.0f);
        EXPECT_EQ(v->active, s < 2) << s;
        lowest = game->health < lowest ? game->health : lowest;
    }
    EXPECT_EQ(lowest, -20);
    // The walker covers all ten steps, 10 * 0.9 = 9 pixels. Health at or below 0 doesn't stop the
    // steps that follow in the same frame; the reload waits for checkHealth().
    EXPECT_NEAR(walker->x, 109.0f, 1e-3f);
    EXPECT_EQ(game->waveNumber, 1);
    checkHealth();
    EXPECT_EQ(game->health, 100);
    // The autosave was made when wave 0 gave way to wave 1, so it holds 0, and the next step
    // builds wave 1 again. The step counter isn't part of what is loaded and keeps its ten steps.
    EXPECT_EQ(game->waveNumber, 0);
    EXPECT_EQ(game->stepCounter, counter + 10);
    EXPECT_EQ(activeEnemies(), 0);
}

// A leak in the frame leaves health at 1, 0 or -1: the frame's check loads
// the autosave exactly when nothing is left.
TEST_F(GameFrame, ReloadExactlyWhenALeakLeavesNoHealth) {
    struct Row {
        int32_t healthLeft;
        bool reloaded;
    };
    const Row rows[] = {{1, false}, {0, true}, {-1, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "health left " << r.healthLeft);
        startHeadlessGame();
        game->playing = true;
        game->waveNumber = 3;
        gameStep(true, 1.0f);  // wave 3 cleared: autosave, wave 4 built
        ASSERT_EQ(game->waveNumber, 4);
        // The leak of a Normal costs 10, so it leaves exactly the row's number: 11 becomes 1, 10
        // becomes 0 and 9 becomes -1.
        game->health = r.healthLeft + 10;
        Enemy* e = placeEnemy(enemyNormal, 1264, 700);
        e->nextNode = game->pathNodeCount;
        simulateFrame();
        // The reload puts back the number of the cleared wave, 3. Wave 4 isn't built again until
        // the next frame's step.
        EXPECT_EQ(game->waveNumber, r.reloaded ? 3 : 4) << (r.reloaded ? "should reload" : "should play on");
        EXPECT_EQ(game->health, r.reloaded ? 100 : r.healthLeft);
    }
}

TEST_F(GameFrame, LostWaveRestartsWithTheMoneyAndTowersOfItsStart) {
    game->waveNumber = 4;
    placeTestTower(towerRapid, 112, 304);
    Tower* frost = placeTestTower(towerFreeze, 176, 304);
    // A level other than the starting one shows that upgrades are saved too, and not just the
    // tower's type and place.
    frost->slowLevel = 3;
    game->money = 1234;
    gameStep(true, 1.0f);  // wave 4 cleared: autosave, wave 5 built
    ASSERT_EQ(game->waveNumber, 5);
    // A save is 63 bytes without towers and 203 more for each one, here 469.
    EXPECT_EQ(game->lastSave.size, 63 + 2 * 203);

    // The failed attempt: a sale, a purchase, a leak too many.
    sellTower(&game->towers[0]);
    game->buildType = towerBomb;
    clickAt(300, 400);
    gameStep(true, 1.0f);
    // The steps are called directly, and nothing else clears the click between them. Left set, it
    // would be acted on again in each of the 400 steps.
    plat->mouseClicked = false;
    for (int32_t i = 0; i < 400; i++) gameStep(true, 1.0f);
    EXPECT_EQ(activeTowers(), 2);
    EXPECT_NE(game->money, 1234);
    game->health = -5;
    simulateFrame();

    EXPECT_EQ(game->health, 100);
    EXPECT_EQ(game->money, 1234);
    EXPECT_EQ(game->waveNumber, 4);
    ASSERT_EQ(activeTowers(), 2);
    EXPECT_EQ(game->towers[0].type, towerRapid);
    EXPECT_EQ(game->towers[1].type, towerFreeze);
    EXPECT_EQ(game->towers[1].slowLevel, 3);
    // The message names the wave about to be played, one above the number the record holds right
    // after the load.
    EXPECT_NE(std::string(game->messageLog).find("Game loaded at wave 5!"), std::string::npos);

    // The loaded field has no enemies, so this step takes wave 4 as cleared and builds wave 5 anew
    // with its script at the start.
    simulateFrame();
    EXPECT_EQ(game->waveNumber, 5);
    EXPECT_EQ(game->waveStepPos, 0);
    EXPECT_EQ(game->waveScript.steps[1].enemyType, enemyTanky);
    EXPECT_EQ(game->health, 100);
}

// ---- The message log ----------------------------------------------------------------

TEST_F(GameFrame, MessageLogAppendsLinesAndEmptiesWhenFull) {
    logMessage("one");
    logMessage("two");
    EXPECT_STREQ(game->messageLog, "one\ntwo\n");
    logWarning("three");
    EXPECT_STREQ(game->messageLog, "one\ntwo\nthree\n");
    // A warning is a message with a sound: of the three lines, only the last asks for it.
    EXPECT_EQ(soundsAsked(soundNope), 1);

    struct Row {
        size_t current, length;
        bool emptied;
    };
    // The log holds 2047 characters and the terminator.
    const Row rows[] = {
        {0, 100, false}, {1000, 1000, false}, {1000, 1046, false},
        {1000, 1047, true}, {2000, 48, true}, {2046, 1, true}, {10, 2046, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.current << " + " << r.length);
        std::string before(r.current, 'a');
        // The copy below brings no terminator, so the log has to be all zeros first for the text
        // to end where it should.
        memset(game->messageLog, 0, sizeof game->messageLog);
        memcpy(game->messageLog, before.data(), r.current);
        std::string text(r.length, 'b');
        logMessage(text.c_str());
        std::string expected = (r.emptied ? std::string() : before) + text + "\n";
        EXPECT_EQ(std::string(game->messageLog), expected);
    }
}

TEST_F(GameFrame, MessageLongerThanTheLogIsCut) {
    std::string text(5000, 'c');
    logMessage("before");
    logMessage(text.c_str());
    size_t length = strlen(game->messageLog);
    // The cut leaves room for the newline: 2046 characters of the text and the newline fill the
    // 2047.
    EXPECT_EQ(length, (size_t)messageLogSize - 1);
    EXPECT_EQ(game->messageLog[length - 1], '\n');
    EXPECT_EQ(game->messageLog[0], 'c');
}

// ---- Asset reloads -------------------------------------------------------------------

TEST_F(GameFrame, RejectedCatalogReloadSaysSoAndKeepsTheOldValues) {
    // The catalog lies in the build folder, since the test rewrites and even removes it.
    std::string path = buildFolderPath("test_game_catalog_reload.txt");
    writeTextOrFail(path, "particlesMax 12\nlifetimeMax 1.5\n");
    Emitter* emitter = &view->bulletEmitters[0];
    defineEmitter(emitter, &view->emitterCatalogs[0], path.c_str());
    EXPECT_TRUE(onAssetChanged(path.c_str()));
    ASSERT_EQ(emitter->particlesMax, 12);
    // There are two newlines because the message ends with one of its own and the log adds
    // another.
    EXPECT_EQ(std::string(game->messageLog), "Catalog " + path + " has been reloaded\n\n");

    struct Case {
        const char* what;
        std::string text;  // none: the file is removed
        bool present;
        const char* reason;
    };
    // The first case has a good line before its bad one. particlesMax must stay 12 and not become
    // 30, so a catalog has to be read through before any of it is taken.
    const Case cases[] = {
        {"no space", "particlesMax 30\nlifetimeMax\n", true, "line 2 has no space after its name"},
        {"long name", std::string(300, 'n') + " 1\n", true, "the name on line 1 is longer than 255 characters"},
        {"missing", "", false, "the file is missing"},
    };
    for (const Case& c : cases) {
        game->messageLog[0] = 0;
        memset(game->soundRequests, 0, sizeof game->soundRequests);
        if (c.present) {
            writeTextOrFail(path, c.text);
        } else {
            remove(path.c_str());
        }
        ::testing::internal::CaptureStdout();
        // Not taken: the watcher asks again at the next change.
        EXPECT_FALSE(onAssetChanged(path.c_str())) << c.what;
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::string(game->messageLog), "Catalog " + path + " rejected: " + c.reason + "\n\n") << c.what;
        EXPECT_EQ(std::string(game->messageLog).find("has been reloaded"), std::string::npos) << c.what;
        EXPECT_EQ(soundsAsked(soundNope), 1) << c.what;
        EXPECT_EQ(emitter->particlesMax, 12) << c.what;
        EXPECT_FLOAT_EQ(emitter->lifetimeMax, 1.5f) << c.what;
    }

    // A good edit takes again.
    game->messageLog[0] = 0;
    // The last case removed the file, so this writes it anew: a catalog that was missing is taken
    // again as soon as it is back.
    writeTextOrFail(path, "particlesMax 20\n");
    memset(game->soundRequests, 0, sizeof game->soundRequests);
    EXPECT_TRUE(onAssetChanged(path.c_str()));
    EXPECT_EQ(soundsAsked(soundNope), 0);
    EXPECT_EQ(emitter->particlesMax, 20);
    EXPECT_EQ(std::string(game->messageLog), "Catalog " + path + " has been reloaded\n\n");
}

TEST_F(GameFrame, CatalogChangeReloadsOnlyThatCatalog) {
    const char* paths[3] = {"assets/catalogs/bullet1Emitter.txt", "assets/catalogs/bullet2Emitter.txt",
                            "assets/catalogs/bullet3Emitter.txt"};
    for (int32_t i = 0; i < 3; i++) defineEmitter(&view->bulletEmitters[i], &view->emitterCatalogs[i], paths[i]);
    // Defining an emitter doesn't load its values here: particlesMax stays at 0 until its own
    // catalog is reported as changed. That is how the test tells which of the three was read.
    onAssetChanged(paths[1]);
    EXPECT_GT(view->bulletEmitters[1].particlesMax, 0);
    EXPECT_EQ(view->bulletEmitters[0].particlesMax, 0);
    EXPECT_EQ(view->bulletEmitters[2].particlesMax, 0);
    EXPECT_STREQ(game->messageLog, "Catalog assets/catalogs/bullet2Emitter.txt has been reloaded\n\n");
    // A reload that worked is news, not a warning.
    EXPECT_EQ(soundsAsked(soundNope), 0);
    // A catalog that no emitter uses counts as dealt with, so it is neither refused nor warned
    // about.
    EXPECT_TRUE(onAssetChanged("assets/catalogs/other.txt"));
    EXPECT_EQ(soundsAsked(soundNope), 0);
}

TEST_F(GameFrame, SheetLoadHandsTheRecordTheGunTiming) {
    ASSERT_TRUE(fileExists(spriteSheetPath)) << "build the brewfen_assets target first";
    for (int32_t pass = 0; pass < 2; pass++) {
        // The second load replaces the tables the first slots pointed into.
        EXPECT_TRUE(onAssetChanged(spriteSheetPath)) << pass;
        for (int32_t id = 1; id < animSlotCount; id++) {
            ASSERT_NE(view->animSlots[id], nullptr) << id;
            // The game record holds its own copies of these pointers. If a reload renewed the
            // view's alone, the record would still point into the tables that were replaced.
            EXPECT_EQ(game->animSlots[id], view->animSlots[id]) << pass << " " << id;
        }
    }
    // The tower stage times the gun by it: busy right after a shot.
    EXPECT_TRUE(gunBusyAt(towerRapid, 0.05f));
    EXPECT_FALSE(gunBusyAt(towerRapid, 3.0f));
}

// ---- Events --------------------------------------------------------------------------------

// What the stages ask to be heard or seen waits on the event list, in order,
// until the frame drains it; only then does the board show a line.
TEST_F(GameFrame, SoundsMessagesAndBurstsWaitAsEventsUntilDrained) {
    // Starting the game may already have asked for something. The list is emptied first so that
    // the places counted below begin at 0.
    drainEvents();
    memset(&messageBoard, 0, sizeof messageBoard);
    memset(game->soundRequests, 0, sizeof game->soundRequests);
    playGameSound(soundNope);
    logMessage("Can't build here");
    startBurst(towerFreeze, 12.5f, 40.0f);
    playGameSound(gameSoundCount);  // no such sound: neither counted nor asked for
    logWarning("Catalog x rejected");

    const struct {
        int32_t kind, value;
        float x, y;
        const char* text;
    } expected[] = {
        {eventSound, soundNope, 0, 0, ""},
        {eventMessage, 0, 0, 0, "Can't build here"},
        {eventBurst, towerFreeze, 12.5f, 40.0f, ""},
        {eventSound, soundNope, 0, 0, ""},
        {eventMessage, 0, 0, 0, "Catalog x rejected"},
    };
    // Six calls leave five events: the sound that doesn't exist adds none, and the warning adds
    // two, its sound before its message.
    ASSERT_EQ(game->events.count, 5);
    for (int32_t i = 0; i < 5; i++) {
        const GameEvent& e = game->events.list[i];
        EXPECT_EQ(e.kind, expected[i].kind) << i;
        EXPECT_EQ(e.value, expected[i].value) << i;
        EXPECT_EQ(e.x, expected[i].x) << i;
        EXPECT_EQ(e.y, expected[i].y) << i;
        EXPECT_STREQ(e.text, expected[i].text) << i;
    }
    // Sounds are counted when they are asked for and not when they are drained, so tests can count
    // them without a drain.
    EXPECT_EQ(game->soundRequests[soundNope], 2);
    EXPECT_EQ(messageBoard.count, 0);

    drainEvents();
    EXPECT_EQ(game->events.count, 0);
    ASSERT_EQ(messageBoard.count, 2);
    EXPECT_STREQ(messageBoard.lines[0], "Can't build here");
    EXPECT_STREQ(messageBoard.lines[1], "Catalog x rejected");
}

// A step that asks for more than the list holds loses the rest of its
// events, never the record: the count stops at the capacity and the sounds
// are still counted.
TEST_F(GameFrame, EventsPastTheCapacityAreDroppedAndCounted) {
    drainEvents();
    game->events.dropped = 0;
    memset(game->soundRequests, 0, sizeof game->soundRequests);
    for (int32_t i = 0; i < maxGameEvents + 7; i++) playGameSound(soundShoot);
    EXPECT_EQ(game->events.count, maxGameEvents);
    EXPECT_EQ(game->events.dropped, 7);
    EXPECT_EQ(game->soundRequests[soundShoot], maxGameEvents + 7);
    // A line longer than an event's text is cut, not overrun.
    drainEvents();
    std::string longLine(gameEventTextSize * 2, 'x');
    logMessage(longLine.c_str());
    EXPECT_EQ(strlen(game->events.list[0].text), (size_t)gameEventTextSize - 1);
}

// The pointer stage works from the pointer it is handed, with no platform.
TEST_F(GameFrame, ThePointerStageTakesThePointerItIsHanded) {
    const int32_t cell = game->tileSize;
    struct Row {
        const char* name;
        PointerInput pointer;
        bool lastStep;
        int32_t towersAfter;
        int32_t previewKind;
    };
    // The first free cell beside the path.
    int32_t column = 0, row = 0;
    // Goes along each row and then on to the next. The check inside the loop ends the test at the
    // bottom of the map, before a cell outside it is asked about.
    while (!cellBuildable(column, row)) {
        if (++column == game->mapWidth) column = 0, row++;
        ASSERT_LT(row, game->mapHeight);
    }
    // The middle of the cell, so that rounding can't put the pointer into a neighbour.
    const int32_t x = column * cell + cell / 2, y = row * cell + cell / 2;
    const Row rows[] = {
        {"a click places", {true, x, y, true, false, 1}, true, 1, towerRapid},
        {"the GUI holds the click", {true, x, y, true, true, 1}, true, 0, towerRapid},
        {"only hovering", {true, x, y, false, false, 1}, true, 0, towerRapid},
        {"not the last step", {true, x, y, true, false, 1}, false, 0, 0},
        {"no pointer at all", {false, x, y, true, false, 1}, true, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Clears the tower of the row before and gives the money back, so each row finds the cell
        // free and can pay for it.
        resetGame();
        game->buildType = towerRapid;
        // In a step that isn't the last, not even the preview is set, so a frame of several steps
        // acts on the pointer once. A click held by the GUI builds nothing but still shows the
        // preview.
        pointerStage(r.lastStep, r.pointer);
        int32_t towers = 0;
        for (const Tower& t : game->towers) towers += t.active ? 1 : 0;
        EXPECT_EQ(towers, r.towersAfter);
        EXPECT_EQ(game->preview.kind, r.previewKind);
    }
}
