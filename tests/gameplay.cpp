// Whole games without a window on the real map: a fixed defence placed
// through the pointer stage plays all fifteen waves.
#include <gtest/gtest.h>
#include <stdio.h>

#include "gamedefence.h"

TEST(Gameplay, FixedDefenceWinsAllFifteenWaves) {
    DefencePlayer player;
    player.start(10.0f);
    int32_t frames = 0;
    int32_t wave = 0;
    while (game->waveNumber < wonWave && frames < 20000 && player.lostWaves == 0) {
        player.frame();
        frames++;
        if (game->waveNumber != wave) {
            wave = game->waveNumber;
            printf("wave %d at frame %d: money %d health %d towers %d\n", wave, frames, game->money,
                   game->health, activeTowers());
        }
    }
    EXPECT_EQ(player.lostWaves, 0);
    ASSERT_EQ(game->waveNumber, wonWave);
    EXPECT_GE(player.placedCount, 20);
    // The won state is quiet: no more enemies, whatever the time.
    int32_t ids = game->nextId;
    for (int32_t i = 0; i < 200; i++) player.frame();
    EXPECT_EQ(game->waveNumber, wonWave);
    EXPECT_EQ(activeEnemies(), 0);
    EXPECT_GT(game->health, 0);
    EXPECT_EQ(game->nextId, ids);
}

TEST(Gameplay, UndefendedWaveOneIsLostAndReplayed) {
    DefencePlayer player;
    player.start(1.0f);
    player.actionCount = 0;
    game->targetWave = 16;
    int32_t frames = 0;
    // Fifteen leaks of 10 health each: the wave is lost, the load ends the
    // fast-forward and wave 1 starts again.
    while (player.lostWaves == 0 && frames < 100) {
        player.frame();
        frames++;
    }
    ASSERT_EQ(player.lostWaves, 1);
    EXPECT_EQ(game->waveNumber, 0);
    EXPECT_EQ(game->health, 100);
    EXPECT_EQ(game->money, 1000);
    EXPECT_EQ(game->targetWave, 0);
    player.frame();
    EXPECT_EQ(game->waveNumber, 1);
    EXPECT_EQ(game->waveStepPos, 0);
}
