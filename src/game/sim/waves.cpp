// Running the wave script: spawners, one script step per simulation step,
// and the end of a wave with the next wave's script.
#include <stdio.h>
#include <string.h>

#include "game/sim/game.h"
#include "game/sim/saves.h"
#include "levels/levels.h"
#include "plat/plat.h"

static int32_t runSpawners(float dt) {
    int32_t running = 0;
    for (int32_t i = 0; i < maxSpawners; i++) {
        Spawner* sp = &game->spawners[i];
        if (!sp->active) continue;
        running += 1;
        sp->timer -= dt;
        while (sp->timer <= 0.0f && sp->active) {
            spawnEnemy(sp->enemyType);
            sp->timer += sp->interval;
            sp->remaining -= 1;
            if (sp->remaining <= 0) sp->active = false;
        }
    }
    return running;
}

static void startGroup(const WaveStep* step) {
    for (int32_t i = 0; i < maxSpawners; i++) {
        Spawner* sp = &game->spawners[i];
        if (sp->active) continue;
        memset(sp, 0, sizeof *sp);
        sp->active = true;
        sp->enemyType = step->enemyType;
        sp->remaining = step->count;
        sp->interval = step->duration / (float)step->count;
        sp->timer = 0.0f;
        return;
    }
    // A full table costs this group, not the game.
    noteDropped(&game->droppedGroups, "Spawner table", "group");
}

static void runScriptStep(float dt) {
    WaveStep* step = &game->waveScript.steps[game->waveStepPos];
    switch (step->kind) {
        case stepWait:
            step->seconds -= dt;
            if (step->seconds <= 0.0f) step->done = true;
            break;
        case stepSpawn:
            spawnEnemy(step->enemyType);
            step->done = true;
            break;
        case stepGroup:
            startGroup(step);
            step->done = true;
            break;
    }
    if (step->done) game->waveStepPos += 1;
}

static void endWave() {
    char text[32];
    // After a reset or a load this end only starts the wave again.
    if (game->waveNumber >= 1 && !game->waveRestored) {
        snprintf(text, sizeof text, "Wave %d cleared", game->waveNumber);
        logMessage(text);
        addRunStat(&game->stats.wavesCleared, 1);
    }
    game->waveRestored = false;
    playRandomGameSound(soundReveal, 2);
    playGameSound(soundWaveStart);
    if (!game->lastSave.buffer) initSaveWriter(&game->lastSave);
    saveGame(&game->lastSave);
    memset(&game->waveScript, 0, sizeof game->waveScript);
    game->waveStepPos = 0;
    game->waveNumber += 1;
    game->waveTime = 0.0f;
    buildWave(&game->waveScript, game->waveNumber);
    if (game->waveNumber <= lastWave) {
        snprintf(text, sizeof text, "Wave %d", game->waveNumber);
        logMessage(text);
    }
}

void advanceWaves(float dt, int32_t liveEnemies) {
    int32_t running = runSpawners(dt);
    if (game->waveStepPos < game->waveScript.count) {
        runScriptStep(dt);
    } else if (liveEnemies <= 0 && running == 0 && game->health > 0) {
        endWave();
    }
}
