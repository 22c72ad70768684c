// Running the wave script: spawners, one script step per simulation step,
// and the end of a wave with the next wave's script; and what the player is
// told of the waves to come, read from the same scripts.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "game/sim/game.h"
#include "game/sim/saves.h"
#include "levels/levels.h"
#include "plat/plat.h"

// Plays a wave from its script and works out what is still to come. Each call of advanceWaves
// first lets the running spawners release enemies, then runs one script step; once the steps are
// used up and the field is empty, endWave saves and builds the next script. A group step only
// fills a spawner, which then sends its enemies over later calls. The outlook functions count from
// the same script position, spawners and enemies, and waveOutlookText puts the result into words.
static int32_t runSpawners(float dt) {
    int32_t running = 0;
    for (int32_t i = 0; i < maxSpawners; i++) {
        Spawner* sp = &game->spawners[i];
        if (!sp->active) continue;
        // Counted before it can finish, so a spawner sending its last enemy still holds the wave
        // open for this step. The caller's liveEnemies was passed in before that enemy appeared.
        running += 1;
        sp->timer -= dt;
        // Overshoot is carried into the next interval, and a long step can release several
        // enemies. The active test stops the loop when the group runs out.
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
        // Ten enemies over 5 seconds come every 0.5, the first on the next runSpawners call
        // because the timer starts at zero, the last after about 4.5.
        sp->interval = step->duration / (float)step->count;
        sp->timer = 0.0f;
        return;
    }
    // A full table costs this group, not the game.
    noteDropped(&game->droppedGroups, "Spawner table", "group");
}

