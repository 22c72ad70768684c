// Towers, bullets, placement and the money of upgrades and sales, without a
// window.
#include <gtest/gtest.h>
#include <math.h>
#include <unistd.h>

#include "game/view/sprites.h"
#include "gamesetup.h"

// Checks tower firing, bullets, upgrades, sales and pointer placement by arranging the shared game
// state by hand, running single stages and reading the state back. The fixture restarts the game
// before its tests, and many table-driven tests restart it per row so that money, slots and sound
// counts begin afresh. A shot goes from towerStage, which picks a target and fills a bullet slot,
// to bulletStage, which waits out the delay and applies the hit. Tests often run just one of the
// two, or switch the tower off after its shot, to follow a single bullet. Placement tests hand a
// click to pointerStage instead.
class Towers : public ::testing::Test {
protected:
    void SetUp() override { startHeadlessGame(); }

    // One tower stage and one bullet stage of 1/60 s, enemies standing still.
    void step() {
        // The tower stage comes first, so a shot fired in this step also gets its first bullet
        // stage in it.
        towerStage(1.0f / 60.0f);
        bulletStage(1.0f / 60.0f);
    }
};

TEST_F(Towers, StatTablesByLevel) {
    struct Row {
        int32_t level;
        int32_t damage[3];
        int32_t slow;
        float interval[3];
        int32_t range[3];
    };
    // The rows are straight lines in the level. Rapid damage is 7 x (level + 1), bomb damage 16 +
    // 8 x level, and the rapid interval 0.65 - 0.045 x level. Bomb range grows by 6.5 a level and
    // drops the fraction: level 3 gives 60 + 19.5 = 79.5, stored as 79.
    const Row rows[] = {
        {0, {7, 10, 16}, 30, {0.65f, 1.7f, 5.0f}, {60, 70, 60}},
        {1, {14, 20, 24}, 60, {0.605f, 1.56f, 4.7f}, {77, 93, 66}},
        {2, {21, 30, 32}, 90, {0.56f, 1.42f, 4.4f}, {94, 116, 73}},
        {3, {28, 40, 40}, 120, {0.515f, 1.28f, 4.1f}, {111, 139, 79}},
        {4, {35, 50, 48}, 150, {0.47f, 1.14f, 3.8f}, {128, 162, 86}},
        {5, {42, 60, 56}, 180, {0.425f, 1.0f, 3.5f}, {145, 185, 92}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.level);
        for (int32_t k = 0; k < 3; k++) {
            EXPECT_EQ(towerDamage(k + 1, r.level), r.damage[k]);
            EXPECT_NEAR(towerInterval(k + 1, r.level), r.interval[k], 1e-5f);
            EXPECT_EQ(towerRange(k + 1, r.level), r.range[k]);
        }
        EXPECT_EQ(towerSlow(towerFreeze, r.level), r.slow);
        EXPECT_EQ(towerSlow(towerRapid, r.level), 0);
        EXPECT_EQ(towerSlow(towerBomb, r.level), 0);
        // The price is that of the step up from the given level, so going from 0 to 1 costs one
        // base price and from 4 to 5 costs five.
        EXPECT_EQ(upgradePrice(trackDamage, r.level), 200 * (r.level + 1));
        EXPECT_EQ(upgradePrice(trackSlow, r.level), 100 * (r.level + 1));
        EXPECT_EQ(upgradePrice(trackRateOfFire, r.level), 75 * (r.level + 1));
        EXPECT_EQ(upgradePrice(trackRange, r.level), 200 * (r.level + 1));
    }
    // Kinds outside 1 to 3 give zero instead of reading past the stat tables. A caller must not
    // take the interval of 0 as a real firing rate.
    EXPECT_EQ(towerDamage(4, 0), 0);
    EXPECT_EQ(towerRange(0, 3), 0);
    EXPECT_EQ(towerInterval(9, 1), 0.0f);
}

TEST_F(Towers, PricesNamesAndLabels) {
    EXPECT_EQ(towerPrice(1), 250);
    EXPECT_EQ(towerPrice(2), 500);
    EXPECT_EQ(towerPrice(3), 500);
    // An unknown kind is priced far above the 1000 a game starts with, not at 0, so it can't pass
    // for a free tower.
    EXPECT_EQ(towerPrice(0), 9999999);
    EXPECT_EQ(towerPrice(4), 9999999);
    EXPECT_STREQ(gameString(1), "Hand");
    EXPECT_STREQ(towerName(1), "Rapid Magic");
    EXPECT_STREQ(towerName(2), "Freeze Magic");
    EXPECT_STREQ(towerName(3), "Bomb Magic");
    const char* labels[] = {"Closest", "First", "Last", "Fastest", "Slowest", "Highest HP", "Lowest HP"};
    // The loop runs to aiTypeCount while labels holds seven entries, so a new priority needs its
    // label added here too, or the loop reads past the array.
    for (int32_t i = 0; i < aiTypeCount; i++) EXPECT_STREQ(aiTypeLabel(i), labels[i]);
    EXPECT_EQ(aiTypeLabel(7), nullptr);
}

