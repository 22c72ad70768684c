// The game record, the frame function with its time model, the message log
// and the id lookups.
#include "game/game.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "audio/audio.h"
#include "game/map.h"
#include "game/messages.h"
#include "game/sprites.h"
#include "game/tiled.h"
#include "game/ui.h"
#include "game/world.h"
#include "levels/levels.h"
#include "plat/plat.h"

Game* game = nullptr;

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
    for (Catalog& catalog : game->emitterCatalogs) freeCatalog(&catalog);
    free(game);
    game = nullptr;
}

void resetGame() {
    game->money = 1000;
    game->health = 100;
    game->selectedTowerId = -1;
    game->selectedEnemyId = -1;
    game->targetWave = 0;
    memset(game->towers, 0, sizeof game->towers);
    memset(game->enemies, 0, sizeof game->enemies);
    memset(game->bullets, 0, sizeof game->bullets);
    game->bulletSlotsUsed = 0;
    game->bulletFreeHint = 0;
    game->waveNumber = 0;
    memset(game->waveSteps, 0, sizeof game->waveSteps);
    game->waveStepCount = 0;
    game->waveStepPos = 0;
    memset(game->spawners, 0, sizeof game->spawners);
    loadMap(mapPath);
    // A pause would keep showing the old game's layers.
    game->paused = false;
    game->waveRestored = true;
}

// ---- Messages and lookups ------------------------------------------------------------

void logMessage(const char* text) {
    size_t length = strlen(text);
    size_t current = strlen(game->messageLog);
    // The text, its line feed and the terminator must fit.
    if (current + length + 1 >= (size_t)messageLogSize) {
        game->messageLog[0] = 0;
        current = 0;
    }
    size_t room = (size_t)messageLogSize - 2;  // line feed and terminator
    if (length > room) length = room;
    memcpy(game->messageLog + current, text, length);
    game->messageLog[current + length] = '\n';
    game->messageLog[current + length + 1] = 0;
    postMessage(text);
}

void logWarning(const char* text) {
    playGameSound(soundNope);
    logMessage(text);
}