// The caller must make sure waveStepPos is below the script's count.
static void runScriptStep(float dt) {
    WaveStep* step = &game->waveScript.steps[game->waveStepPos];
    switch (step->kind) {
        case stepWait:
            // Counts down inside the script itself, so the step holds its own progress between
            // calls.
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
    // A wait keeps the position until it is over, while a spawn or group takes one call: ten spawn
    // steps in a row spread over ten simulation steps.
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
    // Saved before the number goes up and the script is replaced, so the save holds the wave that
    // just ended, and with it a script already used up.
    saveGame(&game->lastSave);
    memset(&game->waveScript, 0, sizeof game->waveScript);
    game->waveStepPos = 0;
    game->waveNumber += 1;
    game->waveTime = 0.0f;
    buildWave(&game->waveScript, game->waveNumber);
    // After the last wave the number still goes up by one, but no new wave is announced.
    if (game->waveNumber <= lastWave) {
        snprintf(text, sizeof text, "Wave %d", game->waveNumber);
        logMessage(text);
    }
}

// liveEnemies is the caller's count and does not include enemies that runSpawners releases during
// this call.
void advanceWaves(float dt, int32_t liveEnemies) {
    int32_t running = runSpawners(dt);
    if (game->waveStepPos < game->waveScript.count) {
        runScriptStep(dt);
    } else if (liveEnemies <= 0 && running == 0 && game->health > 0) {
        // Needs the script used up, no enemy, no spawner and health left, so a lost game never
        // moves on to another wave.
        endWave();
    }
}

// ---- What is to come ------------------------------------------------------------------

static void countEnemies(WaveOutlook* out, int32_t type, int32_t count) {
    // The type indexes counts, so one outside the enemy range must be dropped here.
    if (type < enemyNormal || type > enemyVampire || count <= 0) return;
    out->counts[type] += count;
    out->total += count;
}

void outlookOfScript(const WaveScript* script, int32_t fromStep, WaveOutlook* out) {
    memset(out, 0, sizeof *out);
    bool sending = false;
    for (int32_t i = fromStep < 0 ? 0 : fromStep; i < script->count; i++) {
        const WaveStep* step = &script->steps[i];
        // Only waits before the first enemies count towards the start: wait 5, group, wait 10,
        // group gives 5 seconds.
        if (step->kind == stepWait && !sending && step->seconds > 0.0f) out->secondsToStart += step->seconds;
        if (step->kind == stepSpawn) countEnemies(out, step->enemyType, 1);
        if (step->kind == stepGroup) countEnemies(out, step->enemyType, step->count);
        if (step->kind == stepSpawn || step->kind == stepGroup) sending = true;
    }
}

void currentWaveOutlook(WaveOutlook* out) {
    memset(out, 0, sizeof *out);
    // Leaves wave at 0, which waveOutlookText takes as nothing to tell.
    if (game->waveNumber < 1 || game->waveNumber > lastWave) return;
    outlookOfScript(&game->waveScript, game->waveStepPos, out);
    out->wave = game->waveNumber;
    // A wait being run counts down in place, so the sum above is already
    // what is left of it.
    for (int32_t i = 0; i < game->waveStepPos && i < game->waveScript.count; i++) {
        int32_t kind = game->waveScript.steps[i].kind;
        if (kind == stepSpawn || kind == stepGroup) out->started = true;
    }
    // Nothing is counted twice: a group whose step has passed lives on only in its spawner, and
    // each enemy released lowers that spawner's remaining.
    for (int32_t i = 0; i < maxSpawners; i++) {
        const Spawner* sp = &game->spawners[i];
        if (sp->active) countEnemies(out, sp->enemyType, sp->remaining);
    }
    for (int32_t i = 0; i < maxEnemies; i++) {
        const Enemy* e = &game->enemies[i];
        if (e->active) countEnemies(out, e->type, 1);
    }
    // Once enemies have been sent, the waits summed from the remaining steps are pauses within the
    // wave, not time to its start.
    if (out->started) out->secondsToStart = 0.0f;
}

void nextWaveOutlook(WaveOutlook* out) {
    memset(out, 0, sizeof *out);
    int32_t next = game->waveNumber + 1;
    // During the last wave this leaves wave at 0, from which waveOutlookText knows that no other
    // follows.
    if (game->waveNumber < 1 || next > lastWave) return;
    // Built as the wave stage will build it, so the two never disagree.
    WaveScript nextScript;
    memset(&nextScript, 0, sizeof nextScript);
    buildWave(&nextScript, next);
    outlookOfScript(&nextScript, 0, out);
    out->wave = next;
}

// "25 Fast, 10 Tanky", in the order of the enemy types.
static void contentsText(const WaveOutlook* outlook, char* out, int32_t outSize) {
    int32_t used = 0;
    out[0] = 0;
    for (int32_t type = enemyNormal; type <= enemyVampire; type++) {
        if (outlook->counts[type] <= 0) continue;
        int n = snprintf(out + used, (size_t)(outSize - used), "%s%d %s", used > 0 ? ", " : "",
                         (int)outlook->counts[type], enemyTypeName(type));
        // snprintf returns the length it wanted, so this catches an entry that was cut short. The
        // text stays terminated, with as much of that entry as fitted.
        if (n < 0 || used + n >= outSize) break;
        used += n;
    }
    if (used == 0) snprintf(out, (size_t)outSize, "none");
}

// Game seconds as the player waits them at the chosen speed, rounded up.
static int32_t shownSeconds(float seconds) {
    // A speed of zero or less counts as x1, which avoids dividing by zero. 25 game seconds at x10
    // are 2.5 and show as 3.
    float speed = game->speedFactor > 0.0f ? game->speedFactor : 1.0f;
    return (int32_t)ceilf(seconds / speed);
}

void waveOutlookText(char* out, int32_t outSize) {
    if (outSize <= 0) return;
    out[0] = 0;
    WaveOutlook current, next;
    currentWaveOutlook(&current);
    if (current.wave == 0) return;
    nextWaveOutlook(&next);
    char contents[160];
    contentsText(&current, contents, sizeof contents);
    int n = 0;
    if (current.started) {
        n = snprintf(out, (size_t)outSize, "Wave %d left: %s\n", (int)current.wave, contents);
    } else {
        n = snprintf(out, (size_t)outSize, "Wave %d in %d s: %s\n", (int)current.wave,
                     (int)shownSeconds(current.secondsToStart), contents);
    }
    // Without this check a first line that was cut short would make the remaining size below zero
    // or negative.
    if (n < 0 || n >= outSize) return;
    if (next.wave == 0) {
        snprintf(out + n, (size_t)(outSize - n), "Wave %d is the last", (int)current.wave);
        return;
    }
    // The buffer can be used again because the current wave's line is already in out.
    contentsText(&next, contents, sizeof contents);
    snprintf(out + n, (size_t)(outSize - n), "Then wave %d (%d s after): %s", (int)next.wave,
             (int)shownSeconds(next.secondsToStart), contents);
}
