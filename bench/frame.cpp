// Whole frames in a real window (needs DISPLAY; software GL on Xvfb): the
// game playing with an empty board, and with 60 towers of mixed kinds, one
// of them selected, and 150 enemies walking the path; the board growing from
// 0 to 120 towers; the title, pause and win screens; and the full-window
// pass the frames are measured in.
//
// Every frame benchmark reports wall time ("Time") beside the CPU time of the
// whole process, every thread included ("CPU"), so that the driver's and the
// mixer's threads count. Interleaved repetitions: --benchmark_repetitions=3
// --benchmark_enable_random_interleaving=true (the README's figures).
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "../tests/gamedefence.h"
#include "audio/audio.h"
#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"
#include "game/sim/map.h"
#include "game/view/world.h"
#include "game/view/view.h"
#include "imgui.h"

// Opens the window once and loads the game; false without a display.
static bool startWindowedGame() {
    // The record the last start made: a simulation benchmark run in between
    // (interleaved repetitions) leaves one of its own, without the view's.
    static Game* started = nullptr;
    if (plat && plat->window && game && game == started) return true;
    if (!getenv("DISPLAY")) return false;
    if (!plat || !plat->window) {
        char prefix[256];
        findAssetPrefix(prefix);
        platInit(1280, 720, prefix);
        audioInit();
        rendererInit(1280, 720);
    }
    game = nullptr;
    startGame();
    started = game;
    return true;
}

// What the counters below start from.
struct DrawCounts {
    int64_t calls, quads, presents, partial;
};

static DrawCounts drawCounts() {
    return DrawCounts{renderer->batch.drawCalls, renderer->batch.quadsSent, plat->presentCount, plat->partialPresents};
}

// Draw calls and quads of the batched draws per frame, and the presents
// (whole or of the changed part) and those of the changed part alone.
static void countDraws(benchmark::State& state, DrawCounts before) {
    DrawCounts now = drawCounts();
    const benchmark::Counter::Flags perFrame = benchmark::Counter::kAvgIterations;
    state.counters["drawCalls"] = benchmark::Counter((double)(now.calls - before.calls), perFrame);
    state.counters["quads"] = benchmark::Counter((double)(now.quads - before.quads), perFrame);
    state.counters["presents"] = benchmark::Counter((double)(now.presents - before.presents), perFrame);
    state.counters["partial"] = benchmark::Counter((double)(now.partial - before.partial), perFrame);
}

// One frame as the platform loop runs it, without its sleep and with the
// GL work finished.
static void runFrame() {
    if (plat->guiEnabled) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
    }
    pumpEvents();
    gameFrame();
    glFinish();
}

// Playing wave 5 on a script that never runs out: nothing spawns by
// itself, the wave never ends and the reward picture stands beside the
// board. (Past the last wave the win screen would cover the board.)
static void startQuietPlay() {
    srand(1);
    resetGame();
    // Bursts left by an earlier benchmark would live on under a zero step.
    initParticlePool(particlePoolSize);
    game->playing = true;
    game->ageConfirmed = true;
    game->speedFactor = 1.0f;
    game->buildType = 0;
    game->health = 1000000;
    game->waveNumber = 5;
    buildWave(&game->waveScript, wonWave);
}

// Enemies that do not die.
const int32_t undying = 100000000;

// Buildable cells beside a path cell, in scan order.
static void placeTowersBesidePath(int32_t count) {
    int32_t placed = 0;
    for (int32_t r = 0; r < game->mapHeight && placed < count; r++) {
        for (int32_t c = 0; c < game->mapWidth && placed < count; c++) {
            if (!cellBuildable(c, r)) continue;
            bool besidePath = false;
            for (int32_t dr = -1; dr <= 1; dr++)
                for (int32_t dc = -1; dc <= 1; dc++) {
                    int32_t cc = c + dc, rr = r + dr;
                    if (cc >= 0 && rr >= 0 && cc < game->mapWidth && rr < game->mapHeight &&
                        !cellBuildable(cc, rr))
                        besidePath = true;
                }
            if (!besidePath) continue;
            Tower* t = placeTestTower(1 + placed % 3, (float)cellCentre(c), (float)cellCentre(r));
            t->rateOfFireLevel = placed % 4;
            t->rangeLevel = placed % 3;
            placed++;
        }
    }
}

