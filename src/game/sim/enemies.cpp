// Enemies: spawning, walking the path, slow, damage, bounty and the Vampire
// heal.
#include <math.h>
#include <string.h>

#include "game/sim/game.h"
#include "game/sim/map.h"
#include "levels/levels.h"

// Walk-cycle clock units per second of age: a four-frame walk (speed 0.2,
// two frames per unit) loops in 0.8 s.
static const float walkCycleRate = 2.5f;
static const float vampireReach = 128.0f;

// Takes the lowest free slot and returns null when all are in use, so callers must check. The
// enemy has no position until enemyStage puts it on the first waypoint.
Enemy* spawnEnemy(int32_t type) {
    for (int32_t i = 0; i < maxEnemies; i++) {
        Enemy* e = &game->enemies[i];
        if (e->active) continue;
        // Clears what the slot's last enemy left, such as its slowTimer, and leaves nextNode at 0,
        // which enemyStage reads as not yet placed.
        memset(e, 0, sizeof *e);
        e->active = true;
        e->id = game->nextId++;
        e->type = type;
        e->maxHp = e->hp = baseHp(type);
        if (type >= enemyNormal && type <= enemyVampire) {
            playRandomGameSound(spawnSoundFirst(type), spawnSoundCount(type));
            e->animId = type;
            e->radius = 16.0f;
        }
        return e;
    }
    return nullptr;
}

int32_t enemyStage(float stepScale) {
    int32_t live = 0;
    float ageStep = stepScale / 60.0f;
    for (int32_t i = 0; i < maxEnemies; i++) {
        Enemy* e = &game->enemies[i];
        if (!e->active) continue;
        if (e->hp < 0) e->hp = 0;
        // The Vampire heal in hitEnemy adds hp without a limit; the excess is cut off here, on the
        // next step.
        if (e->hp > e->maxHp) e->hp = e->maxHp;
        if (e->nextNode == 0) {
            // Without waypoints the enemy is at the end of the path at once.
            if (game->pathNodeCount > 0) {
                Vec2 start = waypointOf(&game->pathNodes[0]);
                e->x = start.x;
                e->y = start.y;
            }
            e->nextNode = 1;
        }
        // Past the last waypoint the enemy costs health and frees its slot, paying no bounty and
        // staying out of the live count.
        if (e->nextNode >= game->pathNodeCount) {
            playGameSound(soundTakeDamage);
            game->health -= baseDamage(e->type);
            e->active = false;
            continue;
        }
        Vec2 w = waypointOf(&game->pathNodes[e->nextNode]);
        float theta = atan2f(w.y - e->y, w.x - e->x);
        e->slowTimer -= stepScale;
        if (e->slowTimer < 0.0f) e->slowTimer = 0.0f;
        // Slow divides speed by the whole part of the root of the steps left: 100 gives a tenth of
        // the speed, 9 a third, and anything below 4 has no effect.
        int32_t divisor = (int32_t)sqrtf(e->slowTimer);
        if (divisor < 1) divisor = 1;
        float speed = baseSpeed(e->type) / (float)divisor;
        e->vx = cosf(theta) * speed;
        e->vy = sinf(theta) * speed;
        e->distToNode = (int32_t)distance(e->x, e->y, w.x, w.y);
        // Tested before the move and against the truncated distance: with 2.9 pixels left and a
        // step of 3, 3 > 2 moves on to the next waypoint. This step still follows the old heading.
        if (speed * stepScale > (float)e->distToNode) e->nextNode += 1;
        e->x += e->vx * stepScale;
        e->y += e->vy * stepScale;
        e->animTime += ageStep * walkCycleRate;
        live += 1;
    }
    return live;
}

void hitEnemy(Enemy* enemy, const Bullet* bullet) {
    // The slot noted at firing answers at once; otherwise a full search.
    Tower* tower = nullptr;
    int32_t slot = bullet->towerSlot;
    if (slot >= 0 && slot < maxTowers && game->towers[slot].active &&
        game->towers[slot].id == bullet->towerId) {
        tower = &game->towers[slot];
    } else {
        tower = findTower(bullet->towerId);
    }
    if (tower) tower->totalDamage += bullet->damage;
    addRunStat(&game->stats.damageDealt, bullet->damage);
    enemy->hp -= bullet->damage;
    if (enemy->hp > 0) return;
    addRunStat(&game->stats.kills, 1);

    if (tower) tower->killCount += 1;
    if (enemy->type >= enemyNormal && enemy->type <= enemyVampire) {
        playRandomGameSound(soundDie + 3 * (enemy->type - 1), 3);
    }
    game->money += difficultyBounty(enemy->type);
    // Cleared before the heal loop, so the dead enemy is no longer among the active ones.
    enemy->active = false;

    if (enemy->type == enemyVampire) return;
    int32_t gain = enemy->maxHp / 2;
    for (int32_t i = 0; i < maxEnemies; i++) {
        Enemy* v = &game->enemies[i];
        if (!v->active || v->type != enemyVampire) continue;
        // Half the victim's maxHp, rounded down, goes to every Vampire in reach in full; it is not
        // shared out.
        if (distance(v->x, v->y, enemy->x, enemy->y) < vampireReach) v->hp += gain;
    }
}