TEST(TowerStrings, UnknownIdStopsTheProgram) {
    // A death test matches its pattern against the child's stderr only. The dup2 sends stdout
    // there as well, so the message is found whichever of the two it is printed to. It runs in the
    // child, so the output of the test program itself is unaffected.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            gameString(5);
        },
        "Unknown string id 5");
}

// Two candidates in slots 0 and 1; which one each priority picks.
TEST_F(Towers, PrioritiesAndTiesGoToTheLowerSlot) {
    struct Enemyish {
        int32_t type;
        float x;
        int32_t nextNode, distToNode, hp;
    };
    struct Row {
        int32_t aiType;
        Enemyish a, b;
        int32_t expectedSlot;
    };
    // First and last compare nextNode before distToNode: an enemy heading for node 2 with 80 to go
    // is ahead of one heading for node 1 with 50 to go. Only when the nodes are equal does the
    // distance decide, the smaller one being further along. The rows with equal candidates expect
    // slot 0, so a later slot has to be strictly better to win.
    const Row rows[] = {
        {aiClosest, {1, 430, 1, 50, 90}, {1, 420, 1, 50, 90}, 1},
        {aiClosest, {1, 420, 1, 50, 90}, {1, 380, 1, 50, 90}, 0},  // tie: both 20 away
        {aiFirst, {1, 420, 1, 50, 90}, {1, 420, 2, 80, 90}, 1},
        {aiFirst, {1, 420, 2, 30, 90}, {1, 420, 2, 20, 90}, 1},
        {aiFirst, {1, 420, 2, 20, 90}, {1, 420, 2, 20, 90}, 0},
        {aiLast, {1, 420, 2, 50, 90}, {1, 420, 1, 10, 90}, 1},
        {aiLast, {1, 420, 2, 20, 90}, {1, 420, 2, 30, 90}, 1},
        {aiLast, {1, 420, 2, 30, 90}, {1, 420, 2, 30, 90}, 0},
        {aiFastest, {1, 420, 1, 50, 90}, {3, 420, 1, 50, 40}, 1},
        {aiFastest, {3, 420, 1, 50, 40}, {3, 420, 1, 50, 40}, 0},
        {aiSlowest, {2, 420, 1, 50, 90}, {4, 420, 1, 50, 90}, 1},
        {aiSlowest, {4, 420, 1, 50, 90}, {4, 420, 1, 50, 90}, 0},
        {aiHighestHp, {1, 420, 1, 50, 60}, {1, 420, 1, 50, 80}, 1},
        {aiHighestHp, {1, 420, 1, 50, 80}, {1, 420, 1, 50, 80}, 0},
        {aiLowestHp, {1, 420, 1, 50, 60}, {1, 420, 1, 50, 30}, 1},
        {aiLowestHp, {1, 420, 1, 50, 30}, {1, 420, 1, 50, 30}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "aiType " << r.aiType << " expects " << r.expectedSlot);
        memset(game->enemies, 0, sizeof game->enemies);
        memset(game->towers, 0, sizeof game->towers);
        memset(game->bullets, 0, sizeof game->bullets);
        // These two describe the bullet table just wiped and must go back to zero with it. The
        // check below relies on the shot landing in slot 0.
        game->bulletSlotsUsed = game->bulletFreeHint = 0;
        Tower* t = placeTestTower(towerRapid, 400, 400);
        t->aiType = r.aiType;
        const Enemyish* src[2] = {&r.a, &r.b};
        // Order matters: the first candidate placed takes slot 0 and the second slot 1, which is
        // what expectedSlot refers to.
        for (const Enemyish* s : src) {
            Enemy* e = placeEnemy(s->type, s->x, 400);
            e->nextNode = s->nextNode;
            e->distToNode = s->distToNode;
            e->hp = s->hp;
        }
        towerStage(1.0f / 60.0f);
        ASSERT_TRUE(game->bullets[0].active);
        // The id is what tells the candidates apart. In most rows both stand at x 420, so the
        // target position checked next would match either of them.
        EXPECT_EQ(game->bullets[0].targetId, game->enemies[r.expectedSlot].id);
        EXPECT_FLOAT_EQ(t->target.x, game->enemies[r.expectedSlot].x);
    }
}

TEST_F(Towers, RangeIsStrict) {
    Tower* t = placeTestTower(towerRapid, 400, 400);
    placeEnemy(enemyNormal, 460, 400);  // exactly 60 away
    step();
    EXPECT_EQ(activeBullets(), 0);
    // The cooldown runs out although there is nothing to shoot at, so the tower is ready and fires
    // in the very step in which the enemy comes inside the range.
    EXPECT_LE(t->tillNextShot, 0.0f);
    game->enemies[0].x = 459.9f;
    step();
    EXPECT_EQ(activeBullets(), 1);
}