// The unit of frame cost: one window-sized target drawn whole into another,
// blended as layers are composed. A frame's time over this one says how many
// full-window passes it costs, whatever the machine.
static void BM_FullWindowPass(benchmark::State& state) {
    if (!startWindowedGame()) {
        state.SkipWithError("needs an X display (DISPLAY)");
        return;
    }
    renderer->drawEnabled = true;
    int32_t w = renderer->width, h = renderer->height;
    Texture* source = createTexture(nullptr, w, h);
    Texture* destination = createTexture(nullptr, w, h);
    // Partly covered, partly see-through, as a layer is.
    pushTarget(source);
    clearTarget(0, 0, 0, 0);
    for (int32_t i = 0; i < 16; i++) {
        uint32_t colour = packArgb((uint8_t)(40 + i * 12), 200, 120, 60);
        drawRect((float)(i * w / 16), 0, (float)(w / 24), (float)h, colour);
    }
    popTarget();
    pushTarget(destination);
    clearTarget(1, 1, 1, 1);
    popTarget();
    glFinish();
    SpriteParams params = defaultSpriteParams();
    for (auto _ : state) {
        pushTarget(destination);
        drawSprite(source, params);
        popTarget();
        glFinish();
    }
    destroyTexture(source);
    destroyTexture(destination);
}
BENCHMARK(BM_FullWindowPass)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime()->MeasureProcessCPUTime();

static void BM_FrameEmpty(benchmark::State& state) {
    if (!startWindowedGame()) {
        state.SkipWithError("needs an X display (DISPLAY)");
        return;
    }
    startQuietPlay();
    for (int32_t i = 0; i < 5; i++) runFrame();
    for (auto _ : state) runFrame();
    state.counters["towers"] = activeTowers();
    state.counters["enemies"] = activeEnemies();
}
BENCHMARK(BM_FrameEmpty)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime()->MeasureProcessCPUTime();

static void framesWithTowers(benchmark::State& state, int32_t towers, int32_t enemies, bool bounded) {
    if (!startWindowedGame()) {
        state.SkipWithError("needs an X display (DISPLAY)");
        return;
    }
    startQuietPlay();
    placeTowersBesidePath(towers);
    if (towers > 0) game->selectedTowerId = game->towers[0].id;
    for (int32_t i = 0; i < enemies; i++) spawnAlongPath(i, undying);
    worldDrawing.boundTowerPasses = bounded;
    // Let the towers start firing.
    for (int32_t i = 0; i < 30; i++) runFrame();
    int64_t bullets = 0;
    int32_t spawned = enemies;
    DrawCounts counts = drawCounts();
    for (auto _ : state) {
        runFrame();
        state.PauseTiming();
        // Enemies that reached the end come back along the path.
        for (int32_t n = activeEnemies(); n < enemies; n++) spawnAlongPath(spawned++, undying);
        bullets += activeBullets();
        state.ResumeTiming();
    }
    countDraws(state, counts);
    worldDrawing.boundTowerPasses = true;
    state.counters["towers"] = activeTowers();
    state.counters["enemies"] = activeEnemies();
    state.counters["bullets"] = benchmark::Counter((double)bullets, benchmark::Counter::kAvgIterations);
}

static void BM_FrameTowers60(benchmark::State& state) {
    framesWithTowers(state, 60, 150, true);
}
BENCHMARK(BM_FrameTowers60)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime()->MeasureProcessCPUTime();

// The same frames with every tower pass covering whole targets.
static void BM_FrameTowers60WholeTargetPasses(benchmark::State& state) {
    framesWithTowers(state, 60, 150, false);
}
BENCHMARK(BM_FrameTowers60WholeTargetPasses)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime()->MeasureProcessCPUTime();

// The board growing: towers and enemies together, one tower selected.
static void BM_FrameBoard(benchmark::State& state) {
    framesWithTowers(state, (int32_t)state.range(0), (int32_t)state.range(1), true);
}
BENCHMARK(BM_FrameBoard)
    ->ArgNames({"towers", "enemies"})
    ->Args({0, 0})
    ->Args({10, 25})
    ->Args({30, 75})
    ->Args({60, 150})
    ->Args({120, 250})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

enum ScreenKind : int32_t {
    screenTitle = 0,
    screenPause = 1,
    screenWin = 2,
};

// The screens where nothing is played: the title (after "I'm over 18", its
// windows shown), the pause over a board of 30 towers, and the win.
static void BM_FrameScreen(benchmark::State& state) {
    if (!startWindowedGame()) {
        state.SkipWithError("needs an X display (DISPLAY)");
        return;
    }
    startQuietPlay();
    int32_t kind = (int32_t)state.range(0);
    if (kind == screenTitle) {
        game->playing = false;
    } else if (kind == screenPause) {
        placeTowersBesidePath(30);
        for (int32_t i = 0; i < 60; i++) spawnAlongPath(i, undying);
        for (int32_t i = 0; i < 10; i++) runFrame();
        game->paused = true;
    } else {
        game->waveNumber = wonWave;
    }
    for (int32_t i = 0; i < 5; i++) runFrame();
    DrawCounts counts = drawCounts();
    for (auto _ : state) runFrame();
    countDraws(state, counts);
    game->paused = false;
    game->playing = true;
}
BENCHMARK(BM_FrameScreen)
    ->ArgName("screen")
    ->Arg(screenTitle)
    ->Arg(screenPause)
    ->Arg(screenWin)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
