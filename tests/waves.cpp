// Wave scripts without a window: the fifteen waves, spawner timing and the
// end of a wave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "gamesetup.h"

// Checks how wave scripts are built and played: waits, single spawns and groups, the spawners that
// groups start, and the moment one wave gives way to the next. Most tests set the wave number or
// append steps to the game's script, call gameStep and compare step counts or times. A group step
// hands its enemies to a free spawner, which sends them over the following steps. The wave ends
// once the script is finished, no spawner runs and no enemy is left. The fixture sets playing,
// because without it the game's time stands still.
class Waves : public ::testing::Test {
protected:
    void SetUp() override {
        startHeadlessGame();
        game->playing = true;
    }

    // Runs steps of 1/60 s until the wave changes or the limit is reached;
    // returns the waveTime of every enemy sent.
    std::vector<float> spawnTimes(int32_t limit) {
        std::vector<float> times;
        int32_t wave = game->waveNumber;
        for (int32_t i = 0; i < limit && game->waveNumber == wave; i++) {
            // Enemies are counted by the ids handed out during the step. Bullets take ids from the
            // same counter, so this holds only while no tower is firing.
            int32_t before = game->nextId;
            gameStep(true, 1.0f);
            for (int32_t k = before; k < game->nextId; k++) times.push_back(game->waveTime);
        }
        return times;
    }

    static bool anySpawner() {
        for (const Spawner& s : game->spawners) {
            if (s.active) return true;
        }
        return false;
    }
};

TEST_F(Waves, FirstStepEndsWaveZeroAndSchedulesWaveOne) {
    // Wave 0 has an empty script, no spawner and no enemy, so the first step already finds it
    // finished and builds wave 1.
    gameStep(true, 1.0f);
    EXPECT_EQ(game->waveNumber, 1);
    EXPECT_EQ(game->waveTime, 0.0f);
    ASSERT_EQ(game->waveScript.count, 2);
    EXPECT_EQ(game->waveScript.steps[0].kind, stepWait);
    EXPECT_FLOAT_EQ(game->waveScript.steps[0].seconds, 5.0f);
    EXPECT_EQ(game->waveScript.steps[1].kind, stepGroup);
    EXPECT_EQ(game->waveScript.steps[1].enemyType, enemyNormal);
    EXPECT_EQ(game->waveScript.steps[1].count, 15);
    EXPECT_FLOAT_EQ(game->waveScript.steps[1].duration, 35.0f);
    EXPECT_EQ(soundsAsked(soundReveal, 2), 1);
    EXPECT_EQ(soundsAsked(soundWaveStart), 1);
    EXPECT_EQ(game->lastSave.size, 63);
}

TEST_F(Waves, WaveOneSendsFifteenNormalsOnTime) {
    gameStep(true, 1.0f);
    ASSERT_EQ(game->waveNumber, 1);
    // 40 s are enough: the wait of 5 s plus 14 gaps of 35 / 15 s, about 32.7 s, put the last enemy
    // near 37.7 s.
    std::vector<float> times = spawnTimes(60 * 40);
    ASSERT_EQ(times.size(), 15u);
    // The wait, one step for the group step, then the spawner's next pass.
    EXPECT_GT(times[0], 5.0f);
    EXPECT_LT(times[0], 5.06f);
    for (size_t i = 1; i < times.size(); i++) {
        // Enemies leave on whole steps, so a gap may be off by one step, with a little room for
        // float error. The check on the whole span then shows that such errors don't add up.
        EXPECT_NEAR(times[i] - times[i - 1], 35.0f / 15.0f, 1.01f / 60.0f);
    }
    EXPECT_NEAR(times[14] - times[0], 35.0f * 14.0f / 15.0f, 2.0f / 60.0f);
    for (int32_t i = 0; i < 15; i++) EXPECT_EQ(game->enemies[i].type, enemyNormal);
}

