// The frame: input, steps, events, drawing, GUI and presenting.
//
// How a frame runs
//
// The platform loop calls gameFrame once per shown frame; the first call
// loads what the title shows (startGame, the sprite atlas decoded ahead on a
// thread since the program's start), shows its picture at once, before the
// GUI's first frame (which only sizes its new windows), and, once that
// frame is presented, the rest (finishStart: the sounds not played yet, the
// programs of the draws the title does not make, and the shader compiler's
// tables let go; play reads the tileset when it draws the map's pictures).
// Game time ignores the wall clock: at x1 a frame moves the game on by one
// step of 1/60 s. computeTimeScale turns the speed into steps: below x1 one
// shorter step, above x1 several full steps, 200 times as many while
// fast-forwarding to targetWave, and steps of length 0 before "Play".
// simulateFrame runs the steps, reloads the autosave if health fell to 0 or
// below during them (the next frame runs its steps, which start the wave
// again, and then pauses), and moves realTime on by 1/60.
//
// A step (gameStep) runs the stages of game/sim in this order: enemies,
// towers, bullets, the pointer (hover, selection, placement; it is handed
// the platform's pointer), the waves (spawners, one script step or the end
// of a wave); then the events, the particles, the audio refill and, in the
// frame's last step, the drawing. Stages
// only simulate: what the player should hear or see happen (a sound, a
// message, a burst at x, y, a refusal's sound and line) they push onto the
// record's event list, and drainEvents plays the sounds, posts the lines to
// the message board and starts the bursts, after every step and again after
// the GUI. Only the frame's last step draws and acts on clicks. It keeps a
// snapshot (game/sim/snapshot.h) of what a later stage of it changes: the
// enemies after the enemy stage, the towers and the selection after the
// tower stage, the screens' clocks after the pointer stage. After all its
// stages drawStep runs the draw passes (game/view), which read the records
// and the snapshot and write neither, so the picture shows each part as its
// own stage left it, in window-sized layers:
//   worldTarget   enemies, towers (the selected one glowing), bolts and
//                 blasts, and last the particle bursts;
//   rangeTarget   the selected tower's range circle (cleared first: the
//                 tower's glow was blurred through it);
//   overlayTarget the pointer stage's placement preview (cleared first:
//                 the selected tower was drawn apart in it for its glow);
//   screenTarget  refusal, title, reward or win picture (view/screens.cpp);
//   debugTarget   the debug window's drawings, kept until it clears them.
// composeLayers then stacks them over white: the map's ground (while
// playing), range, world, the map's top layer (while playing), overlay,
// screens, debug; onto the window, only in the cells where a layer changed
// since the last composition (the paused board's picture is kept composed
// in effectTarget, and let go once play goes on). A layer left empty for
// two seconds gives its storage back. The title
// and the win screen take a new pose ten times a second and are only drawn
// then, and the paused board's pulsing upgrade icons keep the same poses; a
// picture the window already holds is not composed again, and under
// unchanged GUI windows the frame is not presented at all.
//
// After the steps buildGui (game/ui) builds the GUI windows: the debug, build,
// selection and options windows while playing, the title windows before;
// their icons are drawn only when what they show changes, their clicks act
// on the records as commands, and their events are drained next.
// platEndFrame draws the windows over the picture and presents it: where
// the back buffer keeps the last frame, only the changed cells (and changed
// icons) and the GUI windows that changed, moved, opened or closed are drawn
// again, the GUI over them.
#include "game/frame.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "audio/audio.h"
#include "game/sim/game.h"
#include "game/sim/run.h"
#include "game/sim/snapshot.h"
#include "game/ui/settings.h"
#include "game/ui/messages.h"
#include "game/ui/panels.h"
#include "game/ui/ui.h"
#include "game/view/screens.h"
#include "game/view/loading.h"
#include "game/view/sprites.h"
#include "game/view/world.h"
#include "game/view/view.h"
#include "levels/levels.h"
#include "levels/sounds.h"
#include "plat/plat.h"

void loadSoundTable(Sound* out[gameSoundCount]) {
    for (int32_t i = 0; i < soundTableCount; i++) out[i] = openTableSound(i);
}

// ---- Start-up and reloads -------------------------------------------------------------

void decodeStartPictures(const char* assetPrefix) {
    // The atlas alone: the title needs it. The tileset, decoded beside the
    // window's making and the title's first frame, took a core from them
    // on two; play reads it when it draws the map's pictures.
    const char* const pictures[] = {spriteAtlasPath};
    decodePicturesAhead(assetPrefix, pictures, 1);
}

static const char* const emitterPaths[3] = {
    "assets/catalogs/bullet1Emitter.txt",
    "assets/catalogs/bullet2Emitter.txt",
    "assets/catalogs/bullet3Emitter.txt",
};

