// Enemies without a window: walking, slow, the end of the path, hits,
// bounty and the Vampire heal.
#include <gtest/gtest.h>
#include <math.h>

#include "gamesetup.h"

class Enemies : public ::testing::Test {
protected:
    // Each test gets a new game with 1000 money and 100 health, the figures the sums below start
    // from. The tests call enemyStage() themselves, so its argument alone sets how much time
    // passes.
    void SetUp() override { startHeadlessGame(); }
};

TEST_F(Enemies, StatTablesAndUnknownTypes) {
    struct Row {
        int32_t type;
        float speed;
        int32_t hp, bounty, damage;
        const char* label;
    };
    const Row rows[] = {
        {1, 0.9f, 90, 70, 10, "Type: Normal"},
        {2, 0.65f, 250, 80, 15, "Type: Tanky"},
        {3, 2.4f, 40, 50, 5, "Type: Fast"},
        {4, 0.5f, 200, 100, 20, "Type: Vampire (gains HP when other ghosts die near it)"},
        {0, 1.0f, 9999999, 9999999, 1, nullptr},
        {5, 1.0f, 9999999, 9999999, 1, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_FLOAT_EQ(baseSpeed(r.type), r.speed);
        EXPECT_EQ(baseHp(r.type), r.hp);
        EXPECT_EQ(bounty(r.type), r.bounty);
        EXPECT_EQ(baseDamage(r.type), r.damage);
        if (r.label) {
            EXPECT_STREQ(enemyTypeLabel(r.type), r.label);
        } else {
            EXPECT_EQ(enemyTypeLabel(r.type), nullptr);
        }
    }
}

TEST_F(Enemies, SpawnFillsTheFirstFreeSlotWithFreshIds) {
    game->nextId = 40;
    Enemy* a = spawnEnemy(enemyVampire);
    Enemy* b = spawnEnemy(enemyFast);
    ASSERT_EQ(a, &game->enemies[0]);
    ASSERT_EQ(b, &game->enemies[1]);
    EXPECT_EQ(a->id, 40);
    EXPECT_EQ(b->id, 41);
    EXPECT_EQ(a->hp, 200);
    EXPECT_EQ(a->maxHp, 200);
    EXPECT_EQ(a->animId, 4);
    EXPECT_FLOAT_EQ(a->radius, 16.0f);
    EXPECT_EQ(a->nextNode, 0);
    // Each type has its own run of spawn sounds, three for types 1 to 3 and two for type 4, 11 in
    // all. Type 4 starts at 3 * 3 = 9 and type 3 at 2 * 3 = 6. One sound of the run is asked for
    // per spawn.
    EXPECT_EQ(soundsAsked(soundSpawnEnemy + 9, 2), 1);
    EXPECT_EQ(soundsAsked(soundSpawnEnemy + 6, 3), 1);

    // Freeing slot 0 makes it the first free one again. The slot is used anew but the id isn't: it
    // goes on to 42, so an id kept for the old enemy can't find the new one.
    a->active = false;
    Enemy* c = spawnEnemy(enemyNormal);
    EXPECT_EQ(c, &game->enemies[0]);
    EXPECT_EQ(c->id, 42);
    EXPECT_EQ(c->vx, 0.0f);
}

TEST_F(Enemies, FullTableSpawnsNothing) {
    for (int32_t i = 0; i < maxEnemies; i++) ASSERT_NE(spawnEnemy(enemyNormal), nullptr);
    // The refusal has to come before an id is taken or a sound asked for, so a full table leaves
    // no trace of the attempt.
    int32_t idBefore = game->nextId;
    int32_t soundsBefore = soundsAsked(soundSpawnEnemy, 11);
    EXPECT_EQ(spawnEnemy(enemyNormal), nullptr);
    EXPECT_EQ(game->nextId, idBefore);
    EXPECT_EQ(soundsAsked(soundSpawnEnemy, 11), soundsBefore);
}

TEST_F(Enemies, NormalWalksA540PixelLegInAbout600Steps) {
    // The first leg is 540 pixels long, and at 0.9 a step that takes 600 steps. One step either
    // way is allowed for rounding in the sums. nextNode turns 2 when the waypoint at x 640 is
    // reached.
    const Vec2 nodes[] = {{100, 176}, {640, 176}, {640, 600}};
    setTestPath(nodes, 3);
    Enemy* e = spawnEnemy(enemyNormal);
    int32_t steps = 0;
    while (e->nextNode < 2 && steps < 1000) {
        EXPECT_EQ(enemyStage(1.0f), 1);
        steps++;
    }
    EXPECT_GE(steps, 599);
    EXPECT_LE(steps, 601);
    EXPECT_NEAR(e->y, 176.0f, 0.01f);
    // The step that reaches the waypoint makes its full move past it.
    EXPECT_GT(e->x, 639.0f);
    EXPECT_NEAR(e->vx, 0.9f, 1e-5f);
}

TEST_F(Enemies, FirstStepPlacesOnTheFirstWaypoint) {
    const Vec2 nodes[] = {{100, 200}, {100, 400}};
    setTestPath(nodes, 2);
    Enemy* e = spawnEnemy(enemyFast);
    enemyStage(1.0f);
    EXPECT_NEAR(e->x, 100.0f, 1e-4f);
    // One step does both: it puts the enemy on waypoint 0 at y 200, then moves it 2.4 towards
    // waypoint 1. distToNode is measured before that move, so it is 200 and not 197.6.
    EXPECT_NEAR(e->y, 202.4f, 1e-4f);
    EXPECT_EQ(e->nextNode, 1);
    EXPECT_EQ(e->distToNode, 200);
}

TEST_F(Enemies, SlowDividesSpeedByTheWholeRootOfWhatRemains) {
    struct Row {
        float slow;
        int32_t divisor;
    };
    // The step first takes one from the timer, then divides.
    const Row rows[] = {{0, 1}, {1, 1}, {4, 1}, {5, 2}, {9, 2}, {10, 3}, {16, 3},
                        {17, 4}, {26, 5}, {30, 5}, {101, 10}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slow);
        memset(game->enemies, 0, sizeof game->enemies);
        Enemy* e = placeEnemy(enemyNormal, 16, 176);
        e->slowTimer = r.slow;
        float x0 = e->x;
        enemyStage(1.0f);
        EXPECT_NEAR(e->x - x0, 0.9f / (float)r.divisor, 1e-5f);
        EXPECT_FLOAT_EQ(e->slowTimer, r.slow > 1 ? r.slow - 1 : 0);
    }
}

