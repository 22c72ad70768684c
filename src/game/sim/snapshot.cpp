// The last step's snapshot for the picture.
#include "game/sim/snapshot.h"

StepSnapshot stepSnapshot = {};

// Packs the active slots together: with slots 0 and 3 active, they become entries 0 and 1. Entries
// from enemyCount on may be stale.
void snapEnemies() {
    int32_t n = 0;
    for (int32_t i = 0; i < maxEnemies; i++) {
        if (game->enemies[i].active) stepSnapshot.enemies[n++] = game->enemies[i];
    }
    stepSnapshot.enemyCount = n;
}

void snapTowers() {
    int32_t n = 0;
    for (int32_t i = 0; i < maxTowers; i++) {
        if (game->towers[i].active) stepSnapshot.towers[n++] = game->towers[i];
    }
    stepSnapshot.towerCount = n;
    stepSnapshot.selectedTowerId = game->selectedTowerId;
}

ShownClock currentClock() {
    return ShownClock{game->waveNumber, game->waveTime, game->stepCounter};
}

void snapClock() {
    stepSnapshot.clock = currentClock();
}

// Searches by id because packing breaks the link to slot numbers. The next snapTowers may put
// another tower behind the returned pointer.
const Tower* snappedTower(int32_t id) {
    for (int32_t i = 0; i < stepSnapshot.towerCount; i++) {
        if (stepSnapshot.towers[i].id == id) return &stepSnapshot.towers[i];
    }
    return nullptr;
}
