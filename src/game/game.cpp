// The game record, the frame function with its time model, the message log
// and the id lookups.
//
// How a frame runs
//
// The platform loop calls gameFrame once per shown frame; the first call
// loads everything (startGame). Game time ignores the wall clock: at x1 a
// frame moves the game on by one step of 1/60 s. computeTimeScale turns the
// speed into steps: below x1 one shorter step, above x1 several full steps,
// 200 times as many while fast-forwarding to targetWave, and steps of length
// 0 before "Play". simulateFrame runs the steps, reloads the autosave if
// health fell to 0 or below during them, and moves realTime on by 1/60.
//
// A step (gameStep) runs the stages in this order: enemies, towers, bullets,
// the pointer (hover, selection, placement), the waves (spawners, one script
// step or the end of a wave), the particles, then the audio refill. Stages
// only simulate. Only the frame's last step draws and acts on clicks: there
// each stage is followed by its draw pass (world.cpp), so the picture shows
// what that stage just left, in window-sized layers:
//   worldTarget   enemies, towers (the selected one glowing), bolts and
//                 blasts, and last the particle bursts;
//   rangeTarget   the selected tower's range circle, after the bullets;
//   overlayTarget the placement preview, after the pointer stage;
//   screenTarget  refusal, title, reward or win picture (screens.cpp);
//   debugTarget   the debug window's drawings, kept until it clears them.
// composeLayers then stacks them into effectTarget over white: the map's
// ground (while playing), range, world, the map's top layer (while
// playing), overlay, screens, debug; and draws that onto the window.
//
// After the steps buildGui (gui.cpp) builds the GUI windows: the debug, build,
// selection and options windows while playing, the title windows before;
// platEndFrame draws them over the picture and presents it.
#include "game/game.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "audio/audio.h"
#include "game/map.h"
#include "game/saves.h"
#include "game/messages.h"
#include "game/run.h"
#include "game/sprites.h"
#include "game/tiled.h"
#include "game/ui.h"
#include "game/world.h"
#include "levels/levels.h"
#include "levels/sounds.h"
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
    game->bulletSlotsShown = 0;
    game->waveNumber = 0;
    memset(&game->waveScript, 0, sizeof game->waveScript);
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

static_assert(gameSoundCount == soundTableCount, "one sound per table entry");

void loadSoundTable(Sound* out[gameSoundCount]) {
    for (int32_t i = 0; i < soundTableCount; i++) {
        out[i] = loadSound(soundTable[i].path, soundTable[i].volume);
    }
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
        Catalog* catalog = &game->emitterCatalogs[i];
        // A rejected file keeps the old values and must not claim otherwise.
        char text[catalogPathSize + catalogReasonSize + 32];
        if (loadCatalog(catalog)) {
            snprintf(text, sizeof text, "Catalog %s has been reloaded\n", path);
        } else {
            snprintf(text, sizeof text, "Catalog %s rejected: %s\n", path, catalog->rejection);
        }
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
    lendFramesToParticles();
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
    // Only the frame's last step draws: each draw pass right after its stage.
    bool drawing = lastStep && drawingAvailable();

    int32_t liveEnemies = enemyStage(stepScale);
    if (drawing) {
        beginLayer(game->worldTarget);
        drawEnemies();
    }
    towerStage(dt);
    if (drawing) drawTowers();
    bulletStage(dt);
    if (drawing) {
        drawBullets();
        beginLayer(game->rangeTarget);
        drawRange();
        endLayer(game->rangeTarget);
    }

    pointerStage(lastStep);
    if (drawing) {
        beginLayer(game->overlayTarget);
        drawPreview();
        drawScreens();
        endLayer(game->overlayTarget);
    }
    advanceWaves(dt, liveEnemies);

    updateParticles(stepScale);
    if (drawing) {
        drawBursts();
        endLayer(game->worldTarget);
        composeLayers();
    }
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
    // Play left unwatched would drain health unseen.
    if (plat && plat->focusLostNow && game->playing) game->paused = true;
    if (game->paused) {
        game->stepCount = 0;
        // The held picture cannot show a new tower or selection, so say why
        // the click did nothing.
        if (plat && plat->mouseClicked && !plat->mouseOverGui && plat->mouseButton <= 1)
            logMessage("Paused: press P to build or select");
        holdPausedFrame();
    } else {
        int32_t waveBefore = game->waveNumber;
        for (int32_t s = 0; s < stepCount; s++) gameStep(s == stepCount - 1, stepScale);
        checkHealth();
        // A cleared wave's save goes to the player's file at once, so a
        // crash or a kill loses no more than the wave being played.
        if (game->waveNumber > waveBefore) closeKeptRun();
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