TEST_F(Waves, WaveEightStartsItsFirstGroupsInConsecutiveSteps) {
    game->waveNumber = 7;
    gameStep(true, 1.0f);
    ASSERT_EQ(game->waveNumber, 8);
    std::vector<int32_t> startSteps;
    for (int32_t i = 0; i < 400 && startSteps.size() < 3; i++) {
        // The position is read before the step, since a step that starts a group moves past it.
        // One game step takes at most one script step here, so groups in a row start one step
        // apart.
        int32_t pos = game->waveStepPos;
        gameStep(true, 1.0f);
        if (game->waveStepPos != pos && game->waveScript.steps[pos].kind == stepGroup) {
            startSteps.push_back(game->stepCounter);
        }
    }
    ASSERT_EQ(startSteps.size(), 3u);
    EXPECT_EQ(startSteps[1], startSteps[0] + 1);
    EXPECT_EQ(startSteps[2], startSteps[0] + 2);
    EXPECT_EQ(game->spawners[0].enemyType, enemyTanky);
    EXPECT_EQ(game->spawners[1].enemyType, enemyFast);
    EXPECT_EQ(game->spawners[2].enemyType, enemyNormal);
    EXPECT_FLOAT_EQ(game->spawners[0].interval, 0.75f);
}

TEST_F(Waves, GroupOfFourOverOneAndAHalfSeconds) {
    appendGroup(&game->waveScript, enemyFast, 4, 1.5f);
    std::vector<int32_t> steps;
    for (int32_t i = 0; i < 200; i++) {
        int32_t before = game->nextId;
        gameStep(true, 1.0f);
        if (i == 0) {
            // 1.5 s over 4 enemies is 0.375 s, or 22.5 steps, which is why the gaps below may be
            // 22 or 23 steps.
            EXPECT_FLOAT_EQ(game->spawners[0].interval, 0.375f);
            EXPECT_EQ(game->nextId, before);  // sent from the next step on
        }
        if (game->nextId != before) steps.push_back(i);
    }
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], 1);
    for (size_t i = 1; i < steps.size(); i++) {
        int32_t gap = steps[i] - steps[i - 1];
        EXPECT_TRUE(gap == 22 || gap == 23) << gap;
    }
    EXPECT_FALSE(anySpawner());
}

TEST_F(Waves, WaitingEnemyKeepsTheWaveGoing) {
    game->waveNumber = 3;
    Enemy* e = placeEnemy(enemyNormal, 100, 176);
    // The script is empty and no spawner runs, so the enemy alone holds the wave open.
    for (int32_t i = 0; i < 10; i++) gameStep(true, 1.0f);
    EXPECT_EQ(game->waveNumber, 3);
    e->active = false;
    gameStep(true, 1.0f);
    EXPECT_EQ(game->waveNumber, 4);
}

TEST_F(Waves, RunningSpawnerKeepsTheWaveGoing) {
    game->waveNumber = 3;
    // An arbitrary slot, not the first: a running spawner anywhere in the table has to keep the
    // wave going, even with no enemy on the map.
    game->spawners[7] = {true, enemyFast, 1, 10.0f, 0.5f};
    gameStep(true, 1.0f);
    EXPECT_EQ(game->waveNumber, 3);
    // The step that sends the last enemy still counts the spawner.
    game->spawners[7].timer = 0.0f;
    gameStep(true, 1.0f);
    EXPECT_FALSE(game->spawners[7].active);
    EXPECT_EQ(game->waveNumber, 3);
    EXPECT_EQ(activeEnemies(), 1);
}