Enemy* findEnemy(int32_t id) {
    for (int32_t i = 0; i < maxEnemies; i++) {
        Enemy* e = &game->enemies[i];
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

void playGameSound(int32_t index) {
    if (index < 0 || index >= gameSoundCount) return;
    game->soundRequests[index]++;
    if (game->sounds[index] && mixer) playSound(game->sounds[index], false);
}

void playRandomGameSound(int32_t first, int32_t count) {
    // The same choice as playRandomSound makes over a group with every sound present.
    playGameSound(first + randomInt(0, count - 1));
}

// ---- Start-up and reloads -------------------------------------------------------------

static const char* const emitterPaths[3] = {
    "assets/catalogs/bullet1Emitter.txt",
    "assets/catalogs/bullet2Emitter.txt",
    "assets/catalogs/bullet3Emitter.txt",
};

void onAssetChanged(const char* path) {
    printf("Updating file %s\n", path);
    for (int32_t i = 0; i < 3; i++) {
        if (!strEquals(path, game->emitterCatalogs[i].path)) continue;
        loadCatalog(&game->emitterCatalogs[i]);
        char text[300];
        snprintf(text, sizeof text, "Catalog %s has been reloaded\n", path);
        logWarning(text);
        return;
    }
    if (strEquals(path, spriteAtlasPath)) {
        loadSpriteAtlas();
    } else if (strEquals(path, spriteSheetPath)) {
        loadSpriteSheet();
    }
}

void startGame() {
    createGame();
    game->tilesetTexture = loadTexture("assets/tileset.png");
    loadSpriteAtlas();

    int32_t w = renderer->width;
    int32_t h = renderer->height;
    Texture** windowTargets[] = {
        &game->overlayTarget, &game->debugTarget, &game->rangeTarget, &game->worldTarget,
        &game->screenTarget, &game->effectTarget,
        &game->towerTargets[0], &game->towerTargets[1], &game->towerTargets[2],
    };
    for (Texture** t : windowTargets) *t = createTexture(nullptr, w, h);
    for (Texture*& t : game->iconTargets) t = createTexture(nullptr, 64, 64);
    for (Texture*& t : game->hudIconTargets) t = createTexture(nullptr, 32, 32);

    loadSpriteSheet();

    // The font keeps referring to its bytes, so they are never released.
    char* fontBytes = readFile("assets/fonts/arial.ttf");
    fontInit((const uint8_t*)fontBytes, &game->font);
    game->textTarget = createTexture(nullptr, textCanvasSize, textCanvasSize);
    if (textRaster) textRaster->textTarget = game->textTarget;

    loadSoundTable(game->sounds);
    resetGame();

    initParticlePool(particlePoolSize);
    for (int32_t i = 0; i < 3; i++) {
        defineEmitter(&game->bulletEmitters[i], &game->emitterCatalogs[i], emitterPaths[i]);
    }

    hotReloadRegister(spriteAtlasPath);
    hotReloadRegister(spriteSheetPath);
    if (hotReload) hotReload->onChange = onAssetChanged;
    hotReloadAll();
    // The start-up's own lines (catalogs bound) are no news to the player.
    memset(&messageBoard, 0, sizeof messageBoard);
}

void reloadLastSave() {
    SaveReader reader;
    initSaveReader(&reader, game->lastSave.buffer, game->lastSave.capacity);
    loadGame(&reader);
}

// The world is seen whole: window pixels at a zoom of 1.
const float viewZoom = 1.0f;

void stepParticles(float stepScale) {
    if (!particlePool) return;
    if (drawingAvailable()) {
        renderer->camera.width = (float)renderer->width / viewZoom;
        renderer->camera.height = (float)renderer->height / viewZoom;
    }
    updateParticles(stepScale);
    if (drawingAvailable()) drawParticles();
}

void startBurst(int32_t kind, float x, float y) {
    if (!particlePool || kind < 1 || kind > 3) return;
    Emitter* burst = spawnEmitter(&game->bulletEmitters[kind - 1]);
    if (!burst) return;
    burst->x = x;
    burst->y = y;
    burst->burst = true;
}

// ---- Time model and steps ----------------------------------------------------------------

void computeTimeScale(int32_t* stepCount, float* stepScale) {
    float speed = game->speedFactor;
    if (game->waveNumber < game->targetWave) speed *= 200.0f;
    *stepCount = 1;
    *stepScale = 1.0f;
    if (speed < 1.0f) *stepScale = speed;
    if (speed > 1.0f) *stepCount = (int32_t)speed;
    if (!game->playing) *stepScale = 0.0f;
}

void gameStep(bool lastStep, float stepScale) {
    game->lastStep = lastStep;
    game->stepScale = stepScale;
    if (drawingAvailable()) renderer->drawEnabled = lastStep;
    game->simPulse = fabsf(sinf(game->simTime * 3.14159f));
    float dt = (float)(0.016666666666666666 * (double)stepScale);
    game->dt = dt;
    game->waveTime += dt;

    beginLayer(game->worldTarget);
    int32_t liveEnemies = enemyStage(stepScale);
    towerStage(dt);
    bulletStage(dt);

    beginLayer(game->rangeTarget);
    drawRange();
    endLayer(game->rangeTarget);

    beginLayer(game->overlayTarget);
    pointerStage(lastStep);
    drawScreens();
    advanceWaves(dt, liveEnemies);
    endLayer(game->overlayTarget);

    stepParticles(stepScale);
    endLayer(game->worldTarget);

    composeLayers();
    if (mixer) updateAudio();

    game->stepCounter += 1;
    game->simTime += dt;
}

void checkHealth() {
    if (game->health > 0) return;
    char text[64];
    snprintf(text, sizeof text, "Wave %d lost: replaying it from its start", game->waveNumber);
    logMessage(text);
    reloadLastSave();
}

void simulateFrame() {
    int32_t stepCount = 1;
    float stepScale = 1.0f;
    computeTimeScale(&stepCount, &stepScale);
    game->stepCount = stepCount;
    game->realPulse = fabsf(sinf(game->realTime * 3.14159f));
    if (game->paused) {
        game->stepCount = 0;
        holdPausedFrame();
    } else {
        for (int32_t s = 0; s < stepCount; s++) gameStep(s == stepCount - 1, stepScale);
        checkHealth();
    }
    game->realTime = (float)((double)game->realTime + 0.016666666666666666);
}

void gameFrame() {
    if (!game) startGame();
    TimeStamp start;
    getTime(&start);
    simulateFrame();
    buildGui();
    platEndFrame();
    TimeStamp end;
    getTime(&end);
    game->frameTime = elapsedMs(start, end);
}