// The setting against the enemy's slow timer (in steps): with it on, any
// slow left at all, even a fraction of a step, makes the tower hold fire.
TEST_F(Towers, FreezeTowerIgnoresSlowedEnemies) {
    struct Row {
        bool ignoreSlowed;
        float slowTimer;
        bool fires;
    };
    const Row rows[] = {
        {true, 0.0f, true},  {true, 0.25f, false},  {true, 90.0f, false},
        {false, 0.0f, true}, {false, 0.25f, true}, {false, 90.0f, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "ignore slowed units " << r.ignoreSlowed << ", slow timer "
                                          << r.slowTimer);
        startHeadlessGame();
        Tower* t = placeTestTower(towerFreeze, 400, 400);
        t->ignoreSlowedUnits = r.ignoreSlowed;
        Enemy* e = placeEnemy(enemyNormal, 420, 400);
        e->slowTimer = r.slowTimer;
        // The tower stage runs alone, so it is tested against the slow timer exactly as the row
        // sets it.
        towerStage(1.0f / 60.0f);
        ASSERT_EQ(activeBullets(), r.fires ? 1 : 0) << (r.fires ? "should fire" : "should hold fire");
        if (r.fires) {
            EXPECT_EQ(game->bullets[0].targetId, e->id);
        } else {
            // Holding fire must not cost the tower its cooldown, or it would be late once an enemy
            // that isn't slowed turns up.
            EXPECT_LE(t->tillNextShot, 0.0f) << "ready all the same";
        }
    }
}

TEST_F(Towers, LevelZeroBoltTimingAndDamage) {
    Tower* t = placeTestTower(towerRapid, 400, 400);
    Enemy* e = placeEnemy(enemyTanky, 500, 400);  // 100 away, out of range 60
    t->rangeLevel = 3;                              // 111
    towerStage(1.0f / 60.0f);
    ASSERT_EQ(activeBullets(), 1);
    // This refers to the slot, not to a copy, so the values have to be read before the bullet ends
    // and the slot is taken again.
    const Bullet& b = game->bullets[0];
    EXPECT_FLOAT_EQ(b.delay, 0.255f);
    EXPECT_FLOAT_EQ(b.duration, 0.5f);
    EXPECT_EQ(b.damage, 7);
    // The bullet carries the range its tower had at the shot, here that of range level 3, while
    // its damage is still that of level 0.
    EXPECT_EQ(b.radius, 111);
    EXPECT_EQ(b.towerId, t->id);
    EXPECT_NEAR(t->tillNextShot, 0.65f, 1e-6f);
    // Keep the tower from firing again while the bolt flies.
    t->active = false;
    int32_t steps = 0;
    int32_t shootSounds = soundsAsked(soundShoot, 3);
    // The limit of 200 steps turns a bolt that fails to hit into a failed check instead of an
    // endless loop.
    while (e->hp == 250 && steps < 200) {
        bulletStage(1.0f / 60.0f);
        steps++;
        // The delay of 0.255 s is 15.3 steps, so it runs out in step 16. The shot's sound has not
        // been asked for even then; it comes once, after this step, and not when the tower fires.
        if (steps == 16) {
            EXPECT_EQ(soundsAsked(soundShoot, 3), shootSounds);
        }
    }
    // 0.255 s of delay and 0.5 s of flight, in steps of 1/60 s.
    EXPECT_GE(steps, 46);
    EXPECT_LE(steps, 48);
    EXPECT_EQ(e->hp, 243);
    EXPECT_EQ(soundsAsked(soundShoot, 3), shootSounds + 1);
    EXPECT_EQ(soundsAsked(soundEnemyHit + 3, 3), 1);
    EXPECT_EQ(activeBullets(), 0);
}

TEST_F(Towers, FreezeBoltSlowsEvenWhenItKills) {
    Tower* t = placeTestTower(towerFreeze, 400, 400);
    t->slowLevel = 2;
    Enemy* e = placeEnemy(enemyFast, 430, 400);
    // Less than the 10 damage of a level 0 freeze bolt, so the hit is sure to kill.
    e->hp = 5;
    towerStage(1.0f / 60.0f);
    t->active = false;
    for (int32_t i = 0; i < 60; i++) bulletStage(1.0f / 60.0f);
    EXPECT_FALSE(e->active);
    // Slow level 2 gives 90 steps. The value can still be read because a killed enemy's slot keeps
    // its fields until another enemy takes it.
    EXPECT_FLOAT_EQ(e->slowTimer, 90.0f);
    // The 1000 of a new game plus a bounty of 50 for the fast enemy.
    EXPECT_EQ(game->money, 1050);
}

