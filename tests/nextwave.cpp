// What the player is told of the waves to come, without a window: kinds and
// counts read from the level's scripts, the countdown before a wave's first
// enemy at the chosen speed, what is left of a running wave and the next one.
#include <gtest/gtest.h>

#include <string>

#include "gamesetup.h"

namespace {

// Enemies of each wave by type (Normal, Tanky, Fast, Vampire), counted by
// hand from the level's table, and the wait before its first enemy.
struct WaveRow {
    int32_t wave;
    int32_t normal, tanky, fast, vampire;
};

const WaveRow waveRows[] = {
    {1, 15, 0, 0, 0},    {2, 10, 0, 0, 0},     {3, 20, 0, 0, 0},     {4, 0, 0, 25, 0},
    {5, 0, 10, 0, 0},    {6, 15, 15, 0, 0},    {7, 20, 15, 10, 0},   {8, 27, 20, 25, 0},
    {9, 10, 0, 15, 10},  {10, 0, 0, 42, 19},   {11, 0, 65, 0, 0},    {12, 40, 30, 30, 0},
    {13, 0, 0, 130, 25}, {14, 0, 50, 50, 20},  {15, 90, 95, 181, 150},
};

class NextWave : public ::testing::Test {
protected:
    void SetUp() override {
        startHeadlessGame();
        game->playing = true;
        game->speedFactor = 1.0f;
    }

    // Wave n built and not yet begun, as the wave stage leaves it.
    void startWave(int32_t n) {
        memset(game->enemies, 0, sizeof game->enemies);
        memset(game->spawners, 0, sizeof game->spawners);
        memset(&game->waveScript, 0, sizeof game->waveScript);
        game->waveStepPos = 0;
        game->waveNumber = n - 1;
        gameStep(true, 1.0f);
        ASSERT_EQ(game->waveNumber, n);
    }

