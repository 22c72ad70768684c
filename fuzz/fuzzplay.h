// Play on what an input loaded: a value that parses but breaks the stages
// (an overflowing position, a timer that floods the tables) shows up here.
#pragma once

#include <math.h>

#include "fuzzutil.h"
#include "game/frame.h"
#include "levels/levels.h"

const int32_t fuzzPlaySteps = 300;

// Every kind of enemy on the path, then fuzzPlaySteps steps of play: the
// waves run, the enemies walk, the towers fire and their bullets land.
inline void fuzzPlay() {
    game->playing = true;
    for (int32_t type = enemyNormal; type <= enemyVampire; type++) spawnEnemy(type);
    for (int32_t i = 0; i < fuzzPlaySteps; i++) {
        gameStep(i + 1 == fuzzPlaySteps, 1.0f);
        for (int32_t k = 0; k < maxEnemies; k++) {
            const Enemy* e = &game->enemies[k];
            if (e->active) FUZZ_CHECK(isfinite(e->x) && isfinite(e->y));
        }
    }
    FUZZ_CHECK(game->bulletSlotsUsed >= 0 && game->bulletSlotsUsed <= maxBullets);
}