TEST_F(Towers, BoltWhoseTargetIsGoneVanishes) {
    placeTestTower(towerRapid, 400, 400);
    Enemy* e = placeEnemy(enemyNormal, 430, 400);
    towerStage(1.0f / 60.0f);
    game->towers[0].active = false;
    e->active = false;
    // A new enemy in the same slot has another id.
    Enemy* other = placeEnemy(enemyNormal, 430, 400);
    // The test means something only if the slot was really reused: a bolt that remembered the slot
    // and not the id would now hit the newcomer.
    ASSERT_EQ(other, e);
    for (int32_t i = 0; i < 60; i++) bulletStage(1.0f / 60.0f);
    EXPECT_EQ(activeBullets(), 0);
    EXPECT_EQ(other->hp, 90);
}

TEST_F(Towers, BlastReachesEnemiesThatOverlapItsRange) {
    placeTestTower(towerBomb, 400, 400);
    Enemy* near = placeEnemy(enemyTanky, 450, 400);
    // The blast is centred on the tower, not on its target. This enemy is 70 from the tower but
    // about 86 from the one at (450, 400), so a blast around the target would miss it. Beyond the
    // firing range of 60, it can't be chosen as the target either.
    Enemy* edge = placeEnemy(enemyTanky, 400, 470);   // 70 < 60 + 16
    Enemy* out = placeEnemy(enemyTanky, 400, 324);    // 76 = 60 + 16
    towerStage(1.0f / 60.0f);
    ASSERT_EQ(activeBullets(), 1);
    // The sound depends on the kind: a bomb's shot counts from soundShoot + 6, a rapid tower's
    // from soundShoot itself.
    EXPECT_EQ(soundsAsked(soundShoot + 6, 3), 1);
    const Bullet& b = game->bullets[0];
    EXPECT_FLOAT_EQ(b.delay, 1.04f);
    EXPECT_EQ(b.radius, 60);
    EXPECT_EQ(b.damage, 16);
    game->towers[0].active = false;
    int32_t steps = 0;
    while (near->hp == 250 && steps < 200) {
        bulletStage(1.0f / 60.0f);
        steps++;
    }
    // The delay of 1.04 s is 62.4 steps, so it runs out in step 63, and the damage falls in that
    // step or the next.
    EXPECT_GE(steps, 63);
    EXPECT_LE(steps, 64);
    EXPECT_EQ(near->hp, 234);
    EXPECT_EQ(edge->hp, 234);
    // Touching is not overlapping: at exactly 76 the enemy is spared, as the comparison is strict.
    EXPECT_EQ(out->hp, 250);
    // The blast damages once, then lasts a second.
    for (int32_t i = 0; i < 30; i++) bulletStage(1.0f / 60.0f);
    EXPECT_EQ(near->hp, 234);
    EXPECT_EQ(activeBullets(), 1);
    // 30 + 40 = 70 steps after the damage, past the 60 that make up the blast's second.
    for (int32_t i = 0; i < 40; i++) bulletStage(1.0f / 60.0f);
    EXPECT_EQ(activeBullets(), 0);
}

TEST_F(Towers, IdleTowerFiresInTheStepATargetArrives) {
    Tower* t = placeTestTower(towerRapid, 400, 400);
    // 100 steps are about 1.67 s, well over the interval of 0.65 s, so the tower has been ready
    // for a while when the enemy appears.
    for (int32_t i = 0; i < 100; i++) step();
    EXPECT_LE(t->tillNextShot, 0.0f);
    placeEnemy(enemyNormal, 420, 400);
    towerStage(1.0f / 60.0f);
    EXPECT_EQ(activeBullets(), 1);
    EXPECT_EQ(t->sinceLastShot, 0.0f);
}

// What the bolt drawing shows is noted by the stage: nothing while a bolt
// waits or after its target is gone, the bolt on its target in the step of
// the hit (when the slot is already free), a blast at its progress.
TEST_F(Towers, BulletStageNotesWhatTheStepShows) {
    Tower* t = placeTestTower(towerRapid, 300, 400);
    Enemy* e = placeEnemy(enemyTanky, 500, 400);
    Bullet* b = fireBullet(t, e);
    // A stage of zero length refreshes what is shown without moving time, so the fields set by
    // hand below decide the outcome alone.
    bulletStage(0.0f);
    EXPECT_FALSE(b->shown) << "still waiting";
    b->delay = 0.0f;
    bulletStage(0.0f);
    ASSERT_TRUE(b->shown);
    // No flight time has passed, yet the bolt is shown at 300 + 200 / 4 = 350 and not at the
    // tower.
    EXPECT_FLOAT_EQ(b->shownAt.x, 350.0f);  // a quarter of the way
    EXPECT_FLOAT_EQ(b->shownAt.y, 400.0f);
    e->x = 520.0f;
    e->y = 380.0f;
    // A full duration makes the next stage the step of the hit. The enemy was moved first, to show
    // that the bolt is drawn where its target is now and not where it stood at the shot.
    b->elapsed = b->duration;
    bulletStage(0.0f);
    EXPECT_FALSE(b->active);
    ASSERT_TRUE(b->shown);
    EXPECT_EQ(b->shownAt.x, 520.0f);
    EXPECT_EQ(b->shownAt.y, 380.0f);
    // The count must still cover the slot just freed, or the drawing would leave out the hit; one
    // stage later it falls to 0.
    EXPECT_EQ(game->bulletSlotsShown, 1);
    bulletStage(0.0f);
    EXPECT_EQ(game->bulletSlotsShown, 0) << "the freed slot is not shown again";

    Bullet* lost = fireBullet(t, e);
    lost->delay = 0.0f;
    e->active = false;
    bulletStage(0.0f);
    EXPECT_FALSE(lost->active);
    EXPECT_FALSE(lost->shown);

    // A new target is needed, since the old one was switched off above and a shot at it would just
    // vanish.
    e = placeEnemy(enemyTanky, 500, 400);
    Bullet* blast = fireBullet(placeTestTower(towerBomb, 600, 400), e);
    blast->delay = 0.0f;
    blast->elapsed = 0.5f;
    bulletStage(0.0f);
    ASSERT_TRUE(blast->shown);
    // The blast lasts one second, so its progress equals the elapsed time: 0.5 s is half way, and
    // at 1.0 the slot is freed but still shown.
    EXPECT_EQ(blast->shownProgress, 0.5f);
    blast->elapsed = 1.0f;
    bulletStage(0.0f);
    EXPECT_FALSE(blast->active);
    EXPECT_TRUE(blast->shown) << "shown in its last step";
    EXPECT_EQ(blast->shownProgress, 1.0f);
}

