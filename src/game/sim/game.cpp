// The game record, its reset, the message log, the events and the id lookups.
#include "game/sim/game.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "game/sim/map.h"
#include "game/sim/saves.h"
#include "game/sim/tiled.h"
#include "levels/levels.h"
#include "levels/sounds.h"
#include "plat/plat.h"

Game* game = nullptr;

// The other fields start from calloc's zeros. A speedFactor of 0 would make computeTimeScale
// return a step length of 0, so it is set here.
void createGame() {
    game = (Game*)calloc(1, sizeof(Game));
    PLAT_ASSERT(game != nullptr);
    printf("Game is %0.2f mb btw\n", (double)sizeof(Game) / 1048576.0);
    game->speedFactor = 1.0f;
}

void freeGame() {
    if (!game) return;
    freeTiledMap(game->map);
    freeSaveStream(&game->lastSave);
    free(game);
    game = nullptr;
}

const DifficultyRules difficultyRules[difficultyCount] = {
    {"Normal", 1000, 100, 100},
    {"Easy", 1500, 200, 125},
};

static const DifficultyRules* currentRules() {
    int32_t d = game->difficulty;
    // A difficulty outside the table falls back to Normal instead of indexing past its end.
    return &difficultyRules[d >= 0 && d < difficultyCount ? d : difficultyNormal];
}

int32_t difficultyBounty(int32_t enemyType) {
    int32_t base = bounty(enemyType);
    int32_t percent = currentRules()->bountyPercent;
    // The product is taken in 64 bits and the division drops the fraction: a bounty of 5 at 125
    // percent pays 6.
    return percent == 100 ? base : (int32_t)((int64_t)base * percent / 100);
}

void addRunStat(int32_t* count, int32_t amount) {
    // Summed in 64 bits so that the limits are tested before the value could overflow; a negative
    // sum becomes 0.
    int64_t sum = (int64_t)*count + amount;
    *count = sum > runStatMax ? runStatMax : (sum < 0 ? 0 : (int32_t)sum);
}

void countPlayFrame() {
    if (game->playing && !game->refused && !game->paused && game->waveNumber <= lastWave) {
        addRunStat(&game->stats.framesPlayed, 1);
    }
}

// Empties the board and reloads the map for a fresh start under the current difficulty. nextId is
// left alone, so an id held from before the reset cannot match a newer enemy, tower or bullet.
void resetGame() {
    game->money = currentRules()->money;
    game->health = currentRules()->health;
    memset(&game->stats, 0, sizeof game->stats);
    game->selectedTowerId = -1;
    game->selectedEnemyId = -1;
    game->targetWave = 0;
    memset(game->towers, 0, sizeof game->towers);
    memset(game->enemies, 0, sizeof game->enemies);
    memset(game->bullets, 0, sizeof game->bullets);
    // These counters describe the bullet table, so they must go back to 0 together with it.
    game->bulletSlotsUsed = 0;
    game->bulletFreeHint = 0;
    game->bulletSlotsShown = 0;
    game->waveNumber = 0;
    memset(&game->waveScript, 0, sizeof game->waveScript);
    game->waveStepPos = 0;
    memset(game->spawners, 0, sizeof game->spawners);
    loadMap(mapPath);
    // A pause would keep showing the old game's layers.
    game->paused = false;
    game->lostWave = 0;
    game->waveRestored = true;
}

// ---- Events, messages and lookups ----------------------------------------------------

static GameEvent* pushEvent(int32_t kind) {
    // Returns the next event, zeroed except for its kind, or null when the list is full; callers
    // must check before filling it in.
    GameEvents* events = &game->events;
    if (events->count >= maxGameEvents) {
        events->dropped++;
        return nullptr;
    }
    GameEvent* event = &events->list[events->count++];
    memset(event, 0, sizeof *event);
    event->kind = kind;
    return event;
}

void startBurst(int32_t kind, float x, float y) {
    GameEvent* event = pushEvent(eventBurst);
    if (!event) return;
    event->value = kind;
    event->x = x;
    event->y = y;
}

void noteDropped(int32_t* count, const char* table, const char* what) {
    if (*count < INT32_MAX) *count += 1;
    // Clearing the lowest set bit leaves 0 only for powers of two: 4 & 3 is 0 and prints, 6 & 5 is
    // 4 and does not.
    if ((*count & (*count - 1)) == 0) printf("%s full: %s dropped (%d so far)\n", table, what, (int)*count);
}

