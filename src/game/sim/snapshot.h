// What the frame's last step leaves for its picture where a later stage of
// the same step changes it. The picture is drawn after the stages but shows
// each part as its own stage left it: the enemies before the shots hit them
// and the waves add more, the towers and the selection before the pointer
// stage places or picks one, and the screens' clocks before the wave stage
// and the step's end move them on. The frame takes each part right after its
// stage; the view draws from it.
#pragma once

#include <stdint.h>

#include "game/sim/game.h"

// The clocks the screens show.
struct ShownClock {
    int32_t waveNumber;
    float waveTime;
    int32_t stepCounter;
};

struct StepSnapshot {
    // The active enemies and towers, in slot order (the order they are drawn).
    Enemy enemies[maxEnemies];
    int32_t enemyCount;
    Tower towers[maxTowers];
    int32_t towerCount;
    int32_t selectedTowerId;  // -1: none
    ShownClock clock;
};

extern StepSnapshot stepSnapshot;

// After the enemy stage.
void snapEnemies();
// After the tower stage: the towers and the selection.
void snapTowers();
// After the pointer stage.
void snapClock();
// The screens' clocks as the record holds them now.
ShownClock currentClock();
// The snapshot's tower of that id, or null.
const Tower* snappedTower(int32_t id);
