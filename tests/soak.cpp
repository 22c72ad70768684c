// A long headless game: 20,000 frames at x10 on the real map with a full
// board of mixed towers, waves running, particle bursts, towers sold and
// placed again, state files and the autosave written and loaded. Every
// thousand frames the game is brought to the same quiet state; the live heap
// there must not grow from the first thousand frames to the last.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "asan.h"
#include "game/frame.h"
#include "game/sim/game.h"
#include "game/sim/map.h"
#include "game/sim/saves.h"
#include "game/view/view.h"
#include "gamesetup.h"
#include "levels/levels.h"
#include "particles/particles.h"
#include "testutil.h"

#ifdef BREWFEN_ASAN
// AddressSanitizer owns the allocator and counts what is live.
#include <sanitizer/allocator_interface.h>
static int64_t liveHeapBytes() {
    return (int64_t)__sanitizer_get_current_allocated_bytes();
}
// It counts the bytes asked for, so the count is exact.
static const int64_t heapSlack = 0;
#else
// The C allocator's own figures (mallinfo2) count blocks parked in its
// per-thread caches as in use, which drifts by tens of kilobytes; counting
// the usable size of every block taken and given back is exact.
#include <malloc.h>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void __libc_free(void* block);

static int64_t liveBytes = 0;

static void* noteTaken(void* block) {
    if (block) liveBytes += (int64_t)malloc_usable_size(block);
    return block;
}

extern "C" void* malloc(size_t size) {
    return noteTaken(__libc_malloc(size));
}

extern "C" void* calloc(size_t count, size_t size) {
    return noteTaken(__libc_calloc(count, size));
}

extern "C" void* realloc(void* block, size_t size) {
    int64_t before = block ? (int64_t)malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    // A failed resize keeps the old block.
    if (!moved && size != 0) return nullptr;
    liveBytes -= before;
    return noteTaken(moved);
}

extern "C" void free(void* block) {
    if (block) liveBytes -= (int64_t)malloc_usable_size(block);
    __libc_free(block);
}

static int64_t liveHeapBytes() {
    return liveBytes;
}

// A block can come out a few dozen bytes larger than asked when the rest of
// the free block it was cut from is too small to keep, so usable sizes
// wobble with the heap's layout. One block lost per load (five loads every
// thousand frames) adds more than this over the run.
static const int64_t heapSlack = 1024;
#endif

namespace {

const int32_t soakFrames = 20000;
const int32_t blockFrames = 1000;
const int32_t boardTowers = 150;
const int32_t startSlot = 901;
const int32_t roundTripSlot = 902;

// Buildable cells touching the path, in scan order: where towers see enemies.
int32_t placeBoard() {
    int32_t placed = 0;
    for (int32_t r = 0; r < game->mapHeight && placed < boardTowers; r++) {
        for (int32_t c = 0; c < game->mapWidth && placed < boardTowers; c++) {
            if (!cellBuildable(c, r)) continue;
            bool besidePath = false;
            for (int32_t dr = -1; dr <= 1; dr++) {
                for (int32_t dc = -1; dc <= 1; dc++) {
                    int32_t cc = c + dc, rr = r + dr;
                    if (cc >= 0 && rr >= 0 && cc < game->mapWidth && rr < game->mapHeight && !cellBuildable(cc, rr))
                        besidePath = true;
                }
            }
            if (!besidePath) continue;
            int32_t kind = 1 + placed % towerKindCount;
            Tower* t = placeTestTower(kind, (float)(c * game->tileSize + game->tileSize / 2),
                                      (float)(r * game->tileSize + game->tileSize / 2));
            if (!t) return placed;
            t->aiType = placed % aiTypeCount;
            t->ignoreSlowedUnits = kind == towerFreeze && placed % 2 == 0;
            // Modest levels: waves still bring enemies within reach.
            t->damageLevel = placed % 3;
            t->rateOfFireLevel = placed % 4;
            t->rangeLevel = placed % 2;
            if (kind == towerFreeze) t->slowLevel = placed % 3;
            placed++;
        }
    }
    return placed;
}

// Enemies the board cannot kill: they crowd the path, draw fire from every
// tower and leak, so health runs out and the autosave is loaded. Mostly
// fast ones, which reach the end within a few hundred frames.
void spawnTough(int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        Enemy* e = spawnEnemy(i % 5 == 4 ? 1 + i % 4 : enemyFast);
        if (!e) return;
        e->hp = e->maxHp = 2000000;
    }
}

bool burstsAlive() {
    if (!particlePool) return false;
    for (int32_t i = 0; i < particlePool->count; i++) {
        if (particlePool->emitters[i].active) return true;
    }
    return false;
}

struct Soak : ::testing::Test {
    std::string root;
    char savedCwd[4096] = {};

