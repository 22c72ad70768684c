// Towers: choosing a target by priority, aiming and firing.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "game/sim/game.h"
#include "game/sim/anim.h"
#include "levels/levels.h"
#include "plat/plat.h"

// Whether candidate c replaces the current best b; strict, so ties keep the
// enemy met first (the lower slot).
static bool outranks(int32_t aiType, const Enemy* c, float cDist, const Enemy* b, float bDist) {
    switch (aiType) {
        case aiClosest: return cDist < bDist;
        // The node index decides first and the distance only breaks ties, because distances
        // compare only when both enemies head for the same node. An enemy at nextNode 5 with 40
        // left outranks one at nextNode 4 with 2 left.
        case aiFirst:
            return c->nextNode > b->nextNode ||
                   (c->nextNode == b->nextNode && c->distToNode < b->distToNode);
        case aiLast:
            return c->nextNode < b->nextNode ||
                   (c->nextNode == b->nextNode && c->distToNode > b->distToNode);
        // Speed comes from the type alone, so a slowed enemy still ranks by its unslowed speed.
        case aiFastest: return baseSpeed(c->type) > baseSpeed(b->type);
        case aiSlowest: return baseSpeed(c->type) < baseSpeed(b->type);
        case aiHighestHp: return c->hp > b->hp;
        case aiLowestHp: return c->hp < b->hp;
    }
    // An aiType without a case never replaces the best, so the tower keeps the first enemy that
    // qualifies in slot order.
    return false;
}

// Positions of the active enemies in slot order, taken once per tower
// stage: nothing in the stage moves an enemy.
struct EnemySnapshot {
    float x[maxEnemies];
    float y[maxEnemies];
    // Leads back to game->enemies, since skipped slots shift the entries: with slots 0, 3 and 4
    // active this holds 0, 3, 4 and count is 3.
    int32_t slot[maxEnemies];
    int32_t count;
};

// Shared by all towers of a stage. Entries from count on are leftovers and must not be read.
static EnemySnapshot snapshot;

static void takeSnapshot() {
    int32_t n = 0;
    for (int32_t i = 0; i < maxEnemies; i++) {
        const Enemy* e = &game->enemies[i];
        if (!e->active) continue;
        snapshot.x[n] = e->x;
        snapshot.y[n] = e->y;
        snapshot.slot[n] = i;
        n++;
    }
    snapshot.count = n;
}

// Works in two passes: a cheap box test over the snapshot, then the exact distance and the tower's
// own filters on what is left. Returns null when no enemy qualifies.
static Enemy* chooseTarget(const Tower* t) {
    float range = (float)towerRange(t->type, t->rangeLevel);
    // Far enough on one axis to be out of range whatever the rounding of
    // the exact distance test below.
    float reach = range + 1.0f;
    int32_t near[maxEnemies];
    int32_t nearCount = 0;
    for (int32_t j = 0; j < snapshot.count; j++) {
        // Written before the test and kept only if nearCount then advances; a rejected index is
        // overwritten by the next one. nearCount never exceeds j, so the write stays inside the
        // array.
        near[nearCount] = j;
        bool inBox = fabsf(snapshot.x[j] - t->x) < reach && fabsf(snapshot.y[j] - t->y) < reach;
        nearCount += inBox ? 1 : 0;
    }
    Enemy* best = nullptr;
    float bestDist = 0.0f;
    for (int32_t k = 0; k < nearCount; k++) {
        Enemy* e = &game->enemies[snapshot.slot[near[k]]];
        float d = distance(t->x, t->y, e->x, e->y);
        // Strict, so an enemy exactly at the range is out. With range 100 the box reaches 101: an
        // enemy 100.5 away along x passes the box and is dropped here.
        if (!(d < range)) continue;
        if (t->ignoreSlowedUnits && e->slowTimer > 0.0f) continue;
        if (!best || outranks(t->aiType, e, d, best, bestDist)) {
            best = e;
            bestDist = d;
        }
    }
    return best;
}