TEST_F(Waves, LeakOfTheLastEnemyEndsTheWaveInTheSameStep) {
    struct Row {
        int32_t health;
        int32_t waveAfter;
    };
    // A leaked normal enemy costs 10 health. From 11 one point is left and wave 4 starts; from 10
    // or 5 the health is 0 or -5, it isn't cut off at zero, and the wave number stays.
    const Row rows[] = {{100, 4}, {11, 4}, {10, 3}, {5, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.health);
        startHeadlessGame();
        game->playing = true;
        game->waveNumber = 3;
        game->health = r.health;
        Enemy* e = placeEnemy(enemyNormal, 1264, 700);
        // Past the last path node, so the enemy leaks in the very next step.
        e->nextNode = game->pathNodeCount;
        gameStep(true, 1.0f);
        EXPECT_FALSE(e->active);
        EXPECT_EQ(game->health, r.health - 10);
        EXPECT_EQ(game->waveNumber, r.waveAfter);
    }
}

TEST_F(Waves, LastKillEndsTheWaveInTheNextStep) {
    game->waveNumber = 3;
    Tower* t = placeTestTower(towerBomb, 400, 208);
    Enemy* e = placeEnemy(enemyNormal, 400, 176);
    Bullet* b = fireBullet(t, e);
    b->delay = 0.0f;
    b->damage = 1000;
    t->active = false;
    gameStep(true, 1.0f);
    EXPECT_FALSE(e->active);
    // The end of the wave is decided before bullets do their damage, so a kill counts one step
    // later. A leak counts at once, which means enemies move before that decision; changing the
    // order of the stages would break one of these two tests.
    EXPECT_EQ(game->waveNumber, 3);
    gameStep(true, 1.0f);
    EXPECT_EQ(game->waveNumber, 4);
}

// Every wave's script run to its end in steps of 1/64 s, which floats hold
// exactly, counting what it sends and when. A wait of s seconds takes 64 s
// steps, a group step one; a group's first enemy goes out one step after its
// group step and its last (n - 1) d / n seconds after that step, rounded up
// to whole steps. Every wave opens with a wait of 5 s, so its first group
// starts in step 321 and sends in step 322. Wave 6, say: Normal group in
// 321, the wait of 5 s in 322 to 641, Tanky group in 642, its last enemy in
// 642 + ceil(64 x 14 x 20 / 15) = 1837.
TEST_F(Waves, EnemiesBountiesAndTimingOfAllFifteenWaves) {
    struct Row {
        int32_t total, bounty;
        int32_t firstStep, lastStep;
    };
    // Wave 1 worked through: its group step is 321, and the last of 15 enemies follows 64 x 14 x
    // 35 / 15 = 2090.7 steps later, rounded up to 2091, so in step 2412. Its bounty is 15 x 70 =
    // 1050.
    const Row rows[15] = {
        {15, 1050, 322, 2412},   {10, 700, 322, 1185},    {20, 1400, 322, 1378},
        {25, 1250, 322, 1243},   {10, 800, 322, 1473},    {30, 2250, 322, 1837},
        {45, 3100, 322, 1541},   {72, 4740, 322, 1332},   {35, 2450, 322, 1473},
        {61, 4000, 322, 2347},   {65, 5200, 322, 2019},   {100, 6700, 322, 2352},
        {155, 9000, 322, 3886},  {120, 8500, 322, 3165},  {516, 37950, 322, 7679},
    };
    for (int32_t wave = 1; wave <= 15; wave++) {
        SCOPED_TRACE(::testing::Message() << "wave " << wave);
        const Row& r = rows[wave - 1];
        // buildWave appends, so the script and its position must be cleared first. The spawners
        // need no reset, because the loop below runs until they have finished.
        memset(&game->waveScript, 0, sizeof game->waveScript);
        game->waveStepPos = 0;
        buildWave(&game->waveScript, wave);
        int32_t sent = 0;
        int32_t money = 0;
        int32_t firstStep = 0;
        int32_t lastStep = 0;
        // The limit of 600 s ends the loop if a script or spawner gets stuck; the counts below
        // then show it.
        for (int32_t step = 1; (game->waveStepPos < game->waveScript.count || anySpawner()) && step < 64 * 600;
             step++) {
            advanceWaves(1.0f / 64.0f, 1);
            for (Enemy& e : game->enemies) {
                if (!e.active) continue;
                sent++;
                money += bounty(e.type);
                // Removing the enemy at once keeps it from being counted again in the next step,
                // and keeps the enemy table from filling up in a wave of 516.
                e.active = false;
                if (firstStep == 0) firstStep = step;
                lastStep = step;
            }
        }
        EXPECT_EQ(sent, r.total) << "enemies sent";
        EXPECT_EQ(money, r.bounty) << "bounties";
        EXPECT_EQ(firstStep, r.firstStep) << "step of the first enemy";
        EXPECT_EQ(lastStep, r.lastStep) << "step of the last enemy";
    }
}