void logMessage(const char* text) {
    size_t length = strlen(text);
    size_t current = strlen(game->messageLog);
    // The text, its line feed and the terminator must fit.
    if (current + length + 1 >= (size_t)messageLogSize) {
        // A message that does not fit empties the whole log first; one longer than the log itself
        // is then cut to the room available.
        game->messageLog[0] = 0;
        current = 0;
    }
    size_t room = (size_t)messageLogSize - 2;  // line feed and terminator
    if (length > room) length = room;
    memcpy(game->messageLog + current, text, length);
    game->messageLog[current + length] = '\n';
    game->messageLog[current + length + 1] = 0;
    GameEvent* event = pushEvent(eventMessage);
    // The event's copy is cut to the size of its text field, while the log has the longer text.
    if (event) snprintf(event->text, sizeof event->text, "%s", text);
}

void logWarning(const char* text) {
    playGameSound(soundNope);
    logMessage(text);
}

Enemy* findEnemy(int32_t id) {
    for (int32_t i = 0; i < maxEnemies; i++) {
        Enemy* e = &game->enemies[i];
        // Freed slots keep their old id, so the active test is what stops a removed enemy from
        // being found.
        if (e->active && e->id == id) return e;
    }
    return nullptr;
}

Tower* findTower(int32_t id) {
    for (int32_t i = 0; i < maxTowers; i++) {
        Tower* t = &game->towers[i];
        if (t->active && t->id == id) return t;
    }
    return nullptr;
}

static_assert(gameSoundCount == soundTableCount, "one sound per table entry");

void playGameSound(int32_t index) {
    if (index < 0 || index >= gameSoundCount) return;
    // Counted before the event is pushed, so a request still counts when the event list is full.
    game->soundRequests[index]++;
    GameEvent* event = pushEvent(eventSound);
    if (event) event->value = index;
}

void playRandomGameSound(int32_t first, int32_t count) {
    // The same choice as playRandomSound makes over a group with every sound present.
    playGameSound(first + randomInt(0, count - 1));
}

// ---- Reloads and steps ----------------------------------------------------------------

void reloadLastSave() {
    SaveReader reader;
    initSaveReader(&reader, game->lastSave.buffer, game->lastSave.capacity);
    loadGame(&reader);
}

// ---- Time model and steps ----------------------------------------------------------------

void computeTimeScale(int32_t* stepCount, float* stepScale) {
    float speed = game->speedFactor;
    // While catching up to targetWave a speed of 1 becomes 200 full steps a frame.
    if (game->waveNumber < game->targetWave) speed *= 200.0f;
    *stepCount = 1;
    *stepScale = 1.0f;
    // Slow speeds shorten the single step, fast ones repeat full steps: 0.5 gives one step of half
    // length, 2.5 gives two of full length.
    if (speed < 1.0f) *stepScale = speed;
    if (speed > 1.0f) *stepCount = (int32_t)speed;
    // Steps still run before play, but with a dt of 0, so the simulation clocks stand still.
    if (!game->playing) *stepScale = 0.0f;
}

void beginStep(bool lastStep, float stepScale) {
    game->lastStep = lastStep;
    game->stepScale = stepScale;
    // Uses simTime as the previous step left it, since endStep adds this step's dt only
    // afterwards; waveTime already includes it.
    game->simPulse = fabsf(sinf(game->simTime * 3.14159f));
    float dt = (float)(0.016666666666666666 * (double)stepScale);
    game->dt = dt;
    game->waveTime += dt;
}

void endStep() {
    game->stepCounter += 1;
    game->simTime += game->dt;
}

void togglePause() {
    if (!game->playing) return;
    // Resuming goes through playOn so that the lost wave is forgotten along with the pause.
    if (game->paused) playOn();
    else game->paused = true;
}

void playOn() {
    game->paused = false;
    game->lostWave = 0;
}

void checkHealth() {
    if (game->health > 0) return;
    // Read before the reload, which puts the saved game's state in place of this one.
    int32_t lost = game->waveNumber;
    char text[64];
    snprintf(text, sizeof text, "Wave %d lost: replaying it from its start", lost);
    logMessage(text);
    reloadLastSave();
    // Must follow the reload: the reset within a load sets lostWave to 0 and would wipe an earlier
    // value.
    game->lostWave = lost;
}