// Aiming comes before firing and reads the gunBusy left by the previous step, as the flag is
// renewed only at the end. A tower without a target keeps its last target and aim but still runs
// its timers.
void towerStage(float dt) {
    takeSnapshot();
    for (int32_t i = 0; i < maxTowers; i++) {
        Tower* t = &game->towers[i];
        if (!t->active) continue;
        Enemy* best = chooseTarget(t);
        if (best) {
            t->target.x = best->x;
            t->target.y = best->y;
            if (!t->gunBusy) {
                // Closes a fifth of the remaining gap each step: from 0 towards 100 the aim goes
                // 20, 36, 48.8.
                t->aim.x += (t->target.x - t->aim.x) * 0.2f;
                t->aim.y += (t->target.y - t->aim.y) * 0.2f;
            }
        }
        // Stops counting once due, so a tower waiting for an enemy does not store up shots.
        if (t->tillNextShot > 0.0f) t->tillNextShot -= dt;
        t->sinceLastShot += dt;
        // Adding the interval instead of assigning it carries the overshoot on: at -0.05 with an
        // interval of 0.02, three shots go out and 0.01 remains. All of them aim at the same
        // enemy.
        while (t->tillNextShot <= 0.0f && best) {
            if (t->type == towerBomb) playRandomGameSound(soundShoot + 3 * (towerBomb - 1), 3);
            // The result may be null when the table is full; the interval is charged all the same,
            // so the loop still moves on.
            fireBullet(t, best);
            float interval = towerInterval(t->type, t->rateOfFireLevel);
            t->tillNextShot += interval;
            t->sinceLastShot = 0.0f;
            // A level outside the table can give no positive interval.
            if (interval <= 0.0f) break;
        }
        t->gunBusy = gunBusyAt(t->type, t->sinceLastShot);
    }
}

// Both pointers must point into game->towers and game->enemies, because the slots are found by
// subtraction. The returned bullet belongs to the game's table.
Bullet* fireBullet(Tower* tower, const Enemy* enemy) {
    int32_t slot = -1;
    for (int32_t i = game->bulletFreeHint; i < maxBullets; i++) {
        if (!game->bullets[i].active) {
            slot = i;
            break;
        }
    }
    // A full table costs this shot, not the game.
    if (slot < 0) {
        noteDropped(&game->droppedShots, "Bullet table", "shot");
        return nullptr;
    }
    // Every slot below the hint is in use, which lets the search start there. The hint may itself
    // point at a used slot.
    game->bulletFreeHint = slot + 1;
    if (slot >= game->bulletSlotsUsed) game->bulletSlotsUsed = slot + 1;

    Bullet* b = &game->bullets[slot];
    // Clears what the slot's previous bullet left, so fields a case below does not set, such as a
    // bomb's duration, are zero.
    memset(b, 0, sizeof *b);
    b->active = true;
    b->id = game->nextId++;
    b->x = tower->x;
    b->y = tower->y;
    b->targetId = enemy->id;
    b->towerId = tower->id;
    b->targetSlot = (int32_t)(enemy - game->enemies);
    b->towerSlot = (int32_t)(tower - game->towers);
    // A target 300 units away gives a flight of 1.5.
    float flight = (float)((double)distance(tower->x, tower->y, enemy->x, enemy->y) / 200.0);
    switch (tower->type) {
        case towerRapid:
            b->type = towerRapid;
            b->damage = towerDamage(towerRapid, tower->damageLevel);
            b->delay = 0.255f;
            b->duration = flight;
            break;
        case towerFreeze:
            b->type = towerFreeze;
            b->slow = towerSlow(towerFreeze, tower->slowLevel);
            b->damage = towerDamage(towerFreeze, tower->damageLevel);
            b->delay = 0.255f;
            b->duration = flight;
            break;
        case towerBomb:
            b->type = towerBomb;
            b->damage = towerDamage(towerBomb, tower->damageLevel);
            b->delay = 1.04f;
            break;
    }
    b->radius = towerRange(tower->type, tower->rangeLevel);
    return b;
}

void removeBullet(Bullet* bullet) {
    bullet->active = false;
    int32_t slot = (int32_t)(bullet - game->bullets);
    // Lowering the hint keeps the search in fireBullet complete: with slots 0 to 9 in use and the
    // hint at 10, freeing slot 4 sets it to 4, and the next shot takes that slot.
    if (slot < game->bulletFreeHint) game->bulletFreeHint = slot;
}

// Types other than rapid and freeze get slot 0, which stands for no gun animation, and so are
// never busy. A missing animation counts the same way.
bool gunBusyAt(int32_t type, float sinceLastShot) {
    int32_t slot = type == towerRapid ? animTower1Gun : type == towerFreeze ? animTower2Gun : 0;
    const Animation* gun = slot ? game->animSlots[slot] : nullptr;
    if (!gun) return false;
    // Scales the time so that 0.3 after the shot becomes 1, and 0.15 becomes 0.5. The gun is busy
    // while any frame but the first is due.
    float t = (float)((double)sinceLastShot / 0.3);
    return animFrameAtTime(gun, t) != 0;
}