TEST_F(Enemies, SlowOfThirtyRunsOutAfterThirtySteps) {
    Enemy* e = placeEnemy(enemyNormal, 16, 176);
    e->slowTimer = 30;
    // After 29 steps one unit of the timer is left. The 30th takes it to exactly 0, and the step
    // after it is checked for full speed.
    for (int32_t i = 0; i < 29; i++) enemyStage(1.0f);
    EXPECT_GT(e->slowTimer, 0.0f);
    enemyStage(1.0f);
    EXPECT_EQ(e->slowTimer, 0.0f);
    float x0 = e->x;
    enemyStage(1.0f);
    EXPECT_NEAR(e->x - x0, 0.9f, 1e-5f);
}

TEST_F(Enemies, HalfSpeedStepMovesHalfAndSlowsHalf) {
    Enemy* e = placeEnemy(enemyTanky, 16, 176);
    // The half step takes 0.5 from the timer and leaves 1.5. Its whole root is 1, so the move is
    // not slowed: 0.65 * 0.5 = 0.325.
    e->slowTimer = 2.0f;
    float x0 = e->x;
    enemyStage(0.5f);
    EXPECT_NEAR(e->x - x0, 0.325f, 1e-5f);
    EXPECT_FLOAT_EQ(e->slowTimer, 1.5f);
}