TEST_F(Towers, BulletsTakeTheFirstFreeSlot) {
    placeTestTower(towerRapid, 400, 400);
    Enemy* e = placeEnemy(enemyTanky, 420, 400);
    // fireBullet is called directly and pays no heed to the cooldown, so one tower can fill
    // several slots at once.
    Bullet* a = fireBullet(&game->towers[0], e);
    Bullet* b = fireBullet(&game->towers[0], e);
    Bullet* c = fireBullet(&game->towers[0], e);
    EXPECT_EQ(a, &game->bullets[0]);
    EXPECT_EQ(c, &game->bullets[2]);
    removeBullet(b);
    // The gap left in slot 1 is filled before slot 3 is opened. After such reuse the slot order no
    // longer tells the firing order; the growing ids do.
    EXPECT_EQ(fireBullet(&game->towers[0], e), &game->bullets[1]);
    EXPECT_EQ(fireBullet(&game->towers[0], e), &game->bullets[3]);
    EXPECT_LT(a->id, c->id);
}

TEST(TowerBullets, FullBulletTableDropsTheNewestShotWithACountedLine) {
    startHeadlessGame();
    Tower* t = placeTestTower(towerRapid, 400, 400);
    Enemy* e = placeEnemy(enemyTanky, 420, 400);
    for (int32_t i = 0; i < maxBullets; i++) ASSERT_NE(fireBullet(t, e), nullptr) << i;
    int32_t nextId = game->nextId;
    // A copy, not a reference, so that the byte comparison below can show that the refused shots
    // left the last slot alone.
    Bullet last = game->bullets[maxBullets - 1];

    // Drops 1, 2 and 4 print their count; 3 and 5 stay quiet.
    testing::internal::CaptureStdout();
    // The count is printed when it reaches a power of two, which keeps a table that stays full
    // from flooding the output. The caller gets null for a dropped shot and must expect it.
    for (int32_t i = 0; i < 5; i++) EXPECT_EQ(fireBullet(t, e), nullptr) << i;
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "Bullet table full: shot dropped (1 so far)\n"
              "Bullet table full: shot dropped (2 so far)\n"
              "Bullet table full: shot dropped (4 so far)\n");
    EXPECT_EQ(game->droppedShots, 5);
    // Nothing in the table changed, no id was spent.
    EXPECT_EQ(game->nextId, nextId);
    EXPECT_EQ(memcmp(&game->bullets[maxBullets - 1], &last, sizeof last), 0);

    // The tower stage goes on firing into the full table, and a freed slot
    // takes the next shot.
    t->tillNextShot = 0.0f;
    // The capture just keeps stray output away, since the sixth drop is no power of two. It has to
    // be closed again before another one can start.
    testing::internal::CaptureStdout();
    towerStage(1.0f / 60.0f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(game->droppedShots, 6);
    // The interval is spent even though the shot was dropped, so a full table doesn't make the
    // tower try again in the next step.
    EXPECT_GT(t->tillNextShot, 0.0f);
    removeBullet(&game->bullets[77]);
    EXPECT_EQ(fireBullet(t, e), &game->bullets[77]);
}

