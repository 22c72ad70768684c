// Plain drawing of the world layers and their composition. Kept simple: the
// sprite drawing of enemies, towers and blasts replaces these shapes.
#include "game/world.h"

#include <math.h>

#include "levels/levels.h"
#include "plat/plat.h"

// Paints units, shots, range and placement shapes into whatever target is current, reading
// positions from the arguments or the game record. beginLayer and endLayer can bracket such draws
// to fill one layer; composeLayers then stacks the filled layers in effectTarget and draws the
// result onto the target that was current before. Without a renderer nothing is drawn, but
// drawTower still reports its gun state.
bool drawingAvailable() {
    return renderer != nullptr;
}

// Pushes under the same test by which endLayer pops, so the target stack stays balanced when both
// get the same target.
void beginLayer(Texture* target) {
    if (!drawingAvailable() || !target) return;
    pushTarget(target);
    clearTarget(0, 0, 0, 0);
}

void endLayer(Texture* target) {
    if (!drawingAvailable() || !target) return;
    popTarget();
}

void drawEnemy(const Enemy* enemy) {
    if (!drawingAvailable()) return;
    static const uint32_t colours[5] = {0xFFFFFFFF, 0xFFD8E8F0, 0xFF8090A0, 0xFFB0F0FF, 0xFFC070E0};
    // Types outside 1 to 4 take entry 0, which keeps the index inside the table.
    uint32_t colour = colours[(enemy->type >= 1 && enemy->type <= 4) ? enemy->type : 0];
    drawCircle(enemy->x, enemy->y, enemy->radius, colour);
    int32_t x0 = (int32_t)(enemy->x - 10.0f);
    int32_t y0 = (int32_t)(enemy->y + enemy->radius + 5.0f);
    drawRect((float)(x0 - 1), (float)(y0 - 1), 22, 6, 0xFF000000);
    // Zero maxHp gives an empty bar instead of a division by zero; 15 of 40 hp gives 7.5, cut to 7
    // pixels below.
    float fill = enemy->maxHp > 0 ? 20.0f * (float)enemy->hp / (float)enemy->maxHp : 0.0f;
    drawRect((float)x0, (float)y0, (float)(int32_t)fill, 4, 0xFF00FF00);
}

void drawTower(int32_t type, float x, float y, float gunAngle, float animTime, bool selected,
               bool* gunBusyOut, const SpriteParams* params) {
    // Comes before the renderer test so that the caller gets the answer without drawing; for other
    // types the output is left untouched.
    if (gunBusyOut && (type == towerRapid || type == towerFreeze)) {
        *gunBusyOut = gunBusyAt(type, animTime);
    }
    if (!drawingAvailable()) return;
    static const uint32_t colours[4] = {0xFF808080, 0xFFE0A030, 0xFF60B0FF, 0xFF60E070};
    uint32_t colour = colours[(type >= 1 && type <= 3) ? type : 0];
    // Drawn first, so the 24 pixel body leaves a white rim 2 pixels wide.
    if (selected) drawRect(x - 14, y - 14, 28, 28, 0xFFFFFFFF);
    drawRect(x - 12, y - 12, 24, 24, colour);
    float a = toRadians(gunAngle);
    drawCircle(x + cosf(a) * 10, y + sinf(a) * 10, 4, 0xFF202020);
}

void drawBullet(const Bullet* bullet, Vec2 position) {
    if (!drawingAvailable()) return;
    drawCircle(position.x, position.y, 4, bullet->type == towerFreeze ? 0xFF80C0FF : 0xFFFFC040);
}

void drawBlast(const Bullet* bullet, float progress) {
    if (!drawingAvailable()) return;
    // Progress past 1 holds the final radius; a radius of 100 at progress 0.5 gives 66.
    float r = lerp(32.0f, (float)bullet->radius, progress < 1.0f ? progress : 1.0f);
    drawCircle(bullet->x, bullet->y, r, 0x662FFF91);
}

void drawRange() {
    const Tower* t = findTower(game->selectedTowerId);
    if (!t || !drawingAvailable()) return;
    drawCircle(t->x, t->y, (float)towerRange(t->type, t->rangeLevel),
               lerpColour(0x22FFFFFF, 0x66FFFFFF, game->simPulse));
}

void drawPlacementPreview(int32_t kind, int32_t cellX, int32_t cellY, bool placeable) {
    if (!drawingAvailable()) return;
    uint32_t colour = placeable ? 0x88FFFFFF : 0x88FF0000;
    // The cell is given by its corner, so the circle is moved half a tile to centre it.
    int32_t half = game->tileSize / 2;
    drawCircle((float)(cellX + half), (float)(cellY + half), (float)towerRange(kind, 0), colour);
    drawRect((float)cellX, (float)cellY, (float)game->tileSize, (float)game->tileSize, colour);
}

void composeLayers() {
    if (!drawingAvailable() || !game->effectTarget) return;
    SpriteParams params = defaultSpriteParams();
    pushTarget(game->effectTarget);
    clearTarget(1, 1, 1, 1);
    // Order decides what covers what: range and world lie between the two map pictures.
    if (game->playing && game->visualLayerTexture) drawSprite(game->visualLayerTexture, params);
    drawSprite(game->rangeTarget, params);
    drawSprite(game->worldTarget, params);
    if (game->playing && game->topLayerTexture) drawSprite(game->topLayerTexture, params);
    drawSprite(game->overlayTarget, params);
    drawSprite(game->screenTarget, params);
    drawSprite(game->debugTarget, params);
    // effectTarget must be popped first, or the next draw would read and write the same texture.
    popTarget();
    drawSprite(game->effectTarget, params);
}

