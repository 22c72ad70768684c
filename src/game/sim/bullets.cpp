// Bullets: the start delay, homing flight and hits of kinds 1 and 2, the
// delayed blast of kind 3. What a step shows of each is noted in the record
// for the bolt drawing, which runs after the stage.
#include "game/sim/game.h"
#include "levels/levels.h"

// The enemy a bullet was fired at, or null when it is gone.
static Enemy* bulletTarget(const Bullet* b) {
    int32_t slot = b->targetSlot;
    if (slot >= 0 && slot < maxEnemies) {
        Enemy* e = &game->enemies[slot];
        if (e->active && e->id == b->targetId) return e;
    }
    return findEnemy(b->targetId);
}

static void homingStep(Bullet* b) {
    // A target standing on the tower gives no flight time: it is hit at once.
    float p = b->duration > 0.0f ? b->elapsed / b->duration : 1.0f;
    Enemy* e = bulletTarget(b);
    if (!e) {
        removeBullet(b);
        return;
    }
    float f = lerp(0.25f, 1.0f, p);
    if (f < 0.0f) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    Vec2 pos = {b->x + (e->x - b->x) * f, b->y + (e->y - b->y) * f};
    if (p >= 1.0f) {
        if (e->type >= enemyNormal && e->type <= enemyVampire) {
            playRandomGameSound(soundEnemyHit + 3 * (e->type - 1), 3);
        }
        hitEnemy(e, b);
        e->slowTimer += (float)b->slow;
        removeBullet(b);
        startBurst(b->type, pos.x, pos.y);
    }
    // Shown where it flew to, also in the step of its hit.
    b->shown = true;
    b->shownAt = pos;
}

static void blastStep(Bullet* b) {
    float p = b->elapsed / 1.0f;
    if (p == 0.0f) {
        float reach = (float)b->radius;
        for (int32_t i = 0; i < maxEnemies; i++) {
            Enemy* e = &game->enemies[i];
            if (!e->active) continue;
            if (distance(b->x, b->y, e->x, e->y) < reach + e->radius) {
                hitEnemy(e, b);
                startBurst(towerBomb, e->x, e->y);
            }
        }
    }
    b->shown = true;
    b->shownProgress = p;
    if (p >= 1.0f) removeBullet(b);
}

void bulletStage(float dt) {
    int32_t used = 0;
    // Every slot the drawing will look at gets its flag of this step.
    game->bulletSlotsShown = game->bulletSlotsUsed;
    for (int32_t i = 0; i < game->bulletSlotsUsed; i++) {
        Bullet* b = &game->bullets[i];
        b->shown = false;
        if (!b->active) continue;
        if (b->delay > 0.0f) {
            b->delay -= dt;
            used = i + 1;
            continue;
        }
        if (b->elapsed == 0.0f && (b->type == towerRapid || b->type == towerFreeze)) {
            playRandomGameSound(soundShoot + 3 * (b->type - 1), 3);
        }
        if (b->type == towerRapid || b->type == towerFreeze) {
            homingStep(b);
        } else if (b->type == towerBomb) {
            blastStep(b);
        }
        b->elapsed += dt;
        if (b->active) used = i + 1;
    }
    game->bulletSlotsUsed = used;
}