TEST_F(Towers, GunHoldsItsAimWhileTheShotAnimationPlays) {
    // A five-frame gun that rests on its first frame, as the sheet binds it.
    static Animation gun = {};
    gun.frameCount = 5;
    gun.speed = 1.0f;
    gun.restOnFirstFrame = true;
    // The game keeps this pointer after the test returns, which is why the animation is static; a
    // local one would leave the slot dangling.
    game->animSlots[animTower1Gun] = &gun;
    // The gun is busy while its animation is on a frame other than the first. Here t is the time
    // since the shot over 0.3, so 0.105 s gives 0.35, and a last frame that rests on the first
    // counts as idle.
    EXPECT_FALSE(gunBusyAt(towerRapid, 0.0f));
    EXPECT_TRUE(gunBusyAt(towerRapid, 0.105f));  // t 0.35: frame 3
    EXPECT_FALSE(gunBusyAt(towerRapid, 0.13f));  // t 0.43: the last frame rests on 0
    EXPECT_FALSE(gunBusyAt(towerRapid, 3.0f));
    EXPECT_FALSE(gunBusyAt(towerBomb, 0.105f));

    Tower* t = placeTestTower(towerRapid, 400, 400);
    placeEnemy(enemyTanky, 440, 400);
    step();  // fires; sinceLastShot 0, frame 0
    EXPECT_FALSE(t->gunBusy);
    step();
    step();
    // The aim is read two steps after the shot. One step after, 1/60 s is t 0.06 and still frame
    // 0, so the aim may move; two steps after, 1/30 s is t 0.11, past frame 0, and it holds.
    float aimX = t->aim.x;
    for (int32_t i = 0; i < 3; i++) step();
    EXPECT_TRUE(t->gunBusy);
    EXPECT_FLOAT_EQ(t->aim.x, aimX);
}

TEST_F(Towers, AimEasesTowardTheTarget) {
    Tower* t = placeTestTower(towerRapid, 400, 400);
    placeEnemy(enemyTanky, 450, 400);
    step();
    // The aim covers a fifth of the remaining way in a step and starts at (0, 0): 450 x 0.2 = 90
    // and 400 x 0.2 = 80. The second step adds (450 - 90) x 0.2 = 72 and reaches 162.
    EXPECT_FLOAT_EQ(t->aim.x, 90.0f);
    EXPECT_FLOAT_EQ(t->aim.y, 80.0f);
    step();
    EXPECT_FLOAT_EQ(t->aim.x, 90.0f + (450.0f - 90.0f) * 0.2f);
}

// ---- Upgrades and sales --------------------------------------------------------------

TEST_F(Towers, UpgradesChargeOrRefuse) {
    struct Row {
        int32_t kind, track, money;
        bool bought, logged;
    };
    // The rows sit on both sides of the limit: 199 is refused and 200 accepted for a price of 200,
    // so having exactly the price is enough.
    const Row rows[] = {
        {towerRapid, trackRange, 150, false, true},
        {towerRapid, trackRange, 200, true, false},
        {towerRapid, trackDamage, 199, false, true},
        {towerFreeze, trackSlow, 99, false, true},
        {towerBomb, trackRateOfFire, 74, false, true},
        {towerFreeze, trackSlow, 100, true, false},
        {towerBomb, trackRateOfFire, 75, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "kind " << r.kind << " track " << r.track << " money " << r.money);
        startHeadlessGame();
        Tower* t = placeTestTower(r.kind, 400, 400);
        game->money = r.money;
        buyUpgrade(t, r.track);
        // Asked for level 0 on purpose: after a purchase the tower is at level 1, whose price is
        // already the higher one.
        int32_t price = upgradePrice(r.track, 0);
        EXPECT_EQ(trackLevel(t, r.track), r.bought ? 1 : 0);
        EXPECT_EQ(game->money, r.bought ? r.money - price : r.money);
        // What is paid for upgrades is added to invested, which the sale value is worked out from;
        // a refused purchase must leave it alone.
        EXPECT_EQ(t->invested, towerPrice(r.kind) + (r.bought ? price : 0));
        EXPECT_EQ(soundsAsked(soundUpgrade), r.bought ? 1 : 0);
        EXPECT_EQ(soundsAsked(soundCantUpgrade), r.bought ? 0 : 1);
        EXPECT_STREQ(game->messageLog, r.logged ? "Can't afford\n" : "");
    }
}

TEST_F(Towers, RangeUpgradeFromZeroReaches77) {
    Tower* t = placeTestTower(towerRapid, 400, 400);
    game->money = 200;
    buyUpgrade(t, trackRange);
    EXPECT_EQ(towerRange(t->type, t->rangeLevel), 77);
    EXPECT_EQ(t->invested, 450);
}

