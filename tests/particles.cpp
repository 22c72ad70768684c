// Particle bursts without a window: emission, motion, fading, colour, the
// pool's lifecycle, catalog bindings and capped catalog values.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "catalog/catalog.h"
#include "game/view/sprites.h"
#include "particles/particles.h"
#include "plat/plat.h"
#include "testutil.h"

namespace {

// The tests' idle watcher and the names registered with it.
void freeTestWatcher() {
    // Each registered name is its own heap string reached through the watcher, so the names go
    // before the watcher itself.
    for (int32_t i = 0; i < hotReload->fileCount; i++) free(hotReload->files[i].name);
    free(hotReload);
    // Cleared so that no later test registers a name through a pointer to freed memory.
    hotReload = nullptr;
}

// Each test adjusts the plain definition, spawns from it, then drives time with updateParticles.
// Apart from the angle, which spans the full circle, the ranges start with equal ends, so a
// particle's values are known exactly even though they are drawn. A test that wants variety widens
// just the range it checks.
struct ParticlesTest : ::testing::Test {
    Emitter definition;

    void SetUp() override {
        // Zeroed memory means a file count of 0, so the first name a test registers lands in slot
        // 0, and a test that registers none leaves no names to free.
        hotReload = (HotReloadWatcher*)calloc(1, sizeof(HotReloadWatcher));
        initParticlePool(particlePoolSize);
        // A fixed seed makes the rand() sequence the same at each run, so tests that draw from
        // wide ranges meet the same particles every time.
        srand(7);
        // Also leaves both fade times at 0 and the frame name empty; tests that need them set
        // them.
        memset(&definition, 0, sizeof(definition));
        definition.particlesMax = 12;
        definition.angleMin = 0;
        definition.angleMax = 360;
        definition.speed0Min = definition.speed0Max = 1;
        definition.speed1Min = definition.speed1Max = 1;
        definition.scale0Min = definition.scale0Max = 1;
        definition.scale1Min = definition.scale1Max = 1;
        definition.lifetimeMin = definition.lifetimeMax = 1;
        // The colour fields are signed 32-bit, so a literal with its top bit set needs the cast;
        // the tests cast back to uint32_t before comparing such colours.
        definition.startColour = (int32_t)0xFFFFFFFFu;
        definition.endColour = (int32_t)0xFFFFFFFFu;
    }

    void TearDown() override { freeTestWatcher(); }

    // Position and the burst flag are set on the spawned instance, not on the definition. No
    // particles exist yet when this returns: the next updateParticles emits them. Returns null
    // when the pool has no free slot.
    Emitter* burstAt(float x, float y) {
        Emitter* e = spawnEmitter(&definition);
        if (e) {
            e->x = x;
            e->y = y;
            // Without this flag the instance stays in the pool with its particles still to emit,
            // however many updates pass.
            e->burst = true;
        }
        return e;
    }

    // Counts the records one by one, so it can check liveCount independently. Call it only while
    // the instance is active: its particle array is null once it has been freed.
    static int activeParticles(const Emitter* e) {
        int n = 0;
        for (int i = 0; i < e->particlesMax; i++) n += e->particles[i].active ? 1 : 0;
        return n;
    }