TEST_F(Waves, WaveSevenEndsWithItsLastWait) {
    game->waveNumber = 6;
    gameStep(true, 1.0f);
    ASSERT_EQ(game->waveNumber, 7);
    // A wait at the end holds the wave open for its 5 s even when the map is already empty.
    const WaveStep& last = game->waveScript.steps[game->waveScript.count - 1];
    EXPECT_EQ(last.kind, stepWait);
    EXPECT_FLOAT_EQ(last.seconds, 5.0f);
}

// The builder fills the script it is given and nothing else; appending goes
// on after what is there.
TEST_F(Waves, BuilderFillsTheScriptItIsGiven) {
    WaveScript script = {};
    // Something is put in first to show that buildWave goes on after it and doesn't start over at
    // step 0.
    appendSpawn(&script, enemyVampire);
    buildWave(&script, 3);
    struct Step {
        int32_t kind, enemyType, count;
        float seconds, duration;
    };
    // Fields that a kind of step doesn't use are expected to stay zero, so that old values can't
    // show up in them.
    const Step want[] = {{stepSpawn, enemyVampire, 0, 0, 0},   {stepWait, 0, 0, 5, 0},
                         {stepGroup, enemyNormal, 10, 0, 10},  {stepWait, 0, 0, 12, 0},
                         {stepGroup, enemyNormal, 10, 0, 5}};
    ASSERT_EQ(script.count, 5);
    for (int32_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(script.steps[i].kind, want[i].kind);
        EXPECT_EQ(script.steps[i].enemyType, want[i].enemyType);
        EXPECT_EQ(script.steps[i].count, want[i].count);
        EXPECT_EQ(script.steps[i].seconds, want[i].seconds);
        EXPECT_EQ(script.steps[i].duration, want[i].duration);
    }
    EXPECT_EQ(game->waveScript.count, 0) << "the game's own script is untouched";
}

TEST_F(Waves, WaveFifteenUsesTheNearestFloats) {
    buildWave(&game->waveScript, 15);
    bool seen23 = false, seen51 = false, seen58 = false, seen16 = false;
    for (int32_t i = 0; i < game->waveScript.count; i++) {
        float d = game->waveScript.steps[i].duration;
        // The comparison is exact on purpose: a duration that came out one float away, through
        // arithmetic or rounding, would shift the enemies' timing.
        seen23 |= d == 2.3f;
        seen51 |= d == 5.1f;
        seen58 |= d == 5.8f;
        seen16 |= d == 1.6f;
    }
    EXPECT_TRUE(seen23 && seen51 && seen58 && seen16);
}

TEST_F(Waves, AfterWaveFifteenTheGameIsWonAndQuiet) {
    game->waveNumber = 15;
    gameStep(true, 1.0f);
    EXPECT_EQ(game->waveNumber, 16);
    // Winning is expressed as a script full of waits of a billion seconds. It doesn't run out in
    // practice, so the game needs no further wave and sends nobody.
    EXPECT_EQ(game->waveScript.count, maxWaveSteps);
    for (int32_t i = 0; i < maxWaveSteps; i++) {
        EXPECT_EQ(game->waveScript.steps[i].kind, stepWait);
        EXPECT_EQ(game->waveScript.steps[i].seconds, 1000000000.0f);
    }
    int32_t idBefore = game->nextId;
    for (int32_t i = 0; i < 600; i++) gameStep(true, 1.0f);
    EXPECT_EQ(game->waveNumber, 16);
    EXPECT_EQ(game->nextId, idBefore);
}

