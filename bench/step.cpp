// Simulation speed: one step of a full board, and a whole game fast-forwarded
// with the fixed defence of the tests.
#include <benchmark/benchmark.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "../tests/gamedefence.h"
#include "game/sim/map.h"

// Distance from (x, y) to the nearest leg of the path.
static float distanceToPath(float x, float y) {
    float best = 1e9f;
    for (int32_t i = 0; i + 1 < game->pathNodeCount; i++) {
        Vec2 a = waypointOf(&game->pathNodes[i]);
        Vec2 b = waypointOf(&game->pathNodes[i + 1]);
        float dx = b.x - a.x, dy = b.y - a.y;
        float len2 = dx * dx + dy * dy;
        float t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
        t = std::min(1.0f, std::max(0.0f, t));
        best = std::min(best, distance(x, y, a.x + dx * t, a.y + dy * t));
    }
    return best;
}

// Whole frames alone: when the frame benchmarks ran first in this process,
// their renderer would make the last step of every frame draw. Steps that
// are not a frame's last never draw. The headless player starts from a
// zeroed platform record, so it gets one of its own and the frame
// benchmarks' window lives on in theirs.
struct HeadlessScope {
    Renderer* savedRenderer = renderer;
    Platform* savedPlat = plat;
    HeadlessScope() {
        renderer = nullptr;
        plat = (Platform*)calloc(1, sizeof(Platform));
    }
    ~HeadlessScope() {
        free(plat);
        plat = savedPlat;
        renderer = savedRenderer;
    }
};

static void spawnTough(int32_t type) {
    Enemy* e = spawnEnemy(type);
    if (!e) return;
    e->hp = e->maxHp = 100000000;
}

// 256 towers of every kind and level on the cells nearest the path, 256
// enemies that do not die spread along it, bullets in flight.
static void setUpFullBoard() {
    srand(1);
    if (!plat) plat = (Platform*)calloc(1, sizeof(Platform));
    if (!game) createGame();
    resetGame();
    game->playing = true;
    game->waveNumber = wonWave;  // a quiet script: only the board moves
    buildWave(&game->waveScript, wonWave);

    struct Cell {
        float distance;
        int32_t column, row;
    };
    std::vector<Cell> cells;
    for (int32_t r = 0; r < game->mapHeight; r++) {
        for (int32_t c = 0; c < game->mapWidth; c++) {
            float d = distanceToPath((float)cellCentre(c), (float)cellCentre(r));
            if (d >= game->tileSize / 2) cells.push_back({d, c, r});
        }
    }
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.distance < b.distance; });
    for (int32_t i = 0; i < maxTowers && i < (int32_t)cells.size(); i++) {
        Tower* t = &game->towers[i];
        t->active = true;
        t->id = game->nextId++;
        t->type = 1 + i % 3;
        t->x = (float)cellCentre(cells[i].column);
        t->y = (float)cellCentre(cells[i].row);
        t->aiType = i % aiTypeCount;
        t->ignoreSlowedUnits = t->type == towerFreeze && i % 2 == 0;
        t->damageLevel = t->rateOfFireLevel = t->rangeLevel = t->slowLevel = i % 6;
        t->sinceLastShot = 3.0f;
    }
    // One enemy every few steps until the board is full.
    for (int32_t i = 0; i < 256 * 6; i++) {
        if (i % 6 == 0) spawnTough(1 + (i / 6) % 4);
        gameStep(false, 1.0f);
    }
}

static void BM_StepFullBoard(benchmark::State& state) {
    setUpFullBoard();
    int64_t bullets = 0, enemies = 0;
    for (auto _ : state) {
        gameStep(false, 1.0f);
        state.PauseTiming();
        // Enemies that reached the end come back at the start.
        for (int32_t n = activeEnemies(); n < maxEnemies; n++) spawnTough(1 + n % 4);
        bullets += activeBullets();
        enemies += activeEnemies();
        state.ResumeTiming();
    }
    state.counters["bullets"] = benchmark::Counter((double)bullets, benchmark::Counter::kAvgIterations);
    state.counters["enemies"] = benchmark::Counter((double)enemies, benchmark::Counter::kAvgIterations);
    state.counters["towers"] = activeTowers();
}
BENCHMARK(BM_StepFullBoard)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->MeasureProcessCPUTime();

// Fast-forward from the start to wave 16 at speed x1 (200 steps a frame),
// the defence bought between frames.
static void BM_FastForwardWholeGame(benchmark::State& state) {
    HeadlessScope headless;
    int64_t lost = 0, frames = 0;
    for (auto _ : state) {
        DefencePlayer player;
        player.start(1.0f);
        game->targetWave = wonWave;
        while (game->waveNumber < wonWave && frames < 20000) {
            // A lost wave ends the fast-forward; pick it up again.
            game->targetWave = wonWave;
            player.frame();
            frames++;
        }
        lost += player.lostWaves;
    }
    state.counters["lostWaves"] = (double)lost;
    state.counters["frames"] = (double)frames;
}
BENCHMARK(BM_FastForwardWholeGame)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