// A scale of 0 is what the title runs with, so position, slow timer and animation must all stand
// still.
TEST_F(Enemies, ZeroStepScaleMovesNothing) {
    Enemy* e = placeEnemy(enemyFast, 16, 176);
    e->slowTimer = 3.0f;
    float anim = e->animTime;
    enemyStage(0.0f);
    EXPECT_FLOAT_EQ(e->x, 16.0f);
    EXPECT_FLOAT_EQ(e->slowTimer, 3.0f);
    EXPECT_FLOAT_EQ(e->animTime, anim);
}

TEST_F(Enemies, WalkCycleAdvancesWithGameTime) {
    Enemy* e = placeEnemy(enemyNormal, 16, 176);
    for (int32_t i = 0; i < 60; i++) enemyStage(1.0f);
    float oneSecond = e->animTime;
    // Two frames per clock unit at the walk's speed of 0.2: a four-frame
    // cycle should last between half a second and a second.
    EXPECT_GE(oneSecond * 2.0f, 4.0f);
    EXPECT_LE(oneSecond * 2.0f, 8.0f);
    // 30 steps at double scale cover as much game time as the 60 before, so the clock must end at
    // twice its first reading.
    for (int32_t i = 0; i < 30; i++) enemyStage(2.0f);
    EXPECT_NEAR(e->animTime, 2.0f * oneSecond, 1e-3f);
}

TEST_F(Enemies, OvershootTurnsFromPastTheWaypoint) {
    const Vec2 nodes[] = {{100, 100}, {101, 100}, {101, 300}};
    setTestPath(nodes, 3);
    Enemy* e = spawnEnemy(enemyFast);
    enemyStage(1.0f);
    // 2.4 > 1: waypoint 1 counts as reached, the move goes on past it.
    EXPECT_EQ(e->nextNode, 2);
    EXPECT_NEAR(e->x, 102.4f, 1e-4f);
    // From (102.4, 100) the way to (101, 300) leads back a little to the left and down, so x falls
    // while y grows.
    enemyStage(1.0f);
    EXPECT_LT(e->x, 102.4f);
    EXPECT_GT(e->y, 100.0f);
}

TEST_F(Enemies, EndOfPathCostsBaseDamageAndIsNotCounted) {
    struct Row {
        int32_t type;
        int32_t damage;
    };
    const Row rows[] = {{1, 10}, {2, 15}, {3, 5}, {4, 20}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        memset(game->enemies, 0, sizeof game->enemies);
        // Health and enemies are put back for each row. Otherwise the damage would add up over the
        // rows, 10 and then 15 more.
        game->health = 100;
        Enemy* e = placeEnemy(r.type, 1264, 700);
        // An index equal to the node count means that no waypoint is left, so the enemy leaks in
        // the next stage wherever it stands. The stage returns how many enemies remain, and one
        // that leaks isn't among them.
        e->nextNode = game->pathNodeCount;
        int32_t before = soundsAsked(soundTakeDamage);
        EXPECT_EQ(enemyStage(1.0f), 0);
        EXPECT_FALSE(e->active);
        EXPECT_EQ(game->health, 100 - r.damage);
        EXPECT_EQ(soundsAsked(soundTakeDamage), before + 1);
    }
}

TEST_F(Enemies, OneWaypointPathPlacesAndRemovesInOneStep) {
    const Vec2 nodes[] = {{300, 300}};
    setTestPath(nodes, 1);
    Enemy* e = spawnEnemy(enemyTanky);
    EXPECT_EQ(enemyStage(1.0f), 0);
    EXPECT_FALSE(e->active);
    // The slot is only marked free when the enemy leaks, so its last position can still be read.
    // The leak costs a Tanky's 15, and 100 becomes 85.
    EXPECT_FLOAT_EQ(e->x, 300.0f);
    EXPECT_EQ(game->health, 85);
}

TEST_F(Enemies, EmptyPathEndsAtOnce) {
    setTestPath(nullptr, 0);
    Enemy* e = spawnEnemy(enemyNormal);
    EXPECT_EQ(enemyStage(1.0f), 0);
    EXPECT_FALSE(e->active);
    // With no waypoint to stand on, the enemy leaks in its first step and costs a Normal's 10.
    EXPECT_EQ(game->health, 90);
}