TEST_F(Towers, TracksStopAtFiveAndFollowTheKind) {
    Tower* t = placeTestTower(towerRapid, 400, 400);
    game->money = 1000000;
    for (int32_t i = 0; i < 7; i++) buyUpgrade(t, trackRateOfFire);
    EXPECT_EQ(t->rateOfFireLevel, 5);
    // Five purchases are charged, 75 x (1 + 2 + 3 + 4 + 5) = 1125, and the two beyond level 5 cost
    // nothing.
    EXPECT_EQ(game->money, 1000000 - 75 * 15);
    EXPECT_FALSE(trackOffered(t, trackRateOfFire));
    EXPECT_FALSE(trackOffered(t, trackSlow));
    // buyUpgrade refuses a track the kind doesn't have by itself, so it doesn't depend on the
    // caller asking trackOffered first.
    buyUpgrade(t, trackSlow);
    EXPECT_EQ(t->slowLevel, 0);
    Tower* f = placeTestTower(towerFreeze, 432, 400);
    EXPECT_FALSE(trackOffered(f, trackDamage));
    EXPECT_TRUE(trackOffered(f, trackSlow));
    Tower* b = placeTestTower(towerBomb, 464, 400);
    EXPECT_TRUE(trackOffered(b, trackDamage));
    EXPECT_FALSE(trackOffered(b, trackSlow));
}