    // Scans all slots, since a freed slot may lie between active ones.
    static int activeInstances() {
        int n = 0;
        for (int i = 0; i < particlePool->count; i++) n += particlePool->emitters[i].active ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST_F(ParticlesTest, SpawnCopiesTheDefinitionAndWaitsForTheUpdate) {
    // The values set here differ from the fixture's, so a field the spawn failed to copy would
    // show up below.
    definition.speed0Min = 3;
    definition.fadeInTime = 0.25f;
    definition.fadeOutTime = 0.5f;
    definition.startColour = 0x11223344;
    definition.endColour = (int32_t)0x99AABBCCu;
    strcpy(definition.frameName, "spark");
    Emitter* e = burstAt(10, 20);
    ASSERT_NE(e, nullptr);
    // Slots are taken from the front of the pool, and the fixture has just set the pool up, so the
    // first spawn gets slot 0.
    EXPECT_EQ(e, &particlePool->emitters[0]);
    EXPECT_TRUE(e->active);
    EXPECT_EQ(e->particlesMax, 12);
    EXPECT_EQ(e->toEmit, 12);
    EXPECT_EQ(e->liveCount, 0);
    // The 12 records can be read already, but none is active: toEmit holds the whole burst until
    // an update runs.
    EXPECT_EQ(activeParticles(e), 0);
    EXPECT_EQ(e->speed0Min, 3);
    EXPECT_EQ(e->angleMax, 360);
    EXPECT_EQ(e->fadeInTime, 0.25f);
    EXPECT_EQ(e->fadeOutTime, 0.5f);
    EXPECT_EQ(e->startColour, 0x11223344);
    EXPECT_EQ((uint32_t)e->endColour, 0x99AABBCCu);
    EXPECT_STREQ(e->frameName, "spark");
    // The next spawn takes the next free slot.
    EXPECT_EQ(burstAt(0, 0), &particlePool->emitters[1]);
}

TEST_F(ParticlesTest, FirstUpdateEmitsTheWholeBurst) {
    definition.lifetimeMin = 0.5f;
    definition.lifetimeMax = 1.5f;
    definition.scale0Min = 0.5f;
    definition.scale0Max = 2.0f;
    Emitter* e = burstAt(100, 50);
    // A step scale of 1 stands for one step of 1/60 s. The shortest life here is 0.5 s, so no
    // particle can die in this update and all 12 must be counted.
    updateParticles(1.0f);
    EXPECT_EQ(activeParticles(e), 12);
    EXPECT_EQ(e->liveCount, 12);
    EXPECT_EQ(e->toEmit, 0);
    for (int i = 0; i < 12; i++) {
        const Particle& p = e->particles[i];
        EXPECT_GE(p.lifetime, 0.5f);
        EXPECT_LE(p.lifetime, 1.5f);
        EXPECT_GE(p.scale0, 0.5f);
        EXPECT_LE(p.scale0, 2.0f);
        // Speed 1 in some direction: one step from the burst's point.
        EXPECT_NEAR(hypotf(p.x - 100, p.y - 50), 1.0f, 1e-4f);
    }
}

TEST_F(ParticlesTest, InstanceIsFreedInTheUpdateTheLastParticleDies) {
    definition.lifetimeMin = 0.1f;
    definition.lifetimeMax = 0.4f;
    Emitter* e = burstAt(0, 0);
    int updates = 0;
    // The limit of 100 ends the loop with a failed check below, instead of a hang, if the instance
    // were never freed.
    while (e->active && updates < 100) {
        updateParticles(1.0f);
        updates++;
        // The last death releases the particle array within the same update, so the records may be
        // counted only after checking that the instance is still active.
        if (e->active) {
            // Alive: the count matches the live records and at least one lives.
            EXPECT_EQ(e->liveCount, activeParticles(e));
            EXPECT_GT(e->liveCount, 0);
        }
    }
    EXPECT_FALSE(e->active);
    EXPECT_EQ(e->particles, nullptr);
    EXPECT_EQ(e->liveCount, 0);
    // The longest life, 0.4 s, is 24 steps of 1/60 s; the float ages need
    // at most one more.
    EXPECT_GE(updates, 6);
    EXPECT_LE(updates, 25);
    // The freed slot is the first one taken again.
    EXPECT_EQ(burstAt(0, 0), e);
}

TEST_F(ParticlesTest, StraightDownMotionAtTwoPixelsPerStep) {
    // Angles are in degrees and y grows downwards, so 90 points straight down the screen.
    definition.angleMin = definition.angleMax = 90;
    definition.speed0Min = definition.speed0Max = 2;
    definition.speed1Min = definition.speed1Max = 2;
    Emitter* e = burstAt(30, 40);
    // 20 steps are a third of a second, well inside the lifetime of 1 s, so all 12 records stay
    // live and the array stays valid.
    for (int step = 1; step <= 20; step++) {
        updateParticles(1.0f);
        for (int i = 0; i < 12; i++) {
            const Particle& p = e->particles[i];
            ASSERT_NEAR(p.y, 40 + 2.0f * step, 1e-4f) << "step " << step;
            // The cosine of 90 degrees is not exactly 0 in floating point, so x may drift a little
            // with each step; the tolerance grows with the step count to match.
            ASSERT_LT(fabsf(p.x - 30), 0.00001f * step) << "step " << step;
        }
    }
}

TEST_F(ParticlesTest, VelocityBlendsFromStartToEndSpeed) {
    definition.particlesMax = 1;
    definition.angleMin = definition.angleMax = 0;
    // Speed falls from 4 to 0 over a life of 1 s, so the moves are 4, then 4 * 0.25 = 1, then 4 *
    // 0.5 * 0.5 = 1, which puts x at 4, 5 and 6.
    definition.speed0Min = definition.speed0Max = 4;
    definition.speed1Min = definition.speed1Max = 0;
    Emitter* e = burstAt(0, 0);
    updateParticles(1.0f);  // f = 0: full start speed
    EXPECT_FLOAT_EQ(e->particles[0].x, 4.0f);
    // Writing the age directly skips the waiting. With a lifetime of 1 the age equals f, and the
    // update uses it before adding its own step.
    e->particles[0].age = 0.75f;
    updateParticles(1.0f);  // f = 0.75: a quarter of it
    EXPECT_FLOAT_EQ(e->particles[0].x, 5.0f);
    e->particles[0].age = 0.5f;
    updateParticles(0.5f);  // half a step at f = 0.5
    EXPECT_FLOAT_EQ(e->particles[0].x, 6.0f);
}

TEST_F(ParticlesTest, FadeInAndOutValues) {
    definition.particlesMax = 1;
    definition.fadeInTime = 0.2f;
    definition.fadeOutTime = 0.5f;
    definition.lifetimeMin = definition.lifetimeMax = 1.0f;
    struct Case {
        float age;
        float alpha;
    };
    // Fading in, alpha is age / 0.2, so 0.1 gives 0.5. Fading out, it is the remaining life / 0.5,
    // so 0.75 leaves 0.25 and gives 0.5, and 0.9 gives 0.2. Between 0.2 and 0.5 neither fade
    // applies and alpha stays at 1.
    const Case cases[] = {{0.0f, 0.0f}, {0.1f, 0.5f}, {0.2f, 1.0f}, {0.4f, 1.0f},
                          {0.5f, 1.0f}, {0.75f, 0.5f}, {0.9f, 0.2f}};
    Emitter* e = burstAt(0, 0);
    // Emits the particle first; before this there is no live record whose age could be set.
    updateParticles(1.0f);
    for (const Case& c : cases) {
        e->particles[0].age = c.age;
        // Alpha comes from the age as set, before this step is added. Otherwise age 0 would give
        // about 0.083 instead of 0.
        updateParticles(1.0f);
        EXPECT_NEAR(e->particles[0].alpha, c.alpha, 1e-5f) << "age " << c.age;
    }
}

TEST_F(ParticlesTest, ColourAndScaleFollowTheParticlesAge) {
    definition.particlesMax = 1;
    definition.scale0Min = definition.scale0Max = 1;
    definition.scale1Min = definition.scale1Max = 3;
    struct Case {
        uint32_t start, end;
        float f;
        uint32_t expected;
    };
    // Each channel blends by itself and is truncated. In the third case, at f = 0.25, alpha is 128
    // * 0.75 = 96 (0x60), red 191.25 becomes 0xBF and green 63.75 becomes 0x3F. The last case has
    // equal ends, which must come back unchanged although 0.6 has no exact binary form.
    const Case cases[] = {
        {0xFF000000u, 0xFFFFFFFFu, 0.5f, 0xFF7F7F7Fu},  // 127.5 truncated
        {0xFF000000u, 0xFFFFFFFFu, 0.0f, 0xFF000000u},
        {0x80FF0000u, 0x0000FF00u, 0.25f, 0x60BF3F00u},
        {0xFF102030u, 0xFF102030u, 0.6f, 0xFF102030u},
    };
    for (const Case& c : cases) {
        definition.startColour = (int32_t)c.start;
        definition.endColour = (int32_t)c.end;
        // The instance takes its colours from the definition at the spawn, so each case needs a
        // new burst after the colours are set.
        Emitter* e = burstAt(0, 0);
        updateParticles(1.0f);
        e->particles[0].age = c.f;  // lifetime 1: f equals the age
        updateParticles(1.0f);
        EXPECT_EQ((uint32_t)e->particles[0].colour, c.expected) << std::hex << c.start << " " << c.end;
        // Scale runs from 1 to 3 over the life, so f = 0.25 gives 1.5.
        EXPECT_FLOAT_EQ(e->particles[0].scale, 1 + 2 * c.f);
        e->particles[0].age = 2.0f;  // finish it so the next case gets this slot
        updateParticles(1.0f);
        EXPECT_FALSE(e->active);
    }
}

TEST_F(ParticlesTest, StepScaleZeroFreezesMotionAndAge) {
    definition.angleMin = definition.angleMax = 45;
    Emitter* e = burstAt(5, 5);
    updateParticles(0.0f);
    EXPECT_EQ(e->liveCount, 12);  // emission does not wait for time
    // At full speed 200 steps would be over 3 s, three times the lifetime, so a burst still active
    // here shows that its age stood still.
    for (int k = 0; k < 200; k++) updateParticles(0.0f);
    EXPECT_TRUE(e->active);
    for (int i = 0; i < 12; i++) {
        // Exact comparison is right here: adding a movement of 0 leaves the float unchanged.
        EXPECT_EQ(e->particles[i].x, 5.0f);
        EXPECT_EQ(e->particles[i].y, 5.0f);
        EXPECT_EQ(e->particles[i].age, 0.0f);
    }
    updateParticles(1.0f);
    EXPECT_GT(e->particles[0].x, 5.0f);
    EXPECT_NEAR(e->particles[0].age, 1.0f / 60.0f, 1e-7f);
}

TEST_F(ParticlesTest, ZeroLifetimeDiesAtOnceWithoutDividing) {
    // Age over lifetime would be 0 / 0 here, a NaN. The particles must die before that division,
    // so the burst is emitted and freed within one update.
    definition.lifetimeMin = definition.lifetimeMax = 0.0f;
    definition.fadeInTime = 0.0f;
    definition.fadeOutTime = 0.0f;
    Emitter* e = burstAt(1, 2);
    updateParticles(1.0f);
    EXPECT_FALSE(e->active);
    EXPECT_EQ(e->particles, nullptr);
    EXPECT_EQ(e->liveCount, 0);
    EXPECT_EQ(activeInstances(), 0);
}

TEST_F(ParticlesTest, ZeroLifetimeParticlesAmongLivingOnes) {
    // Lifetimes between -1 and 1: the non-positive ones die untouched.
    definition.particlesMax = 64;
    definition.lifetimeMin = -1.0f;
    definition.lifetimeMax = 1.0f;
    // The records are read after the update, which needs at least one survivor: if all 64 died,
    // the instance would be freed and its array null.
    Emitter* e = burstAt(0, 0);
    updateParticles(1.0f);
    int expectedAlive = 0;
    for (int i = 0; i < 64; i++) {
        const Particle& p = e->particles[i];
        // Lives between 0 and one step are left out of both branches: such a particle may move and
        // still die within this same update.
        if (p.lifetime > 1.0f / 60.0f) {
            expectedAlive++;
            EXPECT_TRUE(p.active);
            EXPECT_FALSE(isnan(p.x) || isnan(p.y) || isnan(p.alpha) || isnan(p.scale));
        } else if (p.lifetime <= 0.0f) {
            EXPECT_FALSE(p.active);
            // Still exactly at the burst's point, so the particle was dropped before any motion
            // was applied.
            EXPECT_EQ(p.x, 0.0f);
            EXPECT_EQ(p.y, 0.0f);
        }
    }
    // These two checks make sure the draw gave both kinds of particle; otherwise the loop above
    // could pass without testing one of its branches.
    EXPECT_GT(expectedAlive, 0);
    EXPECT_LT(expectedAlive, 64);
    EXPECT_EQ(e->liveCount, activeParticles(e));
}

TEST_F(ParticlesTest, EmptyBurstsFreeThemselvesAtTheFirstUpdate) {
    const int32_t counts[] = {0, -5};
    for (int32_t count : counts) {
        definition.particlesMax = count;
        Emitter* e = burstAt(0, 0);
        ASSERT_NE(e, nullptr);
        // A negative count becomes 0 on the instance. The spawn still succeeds and takes a slot,
        // which the first update gives back.
        EXPECT_EQ(e->particlesMax, 0);
        EXPECT_EQ(e->toEmit, 0);
        updateParticles(1.0f);
        EXPECT_FALSE(e->active) << count;
    }
}

TEST_F(ParticlesTest, FullPoolRefusesNewBursts) {
    // With a single particle per burst, ageing one record past its life is enough to free a whole
    // instance.
    definition.particlesMax = 1;
    for (int i = 0; i < particlePoolSize; i++) ASSERT_EQ(burstAt(0, 0), &particlePool->emitters[i]);
    EXPECT_EQ(burstAt(0, 0), nullptr);
    updateParticles(1.0f);  // emits every burst; lifetimes are 1 s
    EXPECT_EQ(activeInstances(), particlePoolSize);
    // Age 5 is past the 1 s lifetime, so only slot 17 is freed. It lies in the middle of a full
    // pool, so the next spawn has to find it there.
    particlePool->emitters[17].particles[0].age = 5;
    updateParticles(1.0f);
    EXPECT_EQ(activeInstances(), particlePoolSize - 1);
    EXPECT_EQ(burstAt(0, 0), &particlePool->emitters[17]);
}

TEST_F(ParticlesTest, InstanceWithoutBurstWaitsToEmit) {
    // Spawned directly rather than through burstAt, so the burst flag keeps the definition's 0.
    Emitter* e = spawnEmitter(&definition);
    for (int k = 0; k < 5; k++) updateParticles(1.0f);
    EXPECT_TRUE(e->active);
    EXPECT_EQ(e->toEmit, 12);
    e->burst = true;
    updateParticles(1.0f);
    EXPECT_EQ(e->liveCount, 12);
}

TEST_F(ParticlesTest, EnormousValuesAreCappedWithAMessage) {
    struct Case {
        int32_t particlesMax;
        float lifetimeMin, lifetimeMax;
        int32_t instanceMax;
        float cappedMin, cappedMax;
        const char* message;
    };
    // The second case sits exactly on the limit and must pass in silence. A lifetime that is not a
    // number becomes 0, while an infinite one is cut to the limit like any other value that is too
    // large.
    const Case cases[] = {
        {1000000000, 1, 1, particlesPerBurstLimit, 1, 1, "particlesMax 1000000000 is above 1024"},
        {1024, 1, 1, 1024, 1, 1, nullptr},
        {4, 0.5f, 1e30f, 4, 0.5f, particleLifetimeLimit, "lifetimeMax 1e+30 is above 60"},
        {4, NAN, 2, 4, 0, 2, "lifetimeMin is not a number"},
        {4, 1, INFINITY, 4, 1, particleLifetimeLimit, "lifetimeMax inf is above 60"},
    };
    for (const Case& c : cases) {
        // A new pool for each case, so bursts left over from the case before neither take slots
        // nor get updated.
        initParticlePool(particlePoolSize);
        definition.particlesMax = c.particlesMax;
        definition.lifetimeMin = c.lifetimeMin;
        definition.lifetimeMax = c.lifetimeMax;
        ::testing::internal::CaptureStdout();
        // The limits are applied at the spawn, so this is the call whose printed message is
        // captured.
        Emitter* e = burstAt(0, 0);
        std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->particlesMax, c.instanceMax);
        EXPECT_EQ(e->lifetimeMin, c.cappedMin);
        EXPECT_EQ(e->lifetimeMax, c.cappedMax);
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
            // Reported once: the definition itself now holds the capped value.
            ::testing::internal::CaptureStdout();
            burstAt(0, 0);
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        } else {
            EXPECT_EQ(out, "");
        }
        updateParticles(1.0f);
        // Emission must follow the capped count, not the number first asked for.
        EXPECT_EQ(e->liveCount, c.instanceMax);
    }
}

// ---- Catalog bindings -----------------------------------------------------------------

namespace {

// The running test's name is part of the path, so tests using the same short name do not overwrite
// each other's file. Call it only from inside a test: outside one, GoogleTest has no current test
// to name.
std::string scratchPath(const char* name) {
    return std::string(BREWFEN_BUILD_DIR) + "/particles_" + name + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
}

}  // namespace

TEST_F(ParticlesTest, DefineEmitterBindsTheEighteenVariablesInOrder) {
    Catalog* catalog = (Catalog*)calloc(1, sizeof(Catalog));
    Emitter def;
    memset(&def, 0, sizeof(def));
    defineEmitter(&def, catalog, "assets/catalogs/bullet2Emitter.txt");
    EXPECT_STREQ(catalog->path, "assets/catalogs/bullet2Emitter.txt");
    ASSERT_EQ(hotReload->fileCount, 1);
    EXPECT_STREQ(hotReload->files[0].name, "assets/catalogs/bullet2Emitter.txt");
    struct Binding {
        const char* name;
        int32_t kind;
        void* target;
    };
    // The targets are addresses inside def, so loading the catalog writes straight into the
    // emitter. For that reason def must stay in place for as long as the catalog is used.
    const Binding expected[] = {
        {"startColour", catalogInt, &def.startColour},
        {"endColour", catalogInt, &def.endColour},
        {"lifetimeMin", catalogFloat, &def.lifetimeMin},
        {"lifetimeMax", catalogFloat, &def.lifetimeMax},
        {"particlesMax", catalogInt, &def.particlesMax},
        {"angleMin", catalogFloat, &def.angleMin},
        {"angleMax", catalogFloat, &def.angleMax},
        {"speed0Min", catalogFloat, &def.speed0Min},
        {"speed0Max", catalogFloat, &def.speed0Max},
        {"speed1Min", catalogFloat, &def.speed1Min},
        {"speed1Max", catalogFloat, &def.speed1Max},
        {"scale0Min", catalogFloat, &def.scale0Min},
        {"scale0Max", catalogFloat, &def.scale0Max},
        {"scale1Min", catalogFloat, &def.scale1Min},
        {"scale1Max", catalogFloat, &def.scale1Max},
        {"fadeInTime", catalogFloat, &def.fadeInTime},
        {"fadeOutTime", catalogFloat, &def.fadeOutTime},
        {"frameName", catalogString, def.frameName},
    };
    // Stops the test on a different count, because the loop below reads 18 entries from both
    // lists.
    ASSERT_EQ(catalog->varCount, 18);
    for (int i = 0; i < 18; i++) {
        EXPECT_STREQ(catalog->vars[i].name, expected[i].name) << i;
        EXPECT_EQ(catalog->vars[i].kind, expected[i].kind) << i;
        EXPECT_EQ(catalog->vars[i].target, expected[i].target) << i;
    }
    // The frame name is the one string bound here, so its entry also carries the size of the
    // buffer it may fill.
    EXPECT_EQ(catalog->vars[17].targetSize, 256);
    // Releases what the catalog holds but not the Catalog itself, which the test allocated and
    // frees next.
    freeCatalog(catalog);
    free(catalog);
}

TEST_F(ParticlesTest, CatalogEditChangesOnlyLaterBursts) {
    std::string path = scratchPath("edit");
    Catalog* catalog = (Catalog*)calloc(1, sizeof(Catalog));
    Emitter def;
    memset(&def, 0, sizeof(def));
    // Binding comes before the file exists: this only records the path and the variables, and
    // loadCatalog does the reading.
    defineEmitter(&def, catalog, path.c_str());
    writeTextOrFail(path,
                    "// first settings\n"
                    "startColour 0xFFFF0000\nendColour 0xFF0000FF\nparticlesMax 5\n"
                    "lifetimeMin 2\nlifetimeMax 2\nangleMin 90\nangleMax 90\n"
                    "speed0Min 1\nspeed0Max 1\nspeed1Min 1\nspeed1Max 1\n"
                    "scale0Min 1\nscale0Max 1\nscale1Min 1\nscale1Max 1\n"
                    "fadeInTime 0.1\nfadeOutTime 0.1\n");
    ASSERT_TRUE(loadCatalog(catalog));
    EXPECT_EQ(def.particlesMax, 5);
    EXPECT_EQ(def.frameName[0], 0);

    Emitter* first = spawnEmitter(&def);
    first->burst = true;
    // Emits the first burst under the old settings, before the file is rewritten.
    updateParticles(1.0f);

    writeTextOrFail(path,
                    "startColour 0xFF00FF00\nendColour 0xFF00FF00\nparticlesMax 9\n"
                    "angleMin 0\nangleMax 0\nspeed0Min 7\nspeed0Max 7\nspeed1Min 7\nspeed1Max 7\n"
                    "lifetimeMin 0.5\nlifetimeMax 0.5\nframeName flake\n");
    ASSERT_TRUE(loadCatalog(catalog));
    EXPECT_EQ(def.particlesMax, 9);
    EXPECT_STREQ(def.frameName, "flake");

    // The live burst keeps what it copied at its spawn.
    EXPECT_EQ(first->particlesMax, 5);
    EXPECT_EQ((uint32_t)first->startColour, 0xFFFF0000u);
    EXPECT_EQ(first->angleMin, 90);
    EXPECT_EQ(first->lifetimeMax, 2);
    EXPECT_EQ(first->frameName[0], 0);
    float y = first->particles[0].y;
    updateParticles(1.0f);
    // The old angle of 90 and speed of 1 move it one pixel down; the new settings would have sent
    // it 7 pixels along x.
    EXPECT_NEAR(first->particles[0].y, y + 1, 1e-4f);
    // Still blending red to blue, with no trace of the new green.
    EXPECT_GT((uint32_t)first->particles[0].colour & 0x00FF0000u, 0x00F00000u);
    // The colour was computed at age 1/60 of a 2 s life, so f is 1/120: red is still about 252
    // (0xFC), above the 0xF0 asked for, and green must be 0 because neither old colour has any.
    EXPECT_EQ((uint32_t)first->particles[0].colour & 0x0000FF00u, 0u);

    Emitter* second = spawnEmitter(&def);
    second->burst = true;
    updateParticles(1.0f);
    EXPECT_EQ(second->particlesMax, 9);
    EXPECT_EQ(second->liveCount, 9);
    // Angle 0 at speed 7 moves the particle 7 pixels along x in its first step, which shows that a
    // spawn after the reload uses the new values.
    EXPECT_NEAR(second->particles[0].x, 7, 1e-4f);
    EXPECT_EQ((uint32_t)second->particles[0].colour, 0xFF00FF00u);
    EXPECT_STREQ(second->frameName, "flake");
    remove(path.c_str());
    freeCatalog(catalog);
    free(catalog);
}

TEST(ParticleCatalogFiles, EachShippedCatalogSetsEveryVariable) {
    const char* paths[] = {"assets/catalogs/bullet1Emitter.txt", "assets/catalogs/bullet2Emitter.txt",
                           "assets/catalogs/bullet3Emitter.txt"};
    // This test runs without the fixture, so it needs a watcher of its own for defineEmitter to
    // register its files with.
    hotReload = (HotReloadWatcher*)calloc(1, sizeof(HotReloadWatcher));
    int32_t length = 0;
    char* text = readFile("assets/sprites.spr", &length);
    SpriteSheet sheet = {};
    ASSERT_TRUE(parseSpriteSheet("assets/sprites.spr", text, length, &sheet));
    for (const char* path : paths) {
        Catalog* catalog = (Catalog*)calloc(1, sizeof(Catalog));
        Emitter def;
        // A pattern no file value has, to see which variables the file set.
        memset(&def, 0x7F, sizeof(def));
        // The fill pattern contains no zero byte, so the name is emptied by hand; if the file did
        // not set it, the lookup and the failure message would still get a terminated string.
        def.frameName[0] = 0;
        defineEmitter(&def, catalog, path);
        FILE* f = fopen(path, "rb");
        ASSERT_NE(f, nullptr) << path;
        char first[256] = {0};
        ASSERT_NE(fgets(first, sizeof(first), f), nullptr);
        fclose(f);
        EXPECT_EQ(strncmp(first, "//", 2), 0) << path << " begins with a comment";
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(loadCatalog(catalog)) << path;
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("not attached"), std::string::npos) << out;
        Emitter untouched;
        memset(&untouched, 0x7F, sizeof(untouched));
        const float* fields[] = {&def.angleMin, &def.angleMax, &def.speed0Min, &def.speed0Max,
                                 &def.speed1Min, &def.speed1Max, &def.scale0Min, &def.scale0Max,
                                 &def.scale1Min, &def.scale1Max, &def.lifetimeMin, &def.lifetimeMax,
                                 &def.fadeInTime, &def.fadeOutTime};
        // Compares raw bytes with the fill pattern. All floats in untouched hold the same four
        // bytes, so angleMin can stand for any of them.
        for (const float* field : fields) EXPECT_NE(memcmp(field, &untouched.angleMin, 4), 0) << path;
        EXPECT_LE(def.angleMin, def.angleMax) << path;
        EXPECT_LE(def.lifetimeMin, def.lifetimeMax) << path;
        EXPECT_GT(def.lifetimeMin, 0) << path;
        EXPECT_LE(def.lifetimeMax, particleLifetimeLimit) << path;
        EXPECT_GT(def.particlesMax, 0) << path;
        // Also catches a count the file left out: the fill pattern read as an integer is
        // 2139062143, far above the limit.
        EXPECT_LE(def.particlesMax, particlesPerBurstLimit) << path;
        EXPECT_NE(def.startColour, untouched.startColour) << path;
        EXPECT_NE(def.endColour, untouched.endColour) << path;
        // The shipped bursts draw tinted frames of the sprite sheet.
        EXPECT_NE(findFrame(&sheet, def.frameName), nullptr) << path << " " << def.frameName;
        freeCatalog(catalog);
        free(catalog);
    }
    freeSpriteTables(&sheet);
    free(text);
    // Frees the names registered by the three defineEmitter calls along with the watcher.
    freeTestWatcher();
}