TEST_F(Enemies, HitsCreditTheTowerInFullAndPayTheBounty) {
    Tower* t = placeTestTower(towerRapid, 400, 400);
    Enemy* e = placeEnemy(enemyFast, 420, 400);
    e->hp = 5;
    Bullet b = {};
    // 20 damage meets 5 health: the tower is credited with all 20, not just the 5 that were left.
    // The slot of -1 points at no tower, so the tower must be found by its id.
    b.damage = 20;
    b.towerId = t->id;
    b.towerSlot = -1;
    hitEnemy(e, &b);
    EXPECT_FALSE(e->active);
    EXPECT_EQ(t->totalDamage, 20);
    EXPECT_EQ(t->killCount, 1);
    EXPECT_EQ(game->money, 1050);
    EXPECT_EQ(soundsAsked(soundDie + 6, 3), 1);
}

TEST_F(Enemies, HitThatLeavesHealthChangesNoMoney) {
    Tower* t = placeTestTower(towerFreeze, 400, 400);
    Enemy* e = placeEnemy(enemyTanky, 420, 400);
    Bullet b = {};
    b.damage = 10;
    b.towerId = t->id;
    b.towerSlot = (int32_t)(t - game->towers);
    hitEnemy(e, &b);
    EXPECT_TRUE(e->active);
    EXPECT_EQ(e->hp, 240);
    EXPECT_EQ(t->totalDamage, 10);
    EXPECT_EQ(t->killCount, 0);
    EXPECT_EQ(game->money, 1000);
}

TEST_F(Enemies, KillByAGoneTowerStillPays) {
    Enemy* e = placeEnemy(enemyNormal, 420, 400);
    Bullet b = {};
    b.damage = 100;
    b.towerId = 12345;
    // Slot 0 holds no tower with this id, so the hit is credited to nobody. The bounty of 70
    // belongs to the kill and is paid all the same.
    b.towerSlot = 0;
    hitEnemy(e, &b);
    EXPECT_FALSE(e->active);
    EXPECT_EQ(game->money, 1070);
}

TEST_F(Enemies, VampiresNearADeathHealUntilTheirNextStep) {
    struct Row {
        int32_t deadType;
        float vampireDistance;
        int32_t hpAfterHit;
    };
    // The heal is half the dead enemy's full health, and hitEnemy() doesn't cap it: 150 + 125 =
    // 275 stands above the maximum of 200 until the next stage cuts it back. The reach is under
    // 128 pixels, so exactly 128 gets nothing.
    const Row rows[] = {
        {enemyTanky, 100.0f, 275},   // half of 250
        {enemyNormal, 127.9f, 195},  // half of 90
        {enemyNormal, 128.0f, 150},  // not strictly closer
        {enemyVampire, 10.0f, 150},  // Vampires heal nobody
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.vampireDistance);
        memset(game->enemies, 0, sizeof game->enemies);
        Enemy* dead = placeEnemy(r.deadType, 300, 176);
        Enemy* vampire = placeEnemy(enemyVampire, 300 + r.vampireDistance, 176);
        vampire->hp = 150;
        Bullet b = {};
        b.damage = 1000;
        b.towerId = -1;
        hitEnemy(dead, &b);
        EXPECT_EQ(vampire->hp, r.hpAfterHit);
        enemyStage(1.0f);
        EXPECT_EQ(vampire->hp, r.hpAfterHit > 200 ? 200 : r.hpAfterHit);
    }
}

TEST_F(Enemies, NegativeHealthIsClampedToZeroAtTheNextStep) {
    Enemy* e = placeEnemy(enemyNormal, 300, 176);
    e->hp = -30;
    enemyStage(1.0f);
    // The stage mends the number but doesn't kill: removing an enemy and paying for it is the work
    // of hitEnemy().
    EXPECT_EQ(e->hp, 0);
    EXPECT_TRUE(e->active);
}