    std::string text() {
        char out[320];
        waveOutlookText(out, sizeof out);
        return out;
    }
};

void expectCounts(const WaveOutlook& o, const WaveRow& r) {
    EXPECT_EQ(o.counts[enemyNormal], r.normal);
    EXPECT_EQ(o.counts[enemyTanky], r.tanky);
    EXPECT_EQ(o.counts[enemyFast], r.fast);
    EXPECT_EQ(o.counts[enemyVampire], r.vampire);
    EXPECT_EQ(o.total, r.normal + r.tanky + r.fast + r.vampire);
}

TEST_F(NextWave, EveryWaveAndTheOneAfterItAreCountedFromTheScripts) {
    for (const WaveRow& r : waveRows) {
        SCOPED_TRACE(::testing::Message() << "wave " << r.wave);
        startWave(r.wave);
        WaveOutlook now, next;
        currentWaveOutlook(&now);
        EXPECT_EQ(now.wave, r.wave);
        EXPECT_FALSE(now.started);
        // Every wave opens with a wait of 5 seconds; the step that built it
        // ran none of it.
        EXPECT_FLOAT_EQ(now.secondsToStart, 5.0f);
        expectCounts(now, r);
        nextWaveOutlook(&next);
        if (r.wave == lastWave) {
            EXPECT_EQ(next.wave, 0);
            EXPECT_EQ(next.total, 0);
        } else {
            EXPECT_EQ(next.wave, r.wave + 1);
            EXPECT_FALSE(next.started);
            EXPECT_FLOAT_EQ(next.secondsToStart, 5.0f);
            expectCounts(next, waveRows[r.wave]);
        }
    }
}

TEST_F(NextWave, NothingIsToldBeforePlayNorOnceTheGameIsWon) {
    ASSERT_EQ(game->waveNumber, 0);
    EXPECT_EQ(text(), "");
    WaveOutlook o;
    currentWaveOutlook(&o);
    EXPECT_EQ(o.wave, 0);
    startWave(wonWave);
    EXPECT_EQ(text(), "");
    nextWaveOutlook(&o);
    EXPECT_EQ(o.wave, 0);
}

TEST_F(NextWave, TheCountdownRunsInTheSecondsOfTheChosenSpeed) {
    startWave(1);
    struct Case {
        float speed;
        const char* expected;
    };
    const Case cases[] = {
        {1.0f, "Wave 1 in 5 s: 15 Normal\nThen wave 2 (5 s after): 10 Normal"},
        {2.0f, "Wave 1 in 3 s: 15 Normal\nThen wave 2 (3 s after): 10 Normal"},
        {0.5f, "Wave 1 in 10 s: 15 Normal\nThen wave 2 (10 s after): 10 Normal"},
    };
    for (const Case& c : cases) {
        game->speedFactor = c.speed;
        EXPECT_EQ(text(), c.expected) << c.speed;
    }
    game->speedFactor = 1.0f;
    for (int32_t i = 0; i < 90; i++) gameStep(true, 1.0f);
    EXPECT_EQ(text(), "Wave 1 in 4 s: 15 Normal\nThen wave 2 (5 s after): 10 Normal");
}

TEST_F(NextWave, ARunningWaveTellsWhatIsLeftOnThePathAndToCome) {
    // Wave 3: ten Normals over 10 s, a wait of 12, ten more over 5.
    startWave(3);
    int32_t steps = 0;
    while (game->waveStepPos < 2 && steps < 1000) {
        gameStep(true, 1.0f);
        steps++;
    }
    // Three seconds in: three or four sent, the rest with the spawner.
    for (int32_t i = 0; i < 180; i++) gameStep(true, 1.0f);
    WaveOutlook o;
    currentWaveOutlook(&o);
    EXPECT_TRUE(o.started);
    EXPECT_EQ(o.secondsToStart, 0.0f);
    EXPECT_EQ(o.total, 20);
    EXPECT_EQ(text(), "Wave 3 left: 20 Normal\nThen wave 4 (5 s after): 25 Fast");

    // Two killed: they are no longer to come.
    int32_t killed = 0;
    for (int32_t i = 0; i < maxEnemies && killed < 2; i++) {
        if (!game->enemies[i].active) continue;
        game->enemies[i].active = false;
        killed++;
    }
    ASSERT_EQ(killed, 2);
    currentWaveOutlook(&o);
    EXPECT_EQ(o.counts[enemyNormal], 18);

    // A kind the level does not know is not counted.
    Enemy* odd = spawnEnemy(enemyNormal);
    ASSERT_NE(odd, nullptr);
    odd->type = 9;
    currentWaveOutlook(&o);
    EXPECT_EQ(o.total, 18);
}

TEST_F(NextWave, KindsAreListedInTheOrderOfTheTypesAndTheLastWaveSaysSo) {
    startWave(6);
    EXPECT_EQ(text(), "Wave 6 in 5 s: 15 Normal, 15 Tanky\nThen wave 7 (5 s after): 20 Normal, 15 Tanky, 10 Fast");
    startWave(lastWave);
    EXPECT_EQ(text(), "Wave 15 in 5 s: 90 Normal, 95 Tanky, 181 Fast, 150 Vampire\nWave 15 is the last");
    // A short buffer is cut, never overrun.
    char small[12];
    memset(small, 'x', sizeof small);
    waveOutlookText(small, 8);
    EXPECT_EQ(small[7], 0);
    EXPECT_EQ(small[8], 'x');
}

TEST_F(NextWave, ThePlayerScriptIsLeftAsTheWaveStageRunsIt) {
    startWave(4);
    WaveScript before = game->waveScript;
    int32_t pos = game->waveStepPos;
    char out[320];
    waveOutlookText(out, sizeof out);
    EXPECT_EQ(memcmp(&before, &game->waveScript, sizeof before), 0);
    EXPECT_EQ(game->waveStepPos, pos);
}

}  // namespace