TEST_F(Waves, FullScriptTakesNoMoreSteps) {
    buildWave(&game->waveScript, 99);
    ASSERT_EQ(game->waveScript.count, maxWaveSteps);
    appendSpawn(&game->waveScript, enemyNormal);
    appendGroup(&game->waveScript, enemyNormal, 3, 1.0f);
    // Appending to a full script does nothing, and the last wait stays as it was instead of being
    // overwritten.
    EXPECT_EQ(game->waveScript.count, maxWaveSteps);
    EXPECT_EQ(game->waveScript.steps[maxWaveSteps - 1].kind, stepWait);
}

TEST_F(Waves, SpawnStepSendsOneEnemy) {
    appendSpawn(&game->waveScript, enemyVampire);
    appendWait(&game->waveScript, 1.0f);
    gameStep(true, 1.0f);
    // A spawn step sends its enemy in the same step, whereas a group's first enemy follows one
    // step later. The wait behind it keeps the script unfinished.
    EXPECT_EQ(activeEnemies(), 1);
    EXPECT_EQ(game->enemies[0].type, enemyVampire);
    EXPECT_EQ(game->waveStepPos, 1);
}

TEST_F(Waves, NothingMovesBeforePlay) {
    game->playing = false;
    for (int32_t i = 0; i < 100; i++) gameStep(true, 0.0f);
    // Even before play the empty wave 0 is found finished and wave 1 is laid out. Its first wait
    // doesn't run down, because the step counter advances while the simulated time stays at 0.
    EXPECT_EQ(game->waveNumber, 1);
    EXPECT_FLOAT_EQ(game->waveScript.steps[0].seconds, 5.0f);
    EXPECT_EQ(game->waveStepPos, 0);
    EXPECT_EQ(activeEnemies(), 0);
    EXPECT_EQ(game->simTime, 0.0f);
    EXPECT_EQ(game->stepCounter, 100);
}

TEST(WaveSpawners, NoFreeSpawnerDropsTheGroupWithACountedLine) {
    startHeadlessGame();
    // With 100 s to wait, the spawners neither finish nor send during the few steps of this test,
    // so the table stays full.
    for (Spawner& s : game->spawners) s = {true, enemyNormal, 100, 100.0f, 100.0f};
    appendGroup(&game->waveScript, enemyNormal, 2, 1.0f);
    appendGroup(&game->waveScript, enemyTanky, 3, 1.0f);
    std::vector<Spawner> before(game->spawners, game->spawners + maxSpawners);
    testing::internal::CaptureStdout();
    // One call for each of the two groups. A group without a spawner is lost and not tried again,
    // as otherwise the script would stand still.
    advanceWaves(1.0f / 60.0f, 0);
    advanceWaves(1.0f / 60.0f, 0);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "Spawner table full: group dropped (1 so far)\n"
              "Spawner table full: group dropped (2 so far)\n");
    EXPECT_EQ(game->droppedGroups, 2);
    // The script moved past both groups; the running spawners kept theirs.
    EXPECT_EQ(game->waveStepPos, 2);
    for (int32_t i = 0; i < maxSpawners; i++) {
        EXPECT_EQ(game->spawners[i].enemyType, enemyNormal) << i;
        EXPECT_EQ(game->spawners[i].remaining, before[(size_t)i].remaining) << i;
    }

    // Once a spawner is free the next group takes it.
    game->spawners[9].active = false;
    appendGroup(&game->waveScript, enemyTanky, 4, 2.0f);
    advanceWaves(1.0f / 60.0f, 0);
    EXPECT_TRUE(game->spawners[9].active);
    EXPECT_EQ(game->spawners[9].enemyType, enemyTanky);
    EXPECT_EQ(game->droppedGroups, 2);
}