TEST_F(Towers, SaleValuesAndLabels) {
    struct Row {
        int32_t invested;
        bool noPenalty;
        int32_t gain;
        const char* label;
    };
    // A sale returns 75 percent of what was invested, rounded down: 250 gives 187.5 and pays 187,
    // and 1475 gives 1106.25 and pays 1106.
    const Row rows[] = {
        {250, false, 187, "Sell: $187 (%75)"},
        {250, true, 250, "Sell: $250 (%100)"},
        {1475, false, 1106, "Sell: $1106 (%75)"},
        {500, false, 375, "Sell: $375 (%75)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        startHeadlessGame();
        game->disableSalePenalty = r.noPenalty;
        Tower* t = placeTestTower(towerRapid, 400, 400);
        t->invested = r.invested;
        game->selectedTowerId = t->id;
        char label[64];
        // The label is taken before the sale, while the tower is still active, and must promise
        // the amount then paid out.
        saleLabel(t, label, sizeof label);
        EXPECT_STREQ(label, r.label);
        sellTower(t);
        EXPECT_EQ(game->money, 1000 + r.gain);
        EXPECT_FALSE(t->active);
        // The selected id may outlive its tower; looking it up then yields null, which users of
        // the selection have to handle.
        EXPECT_EQ(findTower(game->selectedTowerId), nullptr);
        EXPECT_EQ(soundsAsked(soundSellTower), 1);
    }
}

// ---- Placement through the pointer ----------------------------------------------------

class Placement : public Towers {};

TEST_F(Placement, ClickOnAFreeCellBuysAndSelects) {
    game->buildType = towerFreeze;
    clickAt(100, 300);  // column 3, row 9
    pointerStage(true, platPointer());
    ASSERT_EQ(activeTowers(), 1);
    const Tower& t = game->towers[0];
    EXPECT_EQ(t.type, towerFreeze);
    // The tower goes to the centre of the clicked cell, not to the pointer: 3 x 32 + 16 = 112 and
    // 9 x 32 + 16 = 304.
    EXPECT_FLOAT_EQ(t.x, 112.0f);
    EXPECT_FLOAT_EQ(t.y, 304.0f);
    EXPECT_EQ(t.invested, 500);
    EXPECT_EQ(t.aiType, aiFirst);
    EXPECT_TRUE(t.ignoreSlowedUnits);
    // A new tower starts with a time at which the rapid gun's animation is long over, as if it had
    // last fired three seconds ago.
    EXPECT_FLOAT_EQ(t.sinceLastShot, 3.0f);
    EXPECT_EQ(game->money, 500);
    EXPECT_EQ(game->selectedTowerId, t.id);
    // The kind stays chosen after a purchase, so further clicks can place more towers of it.
    EXPECT_EQ(game->buildType, towerFreeze);
    EXPECT_EQ(soundsAsked(soundPlaceTower + 1), 1);
}

TEST_F(Placement, RefusalsPlayTheirSoundAndChangeNothing) {
    struct Row {
        const char* what;
        int32_t buildType, money, x, y;
        bool occupy;
        int32_t sound;
    };
    const Row rows[] = {
        {"unbuildable", towerRapid, 1000, 100, 5 * 32 + 3, false, soundCantPlace},
        {"occupied", towerRapid, 1000, 100, 300, true, soundCantPlace},
        {"no money", towerBomb, 499, 100, 300, false, soundCantUpgrade},
        {"no kind", 0, 1000, 100, 300, false, soundCantPlace},
        {"outside the map", towerRapid, 1000, 1300, 300, false, soundCantPlace},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        startHeadlessGame();
        // In the clicked cell, but its square does not reach the pointer.
        if (r.occupy) placeTestTower(towerBomb, 127, 319);
        // Counted after the setup, since the occupied row starts with one tower. That one sits at
        // the far corner of the cell, and its square begins at (111, 303), so the click at (100,
        // 300) is refused for the cell and doesn't select it.
        int32_t towersBefore = activeTowers();
        game->buildType = r.buildType;
        game->money = r.money;
        clickAt(r.x, r.y);
        pointerStage(true, platPointer());
        EXPECT_EQ(activeTowers(), towersBefore);
        EXPECT_EQ(game->money, r.money);
        EXPECT_EQ(soundsAsked(r.sound), 1);
        EXPECT_EQ(soundsAsked(soundPlaceTower, 3), 0);
    }
}

TEST_F(Placement, NoClickNoAction) {
    game->buildType = towerRapid;
    plat->mouseX = 100;
    plat->mouseY = 300;
    pointerStage(true, platPointer());
    // The click stays set for the two calls that follow, so the stage's first argument and then
    // the pointer being over the GUI are what hold it back. Such a click is ignored, not refused,
    // hence no sound.
    plat->mouseClicked = true;
    pointerStage(false, platPointer());
    plat->mouseOverGui = true;
    pointerStage(true, platPointer());
    EXPECT_EQ(activeTowers(), 0);
    EXPECT_EQ(soundsAsked(soundCantPlace), 0);
}

TEST_F(Placement, ClickingATowerWhilePlacingSelectsIt) {
    Tower* t = placeTestTower(towerRapid, 112, 304);
    game->buildType = towerFreeze;
    clickAt(100, 300);
    pointerStage(true, platPointer());
    EXPECT_EQ(game->selectedTowerId, t->id);
    // Selecting an existing tower ends placing, so the next click doesn't buy by accident.
    EXPECT_EQ(game->buildType, 0);
    EXPECT_EQ(activeTowers(), 1);
    EXPECT_EQ(game->money, 1000);
    EXPECT_EQ(soundsAsked(soundCantPlace), 1);
}

TEST_F(Placement, ClickSelectsEnemiesAndClearsSelection) {
    Tower* t = placeTestTower(towerRapid, 112, 304);
    Enemy* e = placeEnemy(enemyNormal, 600, 176);
    game->selectedTowerId = t->id;
    clickAt(610, 180);
    pointerStage(true, platPointer());
    EXPECT_EQ(game->selectedEnemyId, e->id);
    EXPECT_EQ(game->selectedTowerId, -1);
    // A click on nothing clears both.
    clickAt(900, 500);
    pointerStage(true, platPointer());
    EXPECT_EQ(game->selectedEnemyId, -1);
    EXPECT_EQ(game->selectedTowerId, -1);
    // Both clicks ask for the refusal sound, including the one that selected the enemy.
    EXPECT_EQ(soundsAsked(soundCantPlace), 2);
}

TEST_F(Placement, TowerSquareEdgesCount) {
    Tower* t = placeTestTower(towerRapid, 112, 304);
    // The square reaches 16 to each side of (112, 304), edges included. The pixel (128, 320)
    // belongs to column 4, row 10, so selection goes by the square and not by the cell.
    clickAt(128, 320);  // bottom-right corner of the square, in the next cell
    pointerStage(true, platPointer());
    EXPECT_EQ(game->selectedTowerId, t->id);
}

// The last pixel of one cell and the first of the next, across columns and
// rows, and the first pixels off the map on each side: the tower lands on
// the centre of the cell the pixel lies in, or the click is refused.
TEST_F(Placement, ClicksAtCellEdges) {
    struct Row {
        int32_t x, y;
        bool placed;
        float centreX, centreY;
    };
    // The map is 40 x 23 cells of 32, or 1280 x 736 pixels. The click at -1 needs its own check,
    // because integer division in C++ rounds toward zero and would turn -1 / 32 into column 0.
    const Row rows[] = {
        {95, 300, true, 80, 304},   {96, 300, true, 112, 304},  {100, 287, true, 112, 272},
        {100, 288, true, 112, 304}, {0, 0, true, 16, 16},       {1279, 735, true, 1264, 720},
        {-1, 300, false, 0, 0},     {100, -1, false, 0, 0},     {1280, 300, false, 0, 0},
        {100, 736, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "click at " << r.x << "," << r.y);
        startHeadlessGame();
        game->buildType = towerRapid;
        clickAt(r.x, r.y);
        pointerStage(true, platPointer());
        ASSERT_EQ(activeTowers(), r.placed ? 1 : 0) << (r.placed ? "should place" : "should refuse");
        EXPECT_EQ(soundsAsked(soundCantPlace), r.placed ? 0 : 1);
        if (!r.placed) continue;
        EXPECT_EQ(game->towers[0].x, r.centreX);
        EXPECT_EQ(game->towers[0].y, r.centreY);
    }
}

TEST_F(Placement, StartingMoneyBuysFourRapidTowers) {
    game->buildType = towerRapid;
    for (int32_t i = 0; i < 5; i++) {
        // Clicks 64 apart land in every second cell, so none hits the tower placed before. Four
        // towers at 250 use up the 1000, and the fifth click is refused for money.
        clickAt(100 + 64 * i, 300);
        pointerStage(true, platPointer());
    }
    EXPECT_EQ(activeTowers(), 4);
    EXPECT_EQ(game->money, 0);
    EXPECT_EQ(soundsAsked(soundCantUpgrade), 1);
}