// The simulation times the guns by the sheet's animations; the view owns
// them and never writes the game record, so the frame copies the slots over
// after every load (a rejected reload keeps the old ones, still valid).
static void shareAnimSlots() {
    for (int32_t i = 0; i < animSlotCount; i++) game->animSlots[i] = view->animSlots[i];
}

bool onAssetChanged(const char* path) {
    printf("Updating file %s\n", path);
    for (int32_t i = 0; i < 3; i++) {
        if (!strEquals(path, view->emitterCatalogs[i].path)) continue;
        Catalog* catalog = &view->emitterCatalogs[i];
        // A rejected file keeps the old values and must not claim otherwise;
        // only a rejection is worth the warning sound.
        char text[catalogPathSize + catalogReasonSize + 32];
        if (loadCatalog(catalog)) {
            snprintf(text, sizeof text, "Catalog %s has been reloaded\n", path);
            logMessage(text);
            return true;
        }
        snprintf(text, sizeof text, "Catalog %s rejected: %s\n", path, catalog->rejection);
        logWarning(text);
        return false;
    }
    if (strEquals(path, spriteAtlasPath)) return loadSpriteAtlas();
    if (strEquals(path, spriteSheetPath)) {
        bool changed = loadSpriteSheet();
        shareAnimSlots();
        return changed;
    }
    return true;
}

void startGame() {
    // A new start owns a new view as it owns a new record.
    freeView();
    createGame();
    // The start-up's reload of every watched file below is the sprites'
    // first and only load.
    hotReloadRegister(spriteAtlasPath);
    hotReloadRegister(spriteSheetPath);

    int32_t w = renderer->width;
    int32_t h = renderer->height;
    Texture** windowTargets[] = {
        &view->overlayTarget, &view->debugTarget, &view->rangeTarget, &view->worldTarget,
        &view->screenTarget, &view->effectTarget,
        &view->towerTarget,
    };
    for (Texture** t : windowTargets) *t = createTexture(nullptr, w, h);
    for (Texture*& t : view->iconTargets) t = createTexture(nullptr, 64, 64);
    for (Texture*& t : view->hudIconTargets) t = createTexture(nullptr, 32, 32);

    // The font keeps referring to its bytes, so they are never released.
    char* fontBytes = readFile("assets/fonts/arial.ttf");
    fontInit((const uint8_t*)fontBytes, &view->font);
    view->textTarget = createTexture(nullptr, textCanvasSize, textCanvasSize);
    if (textRaster) textRaster->textTarget = view->textTarget;

    // Sounds are opened when first played (the title's music); the rest
    // once the title is shown (finishStart).
    resetGame();

    initParticlePool(particlePoolSize);
    lendFramesToParticles();
    for (int32_t i = 0; i < 3; i++) {
        defineEmitter(&view->bulletEmitters[i], &view->emitterCatalogs[i], emitterPaths[i]);
    }

    if (hotReload) hotReload->onChange = onAssetChanged;
    hotReloadAll();
    // The start-up's own lines (catalogs bound) are no news to the player.
    drainEvents();
    memset(&messageBoard, 0, sizeof messageBoard);
}

void finishStart() {
    if (view->startFinished) return;
    view->startFinished = true;
    dropPicturesAhead();
    openSoundTable();
    // The other draws' programs now, while the compiler still has its
    // tables (the GUI compiled its own in its first frame); then they go.
    buildDrawPrograms();
    releaseShaderCompiler();
}

// ---- Events and input -------------------------------------------------------------------

// A burst of the bullet kind's emitter at (x, y) when the pool has room.
static void spawnBurst(int32_t kind, float x, float y) {
    if (!particlePool || kind < 1 || kind > 3) return;
    Emitter* burst = spawnEmitter(&view->bulletEmitters[kind - 1]);
    if (!burst) return;
    burst->x = x;
    burst->y = y;
    burst->burst = true;
}

void drainEvents() {
    GameEvents* events = &game->events;
    for (int32_t i = 0; i < events->count; i++) {
        const GameEvent* event = &events->list[i];
        switch (event->kind) {
            case eventSound: {
                Sound* sound = gameSound(event->value);
                if (sound && mixer) playSound(sound, false);
                break;
            }
            case eventMessage:
                postMessage(event->text);
                break;
            case eventBurst:
                spawnBurst(event->value, event->x, event->y);
                break;
        }
    }
    events->count = 0;
}

PointerInput platPointer() {
    PointerInput pointer = {};
    if (!plat) return pointer;
    pointer.present = true;
    pointer.x = plat->mouseX;
    pointer.y = plat->mouseY;
    pointer.clicked = plat->mouseClicked;
    pointer.overGui = plat->mouseOverGui;
    pointer.button = plat->mouseButton;
    return pointer;
}

// ---- Steps and frames ----------------------------------------------------------------------