    // A scratch asset folder: the real map and particle catalogs, its own
    // states folder for the state files.
    void SetUp() override {
        ASSERT_NE(getcwd(savedCwd, sizeof savedCwd), nullptr);
        root = makeTempDir();
        ASSERT_FALSE(root.empty());
        ASSERT_EQ(mkdir((root + "/assets").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/assets/states").c_str(), 0755), 0);
        const std::string source = BREWFEN_SOURCE_DIR;
        ASSERT_EQ(symlink((source + "/assets/maps").c_str(), (root + "/assets/maps").c_str()), 0);
        ASSERT_EQ(symlink((source + "/assets/catalogs").c_str(), (root + "/assets/catalogs").c_str()), 0);
        ASSERT_EQ(chdir(root.c_str()), 0);
    }

    void TearDown() override {
        EXPECT_EQ(chdir(savedCwd), 0);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

TEST_F(Soak, FullBoardTwentyThousandFramesKeepsTheHeap) {
    srand(1);
    if (!plat) plat = (Platform*)calloc(1, sizeof(Platform));
    memset(plat, 0, sizeof *plat);
    createGame();
    resetGame();
    initParticlePool(particlePoolSize);
    const char* const emitters[3] = {"assets/catalogs/bullet1Emitter.txt", "assets/catalogs/bullet2Emitter.txt",
                                     "assets/catalogs/bullet3Emitter.txt"};
    for (int32_t i = 0; i < 3; i++) {
        defineEmitter(&view->bulletEmitters[i], &view->emitterCatalogs[i], emitters[i]);
        ASSERT_TRUE(loadCatalog(&view->emitterCatalogs[i]));
    }
    game->playing = true;
    game->speedFactor = 10.0f;
    game->money = 1000000;
    ASSERT_EQ(placeBoard(), boardTowers);
    // Every block starts again from this board before the first wave.
    saveState(startSlot);

    int64_t quietHeap[soakFrames / blockFrames] = {};
    int32_t highestWave = 0, mostEnemies = 0, mostBullets = 0, mostBursts = 0;
    int32_t replaced = 0, failedLoads = 0, healthReloads = 0;
    int32_t sold = -1;  // slot of the tower sold in the previous frame
    float soldX = 0, soldY = 0;
    int32_t soldKind = 0;

    for (int32_t frame = 0; frame < soakFrames; frame++) {
        int32_t at = frame % blockFrames;
        plat->mouseClicked = false;
        // A lost wave waits paused: the player tries again at once.
        if (game->paused && game->lostWave) togglePause();
        if (sold >= 0) {
            // Placed again through the pointer, as a player would.
            game->buildType = soldKind;
            clickAt((int32_t)soldX, (int32_t)soldY);
        } else if (at % 40 == 20) {
            int32_t slot = (frame / 40) % maxTowers;
            Tower* t = &game->towers[slot];
            if (t->active) {
                sold = slot;
                soldX = t->x;
                soldY = t->y;
                soldKind = t->type;
                sellTower(t);
            }
        }
        if (at == 10 || at == 520) spawnTough(40);
        int32_t towersBefore = activeTowers();
        int32_t healthBefore = game->health;
        simulateFrame();
        // Only the reload after a lost wave raises health inside a frame.
        healthReloads += game->health > healthBefore ? 1 : 0;
        if (plat->mouseClicked) {
            replaced += activeTowers() == towersBefore + 1 ? 1 : 0;
            game->buildType = 0;
            sold = -1;
        }

        if (at == 500) saveState(roundTripSlot);
        if (at == 510) failedLoads += loadState(roundTripSlot) ? 0 : 1;
        if (at == 950 && game->lastSave.buffer) reloadLastSave();

        highestWave = game->waveNumber > highestWave ? game->waveNumber : highestWave;
        int32_t enemies = activeEnemies(), bullets = activeBullets();
        mostEnemies = enemies > mostEnemies ? enemies : mostEnemies;
        mostBullets = bullets > mostBullets ? bullets : mostBullets;
        int32_t bursts = 0;
        for (int32_t i = 0; i < particlePool->count; i++) bursts += particlePool->emitters[i].active ? 1 : 0;
        mostBursts = bursts > mostBursts ? bursts : mostBursts;

        if (at == blockFrames - 1) {
            // The quiet state: the bursts burnt out, the start board loaded.
            for (int32_t i = 0; i < 100000 && burstsAlive(); i++) updateParticles(1.0f);
            ASSERT_FALSE(burstsAlive());
            if (sold >= 0) {
                game->buildType = 0;
                sold = -1;
            }
            failedLoads += loadState(startSlot) ? 0 : 1;
            quietHeap[frame / blockFrames] = liveHeapBytes();
            ASSERT_EQ(activeTowers(), boardTowers);
            ASSERT_EQ(activeEnemies(), 0);
        }
    }

    printf("highest wave %d, most enemies %d, bullets %d, bursts %d; %d towers placed again, %d health reloads\n",
           highestWave, mostEnemies, mostBullets, mostBursts, replaced, healthReloads);
    printf("live heap at the quiet points: first %lld, last %lld bytes\n", (long long)quietHeap[0],
           (long long)quietHeap[soakFrames / blockFrames - 1]);
    EXPECT_EQ(failedLoads, 0);
    // The soak really ran waves with a busy board.
    EXPECT_GE(highestWave, 4);
    EXPECT_GE(mostEnemies, 30);
    EXPECT_GT(mostBullets, 50);
    EXPECT_GT(healthReloads, 10);
    EXPECT_GT(mostBursts, 0);
    EXPECT_GT(replaced, 100);
    // No growth from the first thousand frames to the last.
    for (int32_t b = 1; b < soakFrames / blockFrames; b++) {
        EXPECT_LE(quietHeap[b], quietHeap[0] + heapSlack) << "after " << (b + 1) * blockFrames << " frames";
    }
}

}  // namespace
