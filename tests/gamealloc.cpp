// The simulation allocates nothing while a wave plays; particle bursts are
// the only allocations allowed. Counted by wrapping the C allocator.
#include <gtest/gtest.h>
#include <stddef.h>

#include "asan.h"
#include "gamedefence.h"
#include "particles/particles.h"
#include "game/view/view.h"

// True only while playCounted runs simulateFrame, so setup, the player's purchases and the test
// library's own allocations stay out of the count.
static bool counting = false;
static int32_t allocationCount = 0;
// A fixed array, because growing a container here would itself allocate. Past its end sizes are
// dropped while allocationCount goes on rising, so readers must bound their index by both.
static size_t allocationSizes[100000];

static void noteAllocation(size_t size) {
    if (!counting) return;
    if (allocationCount < (int32_t)(sizeof allocationSizes / sizeof allocationSizes[0])) {
        allocationSizes[allocationCount] = size;
    }
    allocationCount++;
}

#ifdef BREWFEN_ASAN
// AddressSanitizer owns the allocator; its hooks see every allocation.
#include <sanitizer/allocator_interface.h>

static void onMalloc(const volatile void*, size_t size) { noteAllocation(size); }
static void onFree(const volatile void*) {}
// Initialising this variable is what registers the hooks, before main runs.
[[maybe_unused]] static const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
#else
// The C library's own entry points: calling malloc from inside its replacement would recurse
// without end.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);

extern "C" void* malloc(size_t size) {
    noteAllocation(size);
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
    noteAllocation(count * size);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size) {
    noteAllocation(size);
    return __libc_realloc(block, size);
}
#endif

// Plays the defence through the first waves, counting allocations in every
// frame that neither ends nor reloads a wave.
static void playCounted(int32_t lastWave) {
    DefencePlayer player;
    player.start(5.0f);
    int32_t frames = 0;
    // The frame cap turns a stalled defence into a failed assertion instead of an endless loop.
    while (game->waveNumber <= lastWave && frames < 20000) {
        player.act();
        int32_t towers = activeTowers();
        int32_t wave = game->waveNumber;
        int32_t before = allocationCount;
        counting = true;
        simulateFrame();
        counting = false;
        // Rolls back a frame that changed the wave: with 7 before and 9 after, the count returns
        // to 7 and the next sizes overwrite entries 7 and 8.
        if (game->waveNumber != wave) allocationCount = before;
        player.settle(towers, wave);
        frames++;
    }
    ASSERT_GT(game->waveNumber, lastWave);
    ASSERT_EQ(player.lostWaves, 0);
}

// Nothing resets allocationCount, so within one process this test has to run before the one with
// the pool.
TEST(GameAllocations, NoneWhileWavesPlay) {
    playCounted(4);
    EXPECT_EQ(allocationCount, 0);
}

TEST(GameAllocations, OnlyParticleBurstsWithThePool) {
    // The player's start creates a game only when there is none, so playCounted goes on with this
    // one.
    createGame();
    initParticlePool(particlePoolSize);
    const char* paths[3] = {"assets/catalogs/bullet1Emitter.txt", "assets/catalogs/bullet2Emitter.txt",
                            "assets/catalogs/bullet3Emitter.txt"};
    for (int32_t i = 0; i < 3; i++) {
        defineEmitter(&view->bulletEmitters[i], &view->emitterCatalogs[i], paths[i]);
        ASSERT_TRUE(loadCatalog(&view->emitterCatalogs[i]));
    }
    playCounted(4);
    EXPECT_GT(allocationCount, 0);
    size_t burstSizes[3];
    // A burst is expected as one block of particlesMax particles, which lets the size alone
    // identify it.
    for (int32_t i = 0; i < 3; i++) burstSizes[i] = (size_t)view->bulletEmitters[i].particlesMax * sizeof(Particle);
    for (int32_t i = 0; i < allocationCount && i < 100000; i++) {
        size_t size = allocationSizes[i];
        EXPECT_TRUE(size == burstSizes[0] || size == burstSizes[1] || size == burstSizes[2]) << size;
    }
}