// The last step's picture, after its stages, in window-sized layers; the
// passes nest and run in one fixed order.
static void drawStep() {
    // The build icons' tower target.
    letGoWhenUnused(view->towerTarget);
    beginLayer(view->worldTarget);
    drawEnemies(stepSnapshot);
    drawTowers(stepSnapshot);
    drawBullets();
    beginLayer(view->rangeTarget);
    drawRange(stepSnapshot);
    endLayer(view->rangeTarget);
    beginLayer(view->overlayTarget);
    drawPreview();
    drawScreens(stepSnapshot.clock);
    endLayer(view->overlayTarget);
    drawBursts();
    endLayer(view->worldTarget);
    composeLayers();
}

void gameStep(bool lastStep, float stepScale) {
    beginStep(lastStep, stepScale);
    // A hidden window is not drawn at all.
    if (drawingAvailable()) renderer->drawEnabled = lastStep && !(plat && plat->windowHidden);
    float dt = game->dt;
    // Only the frame's last step draws, after its stages; what a later stage
    // changes of what an earlier one left is kept in the snapshot.
    bool drawing = renderer && renderer->drawEnabled;

    int32_t liveEnemies = enemyStage(stepScale);
    if (drawing) snapEnemies();
    towerStage(dt);
    if (drawing) snapTowers();
    bulletStage(dt);
    pointerStage(lastStep, platPointer());
    if (drawing) snapClock();
    advanceWaves(dt, liveEnemies);
    // The bursts asked for in this step start before the particles move.
    drainEvents();

    updateParticles(stepScale);
    if (mixer) updateAudio();
    endStep();
    if (drawing) drawStep();
}

void holdPausedFrame() {
    // The layers still hold the last step's picture.
    if (drawingAvailable()) {
        renderer->drawEnabled = !(plat && plat->windowHidden);
        composeHeldLayers();
    }
    if (mixer) updateAudio();
}

void simulateFrame() {
    int32_t stepCount = 1;
    float stepScale = 1.0f;
    computeTimeScale(&stepCount, &stepScale);
    game->stepCount = stepCount;
    // Play left unwatched would drain health unseen.
    if (plat && plat->focusLostNow && game->playing) game->paused = true;
    // Over the paused board's standing picture only the upgrade icons pulse;
    // they take the slow screens' ten poses a second, so the window is shown
    // anew ten times a second rather than every frame.
    float pulseTime = game->paused ? slowPoseTime(game->realTime) : game->realTime;
    game->realPulse = fabsf(sinf(pulseTime * 3.14159f));
    if (game->paused) {
        game->stepCount = 0;
        // The held picture cannot show a new tower or selection, so say why
        // the click did nothing.
        if (plat && plat->mouseClicked && !plat->mouseOverGui && plat->mouseButton <= 1)
            logMessage("Paused: press P to build or select");
        holdPausedFrame();
    } else {
        int32_t waveBefore = game->waveNumber;
        // The frame after a loss: its steps build the replayed wave and draw
        // the board as it was reloaded, then the replay waits for the player,
        // who at speed saw nothing of the loss coming.
        bool holdAfterSteps = game->lostWave != 0;
        countPlayFrame();
        for (int32_t s = 0; s < stepCount; s++) gameStep(s == stepCount - 1, stepScale);
        checkHealth();
        if (holdAfterSteps) game->paused = true;
        drainEvents();
        // A cleared wave's save goes to the player's file at once, so a
        // crash or a kill loses no more than the wave being played.
        if (game->waveNumber > waveBefore) closeKeptRun();
    }
    game->realTime = (float)((double)game->realTime + 0.016666666666666666);
}

// "Play again" on the win screen: a new game whose wave 1 is built at once
// and waits, paused at x1, for the player.
static void playAgain() {
    game->playAgainAsked = false;
    resetGame();
    gameStep(true, 0.0f);
    chooseSpeed(initialPanels.speedChoice);
    game->speedFactor = speedFactors[initialPanels.speedChoice];
    game->paused = true;
}

void gameFrame() {
    if (!game) startGame();
    TimeStamp start;
    getTime(&start);
    if (game->playAgainAsked) playAgain();
    simulateFrame();
    // The title's picture need not wait for the GUI's first frame.
    if (!view->startFinished) presentPictureAlone();
    buildGui();
    drainEvents();
    platEndFrame();
    TimeStamp end;
    getTime(&end);
    game->frameTime = elapsedMs(start, end);
    // The title is on the screen: now what it does not show.
    finishStart();
}

// ---- Player files ----------------------------------------------------------------------

void openPlayerFiles() {
    char path[userPathSize];
    if (userDataPath("run.sav", path)) openKeptRun(path);
    else printf("No home folder: the run will not be kept\n");
    if (userConfigPath("settings.txt", path)) openSettings(path);
    else printf("No home folder: the settings will not be kept\n");
}

void closePlayerFiles() {
    closeKeptRun();
    closeSettings();
}
